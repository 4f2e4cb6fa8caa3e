// Panel cycle and render timings, and the framebuffer copy they are measured
// against. Run: build/<dir>/bin/panel_bench (modules are found beside bin/).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "panelhost/host.h"
#include "panelhost/module.h"
#include "panelhost/panel.h"
#include "panelhost/render.h"

namespace {

using panelhost::Host;
using panelhost::render::Canvas;
using panelhost::render::DrawOptions;
using panelhost::render::Panel;

// A believable flight state for every instrument.
void flight_state(Host& host) {
  const std::pair<std::uint32_t, double> vars[] = {{61, 210},   {74, 12340}, {75, 1013.2},
                                                   {76, 29.92}, {78, 2.5},   {80, -8},
                                                   {69, 5},     {83, 137},   {67, 1}};
  for (auto [token, value] : vars) host.set_var(token, value);
}

// The screens switched on. A module resets its own state (the screens' on/off
// among it) when it is first drawn: call this after the first draw, or the
// screens stay dark and a benchmark draws their black cover.
void screens_on(Host& host) { host.set_named("display", 1); }

void cycle_module(benchmark::State& state, const std::string& module) {
  Host host;
  auto gauge = host.load(panelhost::resolve_module(module));
  flight_state(host);
  screens_on(host);
  double heading = 0;
  for (auto _ : state) {
    host.set_var(83, heading);
    heading = heading >= 359 ? 0 : heading + 1;
    gauge->cycle();
  }
}

void render_module(benchmark::State& state, const std::string& module) {
  Host host;
  auto gauge = host.load(panelhost::resolve_module(module));
  flight_state(host);
  gauge->cycle();
  Canvas canvas(gauge->width(), gauge->height());
  const panelhost::Module& m = gauge->module();
  panelhost::render::GaugeRenderer renderer([&m](std::uint32_t id) { return m.bitmap(id); });
  renderer.draw(canvas, gauge->elements(), gauge->width(), gauge->height(), {}, {});
  screens_on(host);
  gauge->cycle();
  for (auto _ : state) {
    canvas.clear();
    renderer.draw(canvas, gauge->elements(), gauge->width(), gauge->height(), {}, {});
    benchmark::ClobberMemory();
  }
}

// One gauge alone as a page of W x H device pixels shows it (`serve`'s gauge
// view): the largest scale that fits, values moving every frame, the gauge
// drawn afresh each time, as the live panel draws a changed gauge.
void render_module_sized(benchmark::State& state, const std::string& module, int w, int h) {
  Host host;
  auto gauge = host.load(panelhost::resolve_module(module));
  flight_state(host);
  gauge->cycle();
  const double s =
      std::min(static_cast<double>(w) / gauge->width(), static_cast<double>(h) / gauge->height());
  Canvas canvas(static_cast<int>(std::lround(gauge->width() * s)),
                static_cast<int>(std::lround(gauge->height() * s)));
  const panelhost::Module& m = gauge->module();
  panelhost::render::GaugeRenderer renderer([&m](std::uint32_t id) { return m.bitmap(id); });
  const panelhost::render::Placement at{0, 0, canvas.width() / static_cast<double>(gauge->width()),
                                        canvas.height() / static_cast<double>(gauge->height())};
  renderer.draw(canvas, gauge->elements(), gauge->width(), gauge->height(), at, {});
  screens_on(host);
  // The motion tools/bench_live.sh feeds the live panel (bench/live/clients.cpp),
  // a frame of the 18 Hz panel cycle apart: heading, attitude, speed, altitude
  // and vertical speed all change every frame.
  double t = 0;
  for (auto _ : state) {
    t += 1.0 / 18;
    host.set_var(83, std::fmod(t * 9, 360));          // heading_magnetic
    host.set_var(81, std::fmod(t * 9, 360));          // heading_indicated
    host.set_var(80, 20 * std::sin(t));               // bank
    host.set_var(78, 5 * std::sin(t / 2));            // pitch
    host.set_var(61, 200 + 40 * std::sin(t / 3));     // indicated_airspeed
    host.set_var(74, 8000 + 1500 * std::sin(t / 5));  // altitude
    host.set_var(65, 1500 * std::cos(t / 5));         // vertical_speed
    gauge->cycle();
    canvas.fill(0x24272A);
    renderer.draw(canvas, gauge->elements(), gauge->width(), gauge->height(), at, {});
    benchmark::ClobberMemory();
  }
  state.counters["pixels"] = canvas.width() * canvas.height();
}

// The whole default panel. `changing`: values move every frame (the needles,
// cards and tapes are redrawn at new positions); `lamp`: the stall lamp
// toggles too, so the cached layer is redrawn every frame; `cycle`: each frame
// runs a panel cycle first (always so when values change).
void render_panel(benchmark::State& state, bool changing, bool lamp, bool cycle) {
  Host host;
  Panel panel(host, panelhost::render::default_panel());
  flight_state(host);
  panel.cycle();
  Canvas canvas(panel.width(), panel.height());
  panel.render(canvas, DrawOptions{});
  screens_on(host);
  panel.cycle();
  double t = 0;
  for (auto _ : state) {
    if (changing) {
      t += 1;
      host.set_var(83, std::fmod(t, 360));
      host.set_var(61, std::fmod(t, 470));
      host.set_var(74, t * 7);
      host.set_var(80, std::fmod(t, 60) - 30);
      if (lamp) host.set_var(67, std::fmod(t, 2));
    }
    if (changing || cycle) panel.cycle();
    panel.render(canvas, DrawOptions{});
    benchmark::ClobberMemory();
  }
  state.counters["pixels"] = panel.width() * panel.height();
}

void framebuffer_copy(benchmark::State& state) {
  Host host;
  Panel panel(host, panelhost::render::default_panel());
  const std::size_t bytes = static_cast<std::size_t>(panel.width()) * panel.height() * 4;
  std::vector<unsigned char> from(bytes, 0x24);
  std::vector<unsigned char> to(bytes, 0);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes);
}

