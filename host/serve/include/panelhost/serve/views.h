// What one page shows, drawn at that page's own size: the whole panel at a
// scale of its own, one gauge alone, or a screen of chosen gauges from a
// layout file. A view is resolved here, on the asking side, into the picture
// size and where each gauge lands on it; the panel thread only draws it.
//
// A layout file names screens and the gauges each shows:
//
//   # comments start with #
//   screen flight              a screen, named by letters, digits, - and _
//   pfd          0 0 100 100   a gauge (as /gauge/NAME names it) at x y, w x h
//   nav_display  100 0 100 100 (any units: the screen is their bounding box,
//                              fitted to the page keeping its proportions)
//   screen engines fit         "fit": its gauges are laid out in a grid that
//   eicas_upper                gives them the most room on the page
//   eicas_lower
//
// A screen holds gauges at places, or is "fit" and names them alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace panelhost::serve {

// Where a gauge of the panel is, as the panel places it.
struct GaugeInfo {
  std::string entry;  // the module as the panel names it ("radio_1")
  std::string gauge;  // the gauge name
  double x = 0;       // panel pixels
  double y = 0;
  double width = 0;
  double height = 0;
  double scale_x = 1;  // panel pixels per gauge pixel
  double scale_y = 1;
  int area_width = 0;  // the gauge's own pixels
  int area_height = 0;
};

// The largest picture one view may have: each side, and pixels in all.
inline constexpr int kMaxViewSide = 16384;
inline constexpr double kMaxViewPixels = 4096.0 * 2048.0;

// A gauge on a view's picture: its area's top-left corner and picture pixels
// per gauge pixel.
struct ViewItem {
  std::size_t gauge = 0;  // index in the panel's gauges
  double x = 0;
  double y = 0;
  double scale_x = 1;
  double scale_y = 1;
};

struct ViewShape {
  std::string label;  // "panel", "gauge pfd", "screen flight": for figures and logs
  bool panel = true;  // the whole panel at `scale`; else the items on a plain ground
  double scale = 1;   // picture pixels per panel pixel (whole panel)
  int width = 0;      // the picture
  int height = 0;
  std::vector<ViewItem> items;
  // Two views with the same key draw the same picture.
  std::string key() const;
  double pixels() const { return static_cast<double>(width) * height; }
};

struct ScreenGauge {
  std::string entry;
  int line = 0;
  double x = 0;  // layout units; unused on a fitted screen
  double y = 0;
  double width = 0;
  double height = 0;
};

struct Screen {
  std::string name;
  int line = 0;
  bool fit = false;
  std::vector<ScreenGauge> gauges;
};

// Parses a layout; throws HostError "FILE:LINE: what is wrong".
std::vector<Screen> parse_screens(std::string_view text, const std::string& file);
// Reads a layout file (a regular file of at most 1 MiB).
std::vector<Screen> read_screens(const std::filesystem::path& file);
// The example layout for the default panel: flight (PFD and ND), engines (both
// EICAS), radios (both radios and the standby instruments).
std::string_view builtin_screens_text();
std::vector<Screen> builtin_screens();
// Throws HostError "FILE:LINE: ..." for a gauge the panel does not hold.
void check_screens(std::span<const Screen> screens, std::span<const GaugeInfo> gauges,
                   const std::string& file);

// The largest scale not above `scale` whose picture of w x h units fits the
// limits above.
double capped_scale(double w, double h, double scale);

// The whole panel (w x h panel pixels) at `scale`, held to 0.25 .. max_scale
// and the limits.
ViewShape panel_view(int w, int h, double scale, double max_scale);
// One gauge as large as fits `width` x `height` device pixels, keeping the
// proportions the panel gives it.
ViewShape gauge_view(std::span<const GaugeInfo> gauges, std::size_t gauge, int width, int height);
// A screen on a page of `width` x `height` device pixels.
ViewShape screen_view(const Screen& screen, std::span<const GaugeInfo> gauges, int width,
                      int height);

}  // namespace panelhost::serve
