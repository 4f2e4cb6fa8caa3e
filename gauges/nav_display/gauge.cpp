// Navigation display in arc mode: a heading rose turning behind a pentagonal
// window, with heading bug, course pointer and deviation bar, a yellow bearing
// pointer and a wind arrow; readouts of wind, course, heading, times and
// temperatures above the arc, the NAV1 and NAV2 sources below it, and a
// screen-off cover tied to the shared "display" variable.
#include "nav_display.h"

namespace nav_display {

MODULE_VAR variables[kTableSize] = {
    frame::var(854),  // 0x356 selected course
    frame::var(81),   // 0x051 heading
    frame::var(107),  // 0x06B selected heading
    frame::var(344),  // 0x158 wind direction
    frame::var(49),   // 0x031 NAV1 distance gate
    frame::var(58),   // 0x03A NAV2 distance gate
    frame::var(350),  // 0x15E TAT source
    frame::var(341),  // 0x155 refreshed only
    frame::var(106),  // 0x06A heading-mode flag
    frame::var(105),  // 0x069 course-mode flag
    frame::var(800),  // 0x320 refreshed only (the SAT readout reads its own source)
    frame::var(740),  // 0x2E4 refreshed only
};

MODULE_VAR display = frame::var(0);

}  // namespace nav_display