// Prints each panel render as a multiple of the framebuffer copy at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Iteration && !r.error_occurred) {
        times_[r.benchmark_name()] = r.GetAdjustedCPUTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    auto floor = times_.find("framebuffer_copy");
    if (floor == times_.end() || floor->second <= 0) return;
    std::printf("\nWhole-panel frame (CPU time) as a multiple of the framebuffer copy (%.1f us):\n",
                floor->second);
    for (const auto& [name, t] : times_) {
      if (name.starts_with("panel_"))
        std::printf("  %-32s %6.1f x\n", name.c_str(), t / floor->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  const auto modules = panelhost::available_modules();
  for (const std::string& m : modules) {
    benchmark::RegisterBenchmark(("cycle/" + m).c_str(), cycle_module, m);
  }
  for (const std::string& m : modules) {
    // Gauges whose artwork is not drawn yet have no area to render.
    Host host;
    if (host.load(panelhost::resolve_module(m))->width() == 0) continue;
    benchmark::RegisterBenchmark(("render/" + m).c_str(), render_module, m)
        ->Unit(benchmark::kMicrosecond);
  }
  // The primary flight display on a 2048 x 1536 tablet and a 390 x 844 phone at 3x.
  for (const auto& [w, h] : {std::pair{2048, 1536}, std::pair{1170, 2532}}) {
    benchmark::RegisterBenchmark(
        ("render_sized/pfd/" + std::to_string(w) + "x" + std::to_string(h)).c_str(),
        render_module_sized, "pfd", w, h)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("framebuffer_copy", framebuffer_copy)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("panel_render_steady", render_panel, false, false, false)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("panel_render_moving", render_panel, true, false, false)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("panel_render_lamp_toggling", render_panel, true, true, false)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("panel_cycle_and_render_steady", render_panel, false, false, true)
      ->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
