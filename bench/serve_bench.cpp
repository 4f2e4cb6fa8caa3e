// The live panel's frame work (what `panelhost serve` does each cycle on its
// panel thread, network apart): a cycle and a frame of the moving default
// panel at scale 1, cut into tiles and the changed ones encoded; and the
// encoding of those tiles alone. Run: build/default/bin/serve_bench.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "panelhost/host.h"
#include "panelhost/panel.h"
#include "panelhost/render.h"
#include "panelhost/serve/tiles.h"

namespace {

using panelhost::Host;
using panelhost::render::Canvas;
using panelhost::render::Panel;
using panelhost::serve::TileGrid;

// Screens on, then heading, attitude, speed and altitude moving each frame,
// as tools/bench_live.sh moves the panel over UDP.
struct MovingPanel {
  Host host;
  Panel panel{host, panelhost::render::default_panel()};
  Canvas canvas{panel.width(), panel.height()};
  std::uint64_t n = 0;

  MovingPanel() {
    // The first draw resets the modules' own state, the screens' switch
    // among it: on after it.
    step();
    host.set_named("display", 1);
    step();
  }
  void step() {
    const double t = static_cast<double>(n++) / 60;
    const double heading = std::fmod(t * 9, 360);
    host.set_var(83, heading);  // heading_magnetic
    host.set_var(81, heading);  // heading_indicated
    host.set_var(80, 20 * std::sin(t));
    host.set_var(78, 5 * std::sin(t / 2));
    host.set_var(61, 200 + 40 * std::sin(t / 3));
    host.set_var(74, 8000 + 1500 * std::sin(t / 5));
    host.set_var(65, 1500 * std::cos(t / 5));
    panel.cycle();
    panel.render(canvas, {}, 1);
  }
};

void frame_and_tiles(benchmark::State& state) {
  MovingPanel p;
  TileGrid grid(static_cast<int>(state.range(0)));
  grid.update(p.canvas, 1, 0);
  std::size_t tiles = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    p.step();
    std::size_t changed = 0;
    auto frame = grid.update(p.canvas, 1, p.n, &changed);
    tiles += changed;
    for (const auto& t : frame->tiles) bytes += t.data->size();
  }
  state.counters["tiles_per_frame"] =
      benchmark::Counter(static_cast<double>(tiles), benchmark::Counter::kAvgIterations);
  state.counters["picture_kB"] =
      benchmark::Counter(static_cast<double>(bytes) / 1000, benchmark::Counter::kAvgIterations);
}
BENCHMARK(frame_and_tiles)->Arg(128)->Arg(64)->Unit(benchmark::kMillisecond);

// The cycle and frame alone, for the difference.
void frame_only(benchmark::State& state) {
  MovingPanel p;
  for (auto _ : state) p.step();
}
BENCHMARK(frame_only)->Unit(benchmark::kMillisecond);

// The tiles a moving frame changes, encoded again and again.
void encode_changed_tiles(benchmark::State& state) {
  MovingPanel p;
  TileGrid grid(128);
  grid.update(p.canvas, 1, 0);
  p.step();
  auto frame = grid.update(p.canvas, 1, 1);
  auto* surface = p.canvas.surface();
  const auto* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  std::vector<panelhost::serve::EncodedTile> changed;
  // Cells whose pixels the next frame changes.
  auto before = frame;
  p.step();
  auto after = grid.update(p.canvas, 1, 2);
  for (std::size_t i = 0; i < after->tiles.size(); ++i) {
    if (after->tiles[i].data != before->tiles[i].data) changed.push_back(after->tiles[i]);
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const auto& t : changed) {
      bytes += panelhost::serve::encode_png(data, stride, t.x, t.y, t.w, t.h).size();
    }
  }
  state.counters["tiles"] = static_cast<double>(changed.size());
  state.counters["kB"] =
      benchmark::Counter(static_cast<double>(bytes) / 1000, benchmark::Counter::kAvgIterations);
}
BENCHMARK(encode_changed_tiles)->Unit(benchmark::kMillisecond);

// A click that switches radio_1 on or off, as tools/bench_live.sh times it in
// the browser: the cycle that takes it, the frame and its tiles. The panel is
// otherwise still.
void click_frame(benchmark::State& state) {
  Host host;
  Panel panel(host, panelhost::render::default_panel());
  Canvas canvas(panel.width(), panel.height());
  TileGrid grid(128);
  panel.cycle();
  panel.render(canvas, {}, 1);
  grid.update(canvas, 1, 0);
  std::uint64_t n = 0;
  std::size_t tiles = 0;
  for (auto _ : state) {
    panel.click_gauge("radio_1", 158, 9, panelhost::Click::Left);
    panel.cycle();
    panel.render(canvas, {}, 1);
    std::size_t changed = 0;
    grid.update(canvas, 1, ++n, &changed);
    tiles += changed;
  }
  state.counters["tiles_per_frame"] =
      benchmark::Counter(static_cast<double>(tiles), benchmark::Counter::kAvgIterations);
}
BENCHMARK(click_frame)->Unit(benchmark::kMillisecond);

// A gauge page as `serve` draws it for a 2048 x 1536 tablet: the PFD alone at
// the largest scale that fits, in the moving panel (its cycle not counted),
// drawn over its ground; with the argument 1 also cut into tiles and the
// changed ones encoded. Beside panel_bench's render_sized/pfd/2048x1536, it
// splits a gauge page's cost into the drawing and the tiles in one process.
void pfd_page(benchmark::State& state) {
  MovingPanel p;
  std::size_t pfd = 0;
  while (p.panel.entry(pfd).module != "pfd") ++pfd;
  const auto& gauge = p.panel.gauge(pfd);
  const double s = std::min(2048.0 / gauge.width(), 1536.0 / gauge.height());
  Canvas canvas(static_cast<int>(std::lround(gauge.width() * s)),
                static_cast<int>(std::lround(gauge.height() * s)));
  const panelhost::Module& m = gauge.module();
  panelhost::render::GaugeRenderer renderer([&m](std::uint32_t id) { return m.bitmap(id); });
  const panelhost::render::Placement at{0, 0, canvas.width() / static_cast<double>(gauge.width()),
                                        canvas.height() / static_cast<double>(gauge.height())};
  TileGrid grid(128);
  std::uint64_t n = 0;
  std::size_t tiles = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Three datagrams of motion a frame, as at 60 a second to an 18 Hz cycle.
    p.n += 2;
    p.step();
    state.ResumeTiming();
    canvas.fill(0x24272A);
    renderer.draw(canvas, gauge.elements(), gauge.width(), gauge.height(), at, {});
    if (state.range(0) == 1) {
      std::size_t changed = 0;
      grid.update(canvas, 1, ++n, &changed);
      tiles += changed;
    }
  }
  state.counters["tiles_per_frame"] =
      benchmark::Counter(static_cast<double>(tiles), benchmark::Counter::kAvgIterations);
}
BENCHMARK(pfd_page)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