namespace {

using namespace nav_display;

// Tokens read through the elements' own source variables.
constexpr std::uint32_t kLocalHours = 3;
constexpr std::uint32_t kLocalMinutes = 4;
constexpr std::uint32_t kLocalSeconds = 5;
constexpr std::uint32_t kUtcHours = 6;
constexpr std::uint32_t kUtcMinutes = 7;
constexpr std::uint32_t kNav1Frequency = 24;  // 0x18, four BCD digits
constexpr std::uint32_t kNav2Frequency = 27;  // 0x1B, four BCD digits
constexpr std::uint32_t kNav1Distance = 31;   // 0x1F
constexpr std::uint32_t kNav2Distance = 35;   // 0x23
constexpr std::uint32_t kLateralDeviation = 40;
constexpr std::uint32_t kBearing2 = 59;  // 0x3B, relative to the aircraft
constexpr std::uint32_t kHeadingToken = 81;
constexpr std::uint32_t kSelectedHeadingToken = 107;
constexpr std::uint32_t kWindSpeed = 343;
constexpr std::uint32_t kWindDirectionToken = 344;
constexpr std::uint32_t kSat = 800;
constexpr std::uint32_t kSelectedCourseToken = 854;

constexpr std::int32_t kBackground = 0x100;
constexpr std::int32_t kCover = 0x1200;
constexpr std::int32_t kRose = 0x1400;
constexpr std::int32_t kDeviationBar = 0x1600;
constexpr std::int32_t kHeadingBug = 0x1800;
constexpr std::int32_t kCoursePointer = 0x2000;
constexpr std::int32_t kBearingPointer = 0x2200;
constexpr std::int32_t kWindArrow = 0x2400;

// Where the texture middle sits in the mask windows (the rose is one pixel left
// of the pointers).
constexpr PIXPOINT kRoseCentre = {77, 144};
constexpr PIXPOINT kArcCentre = {78, 144};
constexpr PIXPOINT kWindCentre = {9, 25};

// -25/127 pixels per unit of lateral deviation.
constexpr FLOAT64 kDeviationScale = -0.196850393700787;

// Text colours (COLORREF 0x00BBGGRR).
constexpr COLORREF32 kWhite = 0xFFFFFF;
constexpr COLORREF32 kBlack = 0x000000;
constexpr COLORREF32 kCyan = 0xCECE00;
constexpr COLORREF32 kYellow = 0x39E5E5;
constexpr COLORREF32 kGreen = 0x00E500;

constexpr const char* kArial = "Arial";
constexpr std::int32_t kBoxHeight = 12;

// Formats and label texts, bound into the callbacks.
constexpr char kThreeDigitsSlash[] = "%03.0f/";
constexpr char kThreeDigits[] = "%03.0f";
constexpr char kTwoDigitsSpacedColon[] = "%02.0f :";
constexpr char kPlainDigits[] = "%0.0f";
constexpr char kCelsius[] = "%.0f C";
constexpr char kCourse[] = "CRS %03.0f";
constexpr char kHeadingFormat[] = "HDG %03.0f";
constexpr char kTwoDigitsColon[] = "%02.0f:";
constexpr char kTwoDigits[] = "%02.0f";
constexpr char kHdg[] = "HDG";
constexpr char kCrs[] = "CRS";
constexpr char kIls[] = "ILS";
constexpr char kVor2[] = "VOR 2";
constexpr char kUtc[] = "UTC";
constexpr char kTat[] = "TAT";
constexpr char kSatText[] = "SAT";
constexpr char kLt[] = "LT";

extern GAUGEHDR gauge_header;
extern ELEMENT_STATIC_IMAGE nd_background;
extern ELEMENT_SPRITE wind_arrow;
extern ELEMENT_SPRITE nd_compass_rose;
extern ELEMENT_SPRITE nd_course_pointer;
extern ELEMENT_SPRITE nd_deviation_bar;
extern ELEMENT_SPRITE nd_heading_bug;
extern ELEMENT_SPRITE vor2_pointer;
extern ELEMENT_STRING wind_direction_readout;
extern ELEMENT_STRING wind_speed_readout;
extern ELEMENT_STRING heading_label;
extern ELEMENT_STRING nav1_distance_readout;
extern ELEMENT_STRING nav1_frequency_readout;
extern ELEMENT_STRING nav1_crs_label;
extern ELEMENT_STRING nav2_distance_readout;
extern ELEMENT_STRING nav2_frequency_readout;
extern ELEMENT_STRING vor2_label;
extern ELEMENT_STRING nav1_ils_label;
extern ELEMENT_STRING nd_heading_readout;
extern ELEMENT_STRING utc_label;
extern ELEMENT_STRING utc_hours_readout;
extern ELEMENT_STRING utc_minutes_readout;
extern ELEMENT_STRING tat_label;
extern ELEMENT_STRING tat_readout;
extern ELEMENT_STRING sat_label;
extern ELEMENT_STRING sat_readout;
extern ELEMENT_STRING selected_course_readout;
extern ELEMENT_STRING selected_heading_readout;
extern ELEMENT_STRING lt_label;
extern ELEMENT_STRING lt_hours_readout;
extern ELEMENT_STRING lt_minutes_readout;
extern ELEMENT_STRING lt_seconds_readout;
extern ELEMENT_ICON nd_display_off_cover;

const frame::GaugeBehaviour behaviour = {variables, kTableSize, &display, nullptr, nullptr};

void FSAPI gauge_callback(GAUGEHDR*, std::int32_t service_id, std::uint32_t) {
  frame::dispatch(behaviour, service_id);
}

// A sprite as every sprite of this gauge is set up: drawn at (0, 0) through
// its mask (resource id + 1), texture at full scale, no y source, the x and y
// axes passed through.
constexpr ELEMENT_SPRITE sprite(ELEMENT_HEADER header, std::uint32_t x_token, FLOAT64 x_scale,
                                std::uint32_t rotation_token, SpriteCallback rotation_callback,
                                FLOAT64 rotation_scale) {
  ELEMENT_SPRITE s{};
  s.header = header;
  s.source_x = frame::var(x_token);
  s.scale_x = x_scale;
  s.callback_x = frame::source_x_cb;
  s.source_y = frame::var(0);
  s.scale_y = 0.0;
  s.callback_y = frame::source_y_cb;
  s.source_rotation = frame::var(rotation_token);
  s.rotation_scale = rotation_scale;
  s.callback_rotation = rotation_callback;
  s.texture_scale_x = 1.0f;
  s.texture_scale_y = 1.0f;
  return s;
}

// Every string is 12 pixels high in Arial; its box ends at x = 158.
constexpr ELEMENT_STRING text(PIXPOINT position, std::int32_t width, ELEMENT_HEADER* next,
                              const char* name, std::uint32_t token, StringCallback callback,
                              COLORREF32 text_color, COLORREF32 second_color) {
  return frame::string_element(
      frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, position, {0, 0}, &gauge_header, next, name),
      token, callback, {width, kBoxHeight}, text_color, second_color, kArial);
}

// Element chain, in draw order ---------------------------------------------------

ELEMENT_STATIC_IMAGE nd_background = {frame::header(ELEMENT_TYPE_STATIC_IMAGE, kBackground, {0, 0},
                                                    {0, 0}, &gauge_header, &wind_arrow.header,
                                                    "nd_background")};

// Pointers turn clockwise by their angle relative to the heading; the rose
// turns the other way by the heading, so the heading stands at the top.
constinit ELEMENT_SPRITE wind_arrow =
    sprite(frame::header(ELEMENT_TYPE_SPRITE, kWindArrow, {0, 0}, kWindCentre, &gauge_header,
                         &nd_compass_rose.header, "wind_arrow"),
           0, 0.0, 0, relative_angle_cb<kWindDirection>, -1.0);

