// Panels: gauges placed on a panel window, read from a panel configuration
// file (panel.cfg), loaded into one host, cycled and clicked together, and
// drawn over the panel's background.
//
// panel.cfg, as the simulator writes it:
//
//   [Window Titles]
//   Window00=Main panel
//
//   [Window00]
//   file=panel_background.bmp     // optional: the window background bitmap
//   size_mm=1280,560              // the window, in panel pixels
//   background_color=36,39,42     // optional, R,G,B
//   gauge00=compass!TARVELO, 100, 20          // module!gauge, x, y
//   gauge01=standby_combi!tarvelo, 300, 20, 190, 190   // ..., width, height
//
// Comments start with // or ; (a whole line, or after a value). The module is
// the deliverable's file name without ".gau", never a path: it is looked up
// next to the panel file, then in the host's module folders; the gauge is the name in its
// gauge header (compared without regard to case). Width and height scale the
// gauge; a width alone keeps its proportions. Gauges are drawn in the order of
// their numbers. Keys this host does not use are accepted and ignored.
//
// The background bitmap (file=, or file_1024= which is preferred when both are
// given) is a BMP file beside panel.cfg, stretched over the whole window; its
// pure black pixels are transparent, so background_color shows there.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "panelhost/host.h"
#include "panelhost/render.h"
#include "panelhost/scenario.h"

namespace panelhost::render {

inline constexpr std::uint32_t DEFAULT_PANEL_BACKGROUND = 0x24272A;

// Night lighting of the panel itself (background colour and bitmap): dim,
// slightly warm flood light, per channel R, G, B. Gauges are lit by their own
// rules (NIGHT_DIM_FACTOR, bright elements).
inline constexpr double PANEL_FLOOD_LIGHT[3] = {0.58, 0.52, 0.44};

struct PanelGaugeEntry {
  int number = 0;  // NN of gaugeNN
  int line = 0;
  std::string module;
  std::string gauge;
  int x = 0;
  int y = 0;
  std::optional<int> width;
  std::optional<int> height;
};

struct PanelWindowConfig {
  std::string section;  // "Window00"
  int line = 0;         // of the section header
  std::string title;
  int width = 0;
  int height = 0;
  std::uint32_t background = DEFAULT_PANEL_BACKGROUND;  // 0x00RRGGBB
  std::string background_file;                          // file_1024= or file=, "" if none
  int background_line = 0;
  std::vector<PanelGaugeEntry> gauges;  // in drawing order
};

struct PanelConfig {
  std::string file;  // the name errors use
  // Where background bitmaps are read from (the panel.cfg's directory), and
  // where modules are looked for first; the built-in panel takes its bitmaps
  // from the program instead, and its modules from the host's folders.
  std::filesystem::path directory;
  bool built_in = false;
  std::vector<PanelWindowConfig> windows;
};

// Parses panel.cfg text. Throws HostError "FILE:LINE: what is wrong".
PanelConfig parse_panel(std::string_view text, const std::string& file_name);
// Reads and parses a file, or the panel.cfg inside a directory.
PanelConfig read_panel(const std::filesystem::path& file);
// The built-in default panel (panels/default/panel.cfg, compiled in).
PanelConfig default_panel();
std::string_view default_panel_text();
// A bitmap file of the built-in panel by name (compared without regard to
// case); empty when the program has none of that name.
std::span<const std::uint8_t> default_panel_file(std::string_view name);

// What decides how a gauge's elements are drawn after its last cycle (flags,
// values and texts), as numbers: two equal signatures draw the same pixels.
void draw_signature(const Gauge& gauge, std::vector<std::uint64_t>& out);

class Panel;

// The cached layer and last frame of one picture of a panel: a caller that
// draws the panel at several sizes keeps one cache per size, so the pictures
// do not undo each other's caching. Belongs to the panel it was used with.
class PanelCache {
 public:
  PanelCache();
  ~PanelCache();
  PanelCache(const PanelCache&) = delete;
  PanelCache& operator=(const PanelCache&) = delete;

 private:
  friend class Panel;
  struct Layer;
  std::unique_ptr<Layer> layer_;
};

// A panel window set up in a host: its gauges loaded in drawing order.
class Panel {
 public:
  // Loads every gauge of the window; throws HostError "FILE:LINE: ..." for a
  // missing module or a gauge name that does not match.
  Panel(Host& host, const PanelConfig& config, std::size_t window = 0);
  ~Panel();
  Panel(const Panel&) = delete;
  Panel& operator=(const Panel&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  std::uint32_t background() const { return background_; }
  // The window background bitmap, or null when the window has none.
  const Bitmap* background_bitmap() const { return backdrop_ ? &*backdrop_ : nullptr; }
  std::size_t size() const { return gauges_.size(); }
  Gauge& gauge(std::size_t i) const;
  const PanelGaugeEntry& entry(std::size_t i) const;
  // Where gauge i lands on the panel (panel pixels).
  Placement placement(std::size_t i) const;

  // One panel cycle for every gauge, in drawing order.
  void cycle();
  // A click at panel pixel (x, y) goes to the topmost gauge whose area holds
  // it, at the gauge pixel under it. Returns whether a mouse handler ran.
  bool click(int x, int y, Click kind);
  // A click at pixel (x, y) of one gauge: `name` is its panel.cfg entry
  // ("gauge10") or its module ("radio_1", when the panel holds it once).
  // Returns whether a mouse handler ran; throws HostError for an unknown or
  // ambiguous name.
  bool click_gauge(std::string_view name, int x, int y, Click kind);
  // The same click on every gauge of module `module`; none when the panel has
  // no gauge of it (a start state's switches on a panel of one's own).
  void click_each(std::string_view module, int x, int y, Click kind);

  // Sets up every gauge of module `module` anew from its file as it is now (a
  // rebuilt module), in the same host, keeping their places and every other
  // gauge. Returns how many gauges it replaced; throws HostError (and changes
  // nothing) when the module cannot be loaded. Caches of the caller's
  // (PanelCache, renderers holding the old module) must be dropped.
  std::size_t reload_module(std::string_view module);

  // Draws the panel: background colour and bitmap, then every gauge in order. `canvas` must be
  // the panel size times `scale`. Repeated renders reuse a cached layer of the
  // background and the gauges' fixed leading elements while those stay the same.
  void render(Canvas& canvas, const DrawOptions& options, double scale = 1.0);
  // The same with a cache of the caller's instead of the panel's own.
  void render(Canvas& canvas, const DrawOptions& options, double scale, PanelCache& cache);
  // One picture of the panel, drawn without the cache (same pixels): for a
  // single render, which then holds only this picture.
  Canvas render(const DrawOptions& options, double scale = 1.0);

 private:
  struct Slot;
  std::unique_ptr<Slot> make_slot(const PanelGaugeEntry& entry);
  void find_fixed();  // the leading elements each gauge keeps in the cached layer
  Host& host_;
  std::string file_;                                // the panel file, for errors
  std::vector<std::filesystem::path> module_dirs_;  // looked in before the host's
  int width_ = 0;
  int height_ = 0;
  std::uint32_t background_ = DEFAULT_PANEL_BACKGROUND;
  std::optional<Bitmap> backdrop_;
  std::vector<std::unique_ptr<Slot>> gauges_;
  PanelCache cache_;
};

}  // namespace panelhost::render
