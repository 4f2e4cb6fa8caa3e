// Radio control panel: a four-line screen (COM, NAV, ADF, ATC) with a select
// button per line, six tuning areas, two right-end buttons and a screen switch.
// The records: variable table, element chain and mouse rectangles.
#include "radio.h"

namespace radio {

// Holds just the second ADF variable, because a readout record carries only one source token and
// adf_readout uses its own for kAdfFrequency. The other readouts need nothing from this table.
MODULE_VAR variables[1] = {
    frame::var(kAdfExtra),  // 0x12 ADF thousands and tenths
};

}  // namespace radio

namespace {

using namespace radio;

// These five numbers are registered for both radio_1 and radio_2 in art.cpp. The legend is the
// exception, 0x1600 on one panel and 0x1900 on the other, which is why kLegend is not among them.
constexpr std::int32_t kBackground = 0x100;
constexpr std::int32_t kPresetFrame = 0x1100;
constexpr std::int32_t kGreenMark = 0x1400;
constexpr std::int32_t kOffCover = 0x1500;
constexpr std::int32_t kWhiteMark = 0x1700;

// Text colours (COLORREF 0x00BBGGRR).
constexpr COLORREF32 kGreen = 0x00FF00;
constexpr COLORREF32 kWhite = 0xFFFFFF;

constexpr const char* kArial = "Arial";

// Boxes are measured back from this right edge, so moving a readout changes its width too: x = 87
// gives 96 pixels, x = 30 gives 153.
constexpr std::int32_t kBoxRight = 183;
constexpr std::int32_t kBoxHeight = 20;

// An icon of this panel: two frames, no source variable.
constexpr ELEMENT_ICON icon(ELEMENT_HEADER header, IconCallback callback) {
  // The initialisers are positional: header, source, callback, switch type, frame count, scale,
  // offset. Being constexpr, the helper can be used for the constinit records below.
  return ELEMENT_ICON{header, frame::var(0), callback, ICON_SWITCH_TYPE_STEP_TO, 2, 0.0, 0.0};
}

// A readout of this panel: one source variable, Arial, its box 20 pixels high
// and ending at x = 183.
constexpr ELEMENT_STRING readout(ELEMENT_HEADER header, std::uint32_t token,
                                 StringCallback callback, COLORREF32 text_color,
                                 COLORREF32 second_color) {
  // The width comes from the header's own x position, so a readout's place is written only once.
  return frame::string_element(header, token, callback, {kBoxRight - header.position.x, kBoxHeight},
                               text_color, second_color, kArial);
}

// The chain is linked forward, each record taking the address of one defined after it, so all of
// them are declared first. A new element needs a declaration here, a definition, and its
// predecessor's next pointer changed to it.
extern GAUGEHDR gauge_header;
extern ELEMENT_STATIC_IMAGE radio_background;
extern ELEMENT_ICON radio_legend;
extern ELEMENT_ICON com_preset_frame;
extern ELEMENT_ICON nav_preset_frame;
extern ELEMENT_ICON com_line_mark;
extern ELEMENT_ICON nav_line_mark;
extern ELEMENT_ICON adf_line_mark;
extern ELEMENT_ICON atc_line_mark;
extern ELEMENT_STRING com_preset_readout;
extern ELEMENT_STRING com_active_readout;
extern ELEMENT_STRING nav_preset_readout;
extern ELEMENT_STRING nav_active_readout;
extern ELEMENT_STRING adf_readout;
extern ELEMENT_STRING atc_code_readout;
extern ELEMENT_ICON com_selected_mark;
extern ELEMENT_ICON nav_selected_mark;
extern ELEMENT_ICON adf_selected_mark;
extern ELEMENT_ICON atc_selected_mark;
extern ELEMENT_ICON radio_off_cover;
extern ELEMENT_ICON com_button_mark;
extern ELEMENT_ICON nav_button_mark;
extern ELEMENT_ICON display_button_mark;

// The count must equal the length of variables. There is no refresh hook, unlike in a gauge that
// prepares its values in advance; the only work supplied is reset_state.
const frame::GaugeBehaviour behaviour = {variables, 1, nullptr, nullptr, reset_state};

void FSAPI gauge_callback(GAUGEHDR*, std::int32_t service_id, std::uint32_t) {
  frame::dispatch(behaviour, service_id);
}

// Element chain, in draw order ---------------------------------------------------

ELEMENT_STATIC_IMAGE radio_background = {frame::header(ELEMENT_TYPE_STATIC_IMAGE, kBackground,
                                                       {0, 0}, {0, 0}, &gauge_header,
                                                       &radio_legend.header, "radio_background")};

// Has to come before the frames and readouts: on the second panel this bitmap includes a filled
// dark screen over x 23 to 130 and y 8 to 128, which would paint over whatever was drawn there
// earlier.
constinit ELEMENT_ICON radio_legend =
    icon(frame::header(ELEMENT_TYPE_ICON, kLegend, {0, 0}, {0, 0}, &gauge_header,
                       &com_preset_frame.header, "radio_legend"),
         frame::source_value_cb);

// The 43 by 18 frame starts one pixel up and left of the preset readout at (87, 20), so its
// one-pixel border runs around the digits. com_line_selected also drives com_selected_mark, which
// ties the frame and the green mark to the same flag.
constinit ELEMENT_ICON com_preset_frame =
    icon(frame::header(ELEMENT_TYPE_ICON, kPresetFrame, {86, 19}, {0, 0}, &gauge_header,
                       &nav_preset_frame.header, "com_preset_frame"),
         line_selected_cb<com_line_selected>);

// Placed against the NAV preset at (87, 51) in the same way, and tied to nav_line_selected.
constinit ELEMENT_ICON nav_preset_frame =
    icon(frame::header(ELEMENT_TYPE_ICON, kPresetFrame, {86, 50}, {0, 0}, &gauge_header,
                       &com_line_mark.header, "nav_preset_frame"),
         line_selected_cb<nav_line_selected>);

// The white marks of the four lines are the unselected look. Each has a green mark of the same
// size at the same place later in the chain, so the green one, when shown, paints over it.
constinit ELEMENT_ICON com_line_mark =
    icon(frame::header(ELEMENT_TYPE_ICON, kWhiteMark, {1, 29}, {0, 0}, &gauge_header,
                       &nav_line_mark.header, "com_line_mark"),
         frame::source_value_cb);

constinit ELEMENT_ICON nav_line_mark =
    icon(frame::header(ELEMENT_TYPE_ICON, kWhiteMark, {1, 53}, {0, 0}, &gauge_header,
                       &adf_line_mark.header, "nav_line_mark"),
         frame::source_value_cb);

constinit ELEMENT_ICON adf_line_mark =
    icon(frame::header(ELEMENT_TYPE_ICON, kWhiteMark, {1, 76}, {0, 0}, &gauge_header,
                       &atc_line_mark.header, "adf_line_mark"),
         frame::source_value_cb);

constinit ELEMENT_ICON atc_line_mark =
    icon(frame::header(ELEMENT_TYPE_ICON, kWhiteMark, {1, 100}, {0, 0}, &gauge_header,
                       &com_preset_readout.header, "atc_line_mark"),
         frame::source_value_cb);

// All four COM and NAV readouts share bcd_frequency_cb and differ in source token, place and
// colour; white marks a preset and green an active frequency.
constinit ELEMENT_STRING com_preset_readout =
    readout(frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {87, 20}, {0, 0}, &gauge_header,
                          &com_active_readout.header, "com_preset_readout"),
            kComPreset, bcd_frequency_cb, kWhite, 0x80FFFF);