constinit ELEMENT_SPRITE nd_compass_rose =
    sprite(frame::header(ELEMENT_TYPE_SPRITE, kRose, {0, 0}, kRoseCentre, &gauge_header,
                         &nd_course_pointer.header, "nd_compass_rose"),
           0, 0.0, kHeadingToken, frame::source_rotation_cb, 1.0);

constinit ELEMENT_SPRITE nd_course_pointer =
    sprite(frame::header(ELEMENT_TYPE_SPRITE, kCoursePointer, {0, 0}, kArcCentre, &gauge_header,
                         &nd_deviation_bar.header, "nd_course_pointer"),
           0, 0.0, 0, relative_angle_cb<kSelectedCourse>, -1.0);

// Shifted across the course line by the lateral deviation before it turns.
constinit ELEMENT_SPRITE nd_deviation_bar =
    sprite(frame::header(ELEMENT_TYPE_SPRITE, kDeviationBar, {0, 0}, kArcCentre, &gauge_header,
                         &nd_heading_bug.header, "nd_deviation_bar"),
           kLateralDeviation, kDeviationScale, 0, relative_angle_cb<kSelectedCourse>, -1.0);

constinit ELEMENT_SPRITE nd_heading_bug =
    sprite(frame::header(ELEMENT_TYPE_SPRITE, kHeadingBug, {0, 0}, kArcCentre, &gauge_header,
                         &vor2_pointer.header, "nd_heading_bug"),
           0, 0.0, 0, relative_angle_cb<kSelectedHeading>, -1.0);

// Already relative to the aircraft: turned by its source alone.
constinit ELEMENT_SPRITE vor2_pointer =
    sprite(frame::header(ELEMENT_TYPE_SPRITE, kBearingPointer, {0, 0}, kArcCentre, &gauge_header,
                         &wind_direction_readout.header, "vor2_pointer"),
           0, 0.0, kBearing2, frame::source_rotation_cb, -1.0);

constinit ELEMENT_STRING wind_direction_readout =
    text({8, 2}, 150, &wind_speed_readout.header, "wind_direction_readout", kWindDirectionToken,
         formatted_value_cb<kThreeDigitsSlash>, kWhite, 0x80FFFF);

constinit ELEMENT_STRING wind_speed_readout =
    text({25, 2}, 133, &heading_label.header, "wind_speed_readout", kWindSpeed,
         formatted_value_cb<kThreeDigits>, kWhite, 0x4080FF);

// Black, not white, like no other text of the display.
constinit ELEMENT_STRING heading_label = text({50, 34}, 108, &nav1_distance_readout.header,
                                              "heading_label", 0, label_cb<kHdg>, kBlack, 0x00FFFF);

constinit ELEMENT_STRING nav1_distance_readout =
    text({8, 186}, 150, &nav1_frequency_readout.header, "nav1_distance_readout", kNav1Distance,
         distance_readout_cb<kNav1Gate>, kCyan, 0x80FFFF);

constinit ELEMENT_STRING nav1_frequency_readout =
    text({8, 177}, 150, &nav1_crs_label.header, "nav1_frequency_readout", kNav1Frequency,
         bcd_frequency_cb, kCyan, 0x00FFFF);

constinit ELEMENT_STRING nav1_crs_label =
    text({8, 168}, 150, &nav2_distance_readout.header, "nav1_crs_label", kNav1Frequency,
         nav1_source_label_cb<Nav1Source::kCrs, kCrs>, kCyan, 0x00FFFF);

constinit ELEMENT_STRING nav2_distance_readout =
    text({118, 186}, 40, &nav2_frequency_readout.header, "nav2_distance_readout", kNav2Distance,
         distance_readout_cb<kNav2Gate>, kYellow, 0x80FFFF);

constinit ELEMENT_STRING nav2_frequency_readout =
    text({118, 177}, 40, &vor2_label.header, "nav2_frequency_readout", kNav2Frequency,
         bcd_frequency_cb, kYellow, 0x00FFFF);

constinit ELEMENT_STRING vor2_label = text({118, 168}, 40, &nav1_ils_label.header, "vor2_label", 0,
                                           label_cb<kVor2>, kYellow, 0x80FFFF);

