// Standby combined instrument: altimeter dial (pointer pivot at 97, 60) with the
// altitude readout window, baro captions, and an airspeed tape seen through a
// 117 x 34 window at (36, 126) with a fixed index under its centre.
#include "artwork/art.h"

#include <cstdio>

namespace {

using namespace art;

constexpr Point kCentre{95, 95};  // the instrument
constexpr Point kDial{97, 60};    // the altimeter pointer's pivot
constexpr double kBezelOuter = 94.5;
constexpr double kBezelInner = 89.5;
constexpr Rgb kFace{22, 22, 25};
constexpr Rgb kCaption{205, 205, 210};
constexpr Rgb kTapeBlack{14, 14, 16};
constexpr Rgb kRed{214, 36, 30};

// The airspeed window on the face and the tape scale.
constexpr double kWindowX = 36;
constexpr double kWindowY = 126;
constexpr double kWindowW = 117;
constexpr double kWindowH = 34;
constexpr double kTapeW = 610;
constexpr double kTapeTravel = 470;  // units from one end of the travel to the other

// Tape x of the mark for airspeed v: at 0 the tape's left end is at the window's
// left edge and the index is at the window's centre; the tape then moves
// (610 - 117) / 470 pixels per unit.
double tape_x(double v) { return kWindowW / 2 + v * (kTapeW - kWindowW) / kTapeTravel; }

// Altitude readout: five digits of the 26-pixel Arial box at (72, 32).
constexpr double kReadoutLeft = 70;
constexpr double kReadoutTop = 33;
constexpr double kReadoutRight = 128.5;  // room for five digits, clear of the 2
constexpr double kReadoutBottom = 56;

void draw_face(cairo_t* cr) {
  // Bezel and face.
  fill_circle_shaded(cr, kCentre, kBezelOuter, Rgb{92, 92, 98}, Rgb{34, 34, 38});
  fill_circle_shaded(cr, kCentre, kBezelInner + 1.5, Rgb{28, 28, 31}, Rgb{70, 70, 76});
  fill_circle(cr, kCentre, kBezelInner, kFace);

  // Altimeter scale: one turn per 1000, numerals 0 to 9 clockwise from the top,
  // a mark every 20.
  for (int i = 0; i < 50; ++i) {
    double deg = i * 7.2;
    bool major = i % 5 == 0;
    tick(cr, kDial, deg, major ? 52 : 53, 55.5, major ? 2.0 : 1.0, kWhite);
  }
  for (int n = 0; n < 10; ++n) {
    char digit[2] = {static_cast<char>('0' + n), 0};
    // Inside the marks with a pixel to spare.
    text_centred(cr, polar(kDial, 46, n * 36.0), digit, Font::kNarrowBold, 11, kWhite);
  }
  text_centred(cr, {kDial.x, 79}, "ALT", Font::kSans, 9, kCaption);

  // Altitude readout window, white framed, below the 0.
  fill_rect(cr, kReadoutLeft, kReadoutTop, kReadoutRight - kReadoutLeft,
            kReadoutBottom - kReadoutTop, kCoverBlack);
  stroke_rect(cr, kReadoutLeft, kReadoutTop, kReadoutRight - kReadoutLeft,
              kReadoutBottom - kReadoutTop, 1.0, kWhite);

  // Barometric setting captions over their readouts (mb at x 6, in Hg at x 143,
  // both from y 101).
  text(cr, 10, 98, "mb", Font::kSans, 10, kCaption);
  text(cr, 180, 98, "in Hg", Font::kSans, 10, kCaption, Align::kRight);

  // Lower half: the dividing line, the airspeed window and its index.
  line(cr, {12, 124.5}, {178, 124.5}, 1.0, kWhite);
  fill_rect(cr, kWindowX, kWindowY, kWindowW, kWindowH, kTapeBlack);
  stroke_rect(cr, kWindowX - 1, kWindowY - 1, kWindowW + 2, kWindowH + 2, 1.0, Rgb{90, 90, 96});
  double index_x = kWindowX + kWindowW / 2;
  fill_polygon(cr, {{index_x, 161}, {index_x + 5.5, 169}, {index_x - 5.5, 169}}, kWhite);
  text_centred(cr, {index_x, 176.5}, "IAS", Font::kSans, 9, kCaption);
}

void draw_tape(cairo_t* cr) {
  fill_rect(cr, 0, 0, kTapeW, kWindowH, kTapeBlack);
  // Low-speed band: red and white stripes up to the 0 mark.
  double band_end = tape_x(0) - 6;
  cairo_save(cr);
  cairo_rectangle(cr, 0, 4, band_end, 26);
  cairo_clip(cr);
  fill_rect(cr, 0, 4, band_end, 26, kWhite);
  for (double x = -30; x < band_end; x += 12) {
    fill_polygon(cr, {{x, 30}, {x + 6, 30}, {x + 32, 4}, {x + 26, 4}}, kRed);
  }
  cairo_restore(cr);

  for (int v = 0; v <= 500; v += 10) {
    bool labelled = v == 0 || v == 60 || (v >= 100 && v % 50 == 0);
    bool long_mark = labelled || v % 50 == 0;
    double x = tape_x(v);
    line(cr, {x, long_mark ? 21.0 : 27.0}, {x, 34}, long_mark ? 2.0 : 1.4, kWhite);
    if (labelled) {
      char label[8];
      std::snprintf(label, sizeof label, "%d", v);
      text_centred(cr, {x, 11}, label, Font::kSans, 14, kWhite);
    }
  }
}

void draw_tape_window(cairo_t* cr) { fill_rect_exact(cr, 0, 0, 117, 34, kMaskWindow); }

// Pointer along +x from its pivot pixel (5, 6): dark hub, white shaft, diamond tip.
void draw_pointer(cairo_t* cr) {
  constexpr double cy = 6.5;
  fill_polygon(cr, {{7, cy - 1.1}, {37, cy - 1.1}, {37, cy + 1.1}, {7, cy + 1.1}}, kWhite);
  fill_polygon(cr, {{35, cy}, {42.5, cy - 3}, {49.8, cy}, {42.5, cy + 3}}, kWhite);
  fill_circle(cr, {5.5, cy}, 3, Rgb{150, 150, 156});
  fill_circle(cr, {5.5, cy}, 2.2, Rgb{52, 52, 56});
}

void draw_background(cairo_t*) {}

}  // namespace

ART_BITMAP("standby_combi", 0x100, 190, 190, draw_background);
ART_BITMAP("standby_combi", 0x1400, 50, 9, draw_pointer);
ART_BITMAP("standby_combi", 0x1600, 190, 190, draw_face);
ART_BITMAP("standby_combi", 0x1700, 610, 34, draw_tape);
ART_BITMAP("standby_combi", 0x1701, 117, 34, draw_tape_window);