// Starts at x = 30, so its 153-pixel box also spans the preset's place on the same line; the
// visible text has to stay short of x = 86, where the preset frame begins.
constinit ELEMENT_STRING com_active_readout =
    readout(frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {30, 20}, {0, 0}, &gauge_header,
                          &nav_preset_readout.header, "com_active_readout"),
            kComActive, bcd_frequency_cb, kGreen, 0x00FFFF);

constinit ELEMENT_STRING nav_preset_readout =
    readout(frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {87, 51}, {0, 0}, &gauge_header,
                          &nav_active_readout.header, "nav_preset_readout"),
            kNavPreset, bcd_frequency_cb, kWhite, 0x80FFFF);

constinit ELEMENT_STRING nav_active_readout =
    readout(frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {30, 51}, {0, 0}, &gauge_header,
                          &adf_readout.header, "nav_active_readout"),
            kNavActive, bcd_frequency_cb, kGreen, 0x80FFFF);

// The frequency is spread over two variables: this record's source supplies kAdfFrequency, and the
// remaining digits are in the one-entry module table.
constinit ELEMENT_STRING adf_readout =
    readout(frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {29, 78}, {0, 0}, &gauge_header,
                          &atc_code_readout.header, "adf_readout"),
            kAdfFrequency, adf_frequency_cb, kGreen, 0x80FFFF);

// White like the presets, although this line has no active and preset pair.
constinit ELEMENT_STRING atc_code_readout =
    readout(frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {31, 103}, {0, 0}, &gauge_header,
                          &com_selected_mark.header, "atc_code_readout"),
            kAtcCode, atc_code_cb, kWhite, 0x80FFFF);

// Must stay after com_line_mark in the chain and keep its position (1, 29); otherwise the white
// bar would cover the green one or show beside it.
constinit ELEMENT_ICON com_selected_mark =
    icon(frame::header(ELEMENT_TYPE_ICON, kGreenMark, {1, 29}, {0, 0}, &gauge_header,
                       &nav_selected_mark.header, "com_selected_mark"),
         line_selected_cb<com_line_selected>);

constinit ELEMENT_ICON nav_selected_mark =
    icon(frame::header(ELEMENT_TYPE_ICON, kGreenMark, {1, 53}, {0, 0}, &gauge_header,
                       &adf_selected_mark.header, "nav_selected_mark"),
         line_selected_cb<nav_line_selected>);