constinit ELEMENT_STRING nav1_ils_label =
    text({8, 168}, 150, &nd_heading_readout.header, "nav1_ils_label", kNav1Frequency,
         nav1_source_label_cb<Nav1Source::kIls, kIls>, kCyan, 0x4080FF);

constinit ELEMENT_STRING nd_heading_readout =
    text({72, 34}, 86, &utc_label.header, "nd_heading_readout", kHeadingToken,
         formatted_value_cb<kThreeDigits>, kWhite, 0x80FFFF);

constinit ELEMENT_STRING utc_label =
    text({26, 14}, 132, &utc_hours_readout.header, "utc_label", 0, label_cb<kUtc>, kCyan, 0x80FFFF);

constinit ELEMENT_STRING utc_hours_readout =
    text({45, 14}, 113, &utc_minutes_readout.header, "utc_hours_readout", kUtcHours,
         formatted_value_cb<kTwoDigitsSpacedColon>, kWhite, 0x4080FF);

// Minutes without a leading zero.
constinit ELEMENT_STRING utc_minutes_readout =
    text({57, 14}, 101, &tat_label.header, "utc_minutes_readout", kUtcMinutes,
         formatted_value_cb<kPlainDigits>, kWhite, 0x80FFFF);

constinit ELEMENT_STRING tat_label =
    text({70, 14}, 88, &tat_readout.header, "tat_label", 0, label_cb<kTat>, kGreen, 0x4080FF);

constinit ELEMENT_STRING tat_readout =
    text({88, 14}, 70, &sat_label.header, "tat_readout", 0, tat_cb, kWhite, 0x80FFFF);

constinit ELEMENT_STRING sat_label =
    text({111, 14}, 47, &sat_readout.header, "sat_label", 0, label_cb<kSatText>, kGreen, 0x4080FF);

constinit ELEMENT_STRING sat_readout =
    text({132, 14}, 26, &selected_course_readout.header, "sat_readout", kSat,
         formatted_value_cb<kCelsius>, kWhite, 0x80FFFF);

constinit ELEMENT_STRING selected_course_readout =
    text({62, 2}, 96, &selected_heading_readout.header, "selected_course_readout",
         kSelectedCourseToken, mode_gated_readout_cb<kCourseMode, kCourse>, kWhite, 0x80FFFF);

constinit ELEMENT_STRING selected_heading_readout =
    text({111, 2}, 47, &lt_label.header, "selected_heading_readout", kSelectedHeadingToken,
         mode_gated_readout_cb<kHeadingMode, kHeadingFormat>, kWhite, 0x4080FF);

constinit ELEMENT_STRING lt_label =
    text({100, 34}, 58, &lt_hours_readout.header, "lt_label", 0, label_cb<kLt>, kCyan, 0x4080FF);

constinit ELEMENT_STRING lt_hours_readout =
    text({115, 34}, 43, &lt_minutes_readout.header, "lt_hours_readout", kLocalHours,
         formatted_value_cb<kTwoDigitsColon>, kWhite, 0x80FFFF);

constinit ELEMENT_STRING lt_minutes_readout =
    text({129, 34}, 29, &lt_seconds_readout.header, "lt_minutes_readout", kLocalMinutes,
         formatted_value_cb<kTwoDigitsColon>, kWhite, 0x4080FF);

constinit ELEMENT_STRING lt_seconds_readout =
    text({143, 34}, 15, &nd_display_off_cover.header, "lt_seconds_readout", kLocalSeconds,
         formatted_value_cb<kTwoDigits>, kWhite, 0x80FFFF);

// Screen-off cover: last in the chain so it hides everything while "display"
// is 0.
ELEMENT_ICON nd_display_off_cover = {
    .header = frame::header(ELEMENT_TYPE_ICON, kCover, {0, 0}, {0, 0}, &gauge_header, nullptr,
                            "nd_display_off_cover"),
    .source = frame::var(0),
    .callback = display_off_cover_cb,
    .switch_type = ICON_SWITCH_TYPE_STEP_TO,
    .frame_count = 2,
    .scale = 0.0,
    .offset = 0.0,
};

ELEMENT_HEADER* element_list[] = {&nd_background.header, nullptr};

// No clickable areas: an empty parent, closed at once.
MOUSERECT mouse_rects[] = {frame::parent_rect(), frame::end_parent_rect(), frame::end_of_list()};

GAUGEHDR gauge_header = frame::gauge_header("tarvelo", element_list, mouse_rects, gauge_callback);

}  // namespace

GAUGESLINKAGE Linkage = frame::linkage(&gauge_header);