// The ADF and ATC lines have no preset frame, so the green mark is the only element here driven by
// their selection flags.
constinit ELEMENT_ICON adf_selected_mark =
    icon(frame::header(ELEMENT_TYPE_ICON, kGreenMark, {1, 76}, {0, 0}, &gauge_header,
                       &atc_selected_mark.header, "adf_selected_mark"),
         line_selected_cb<adf_line_selected>);

constinit ELEMENT_ICON atc_selected_mark =
    icon(frame::header(ELEMENT_TYPE_ICON, kGreenMark, {1, 100}, {0, 0}, &gauge_header,
                       &radio_off_cover.header, "atc_selected_mark"),
         line_selected_cb<atc_line_selected>);

// The cover hides the screen while it is off; the three button marks after it
// stay visible.
constinit ELEMENT_ICON radio_off_cover =
    icon(frame::header(ELEMENT_TYPE_ICON, kOffCover, {0, 0}, {0, 0}, &gauge_header,
                       &com_button_mark.header, "radio_off_cover"),
         radio_off_cover_cb);

// Sits at x 143 to 152, right of the screen's last column at 130 and inside the click box of
// com_right_button. Mark and box have separate coordinates, so move them together.
constinit ELEMENT_ICON com_button_mark =
    icon(frame::header(ELEMENT_TYPE_ICON, kWhiteMark, {143, 29}, {0, 0}, &gauge_header,
                       &nav_button_mark.header, "com_button_mark"),
         frame::source_value_cb);

constinit ELEMENT_ICON nav_button_mark =
    icon(frame::header(ELEMENT_TYPE_ICON, kWhiteMark, {143, 53}, {0, 0}, &gauge_header,
                       &display_button_mark.header, "nav_button_mark"),
         frame::source_value_cb);

// Belongs to the screen switch, whose click box begins at (151, 2). Its null next pointer ends the
// chain, so an element added after it must be linked here.
constinit ELEMENT_ICON display_button_mark =
    icon(frame::header(ELEMENT_TYPE_ICON, kWhiteMark, {153, 5}, {0, 0}, &gauge_header, nullptr,
                       "display_button_mark"),
         frame::source_value_cb);

// Lists only the first element; the rest of the panel follows from the next pointers.
ELEMENT_HEADER* element_list[] = {&radio_background.header, nullptr};

// Buttons use MOUSE_LEFTSINGLE, so one press gives one action, while the six tuning areas use
// MOUSE_LEFT_REPEAT and keep stepping as the button is held. The child boxes must stay between
// parent_rect and end_parent_rect, with end_of_list last. Neighbouring areas meet closely:
// tune_far_left ends at x = 134 and tune_upper_left starts at 135.
MOUSERECT mouse_rects[] = {
    frame::parent_rect(),
    frame::child_rect({0, 23, 19, 15}, CURSOR_HAND, MOUSE_LEFTSINGLE, com_line_select),
    frame::child_rect({1, 47, 15, 14}, CURSOR_HAND, MOUSE_LEFTSINGLE, nav_line_select),
    frame::child_rect({151, 2, 15, 14}, CURSOR_HAND, MOUSE_LEFTSINGLE, radio_display_toggle),
    frame::child_rect({138, 23, 21, 15}, CURSOR_HAND, MOUSE_LEFTSINGLE, com_right_button),
    frame::child_rect({137, 46, 23, 18}, CURSOR_HAND, MOUSE_LEFTSINGLE, nav_right_button),
    frame::child_rect({0, 74, 14, 10}, CURSOR_HAND, MOUSE_LEFTSINGLE, adf_line_select),
    frame::child_rect({121, 109, 14, 33}, CURSOR_UPARROW, MOUSE_LEFT_REPEAT, tune_far_left),
    frame::child_rect({135, 108, 15, 18}, CURSOR_UPARROW, MOUSE_LEFT_REPEAT, tune_upper_left),
    frame::child_rect({151, 110, 14, 18}, CURSOR_UPARROW, MOUSE_LEFT_REPEAT, tune_upper_right),
    frame::child_rect({168, 110, 12, 32}, CURSOR_UPARROW, MOUSE_LEFT_REPEAT, tune_far_right),
    frame::child_rect({0, 99, 17, 10}, CURSOR_HAND, MOUSE_LEFTSINGLE, atc_line_select),
    frame::child_rect({135, 129, 14, 14}, CURSOR_UPARROW, MOUSE_LEFT_REPEAT, tune_lower_left),
    frame::child_rect({151, 127, 15, 18}, CURSOR_DOWNARROW, MOUSE_LEFT_REPEAT, tune_lower_right),
    frame::end_parent_rect(),
    frame::end_of_list(),
};

GAUGEHDR gauge_header = frame::gauge_header("TARVELO", element_list, mouse_rects, gauge_callback);

}  // namespace

// At global scope, while the header it points to stays private to this file.
GAUGESLINKAGE Linkage = frame::linkage(&gauge_header);
