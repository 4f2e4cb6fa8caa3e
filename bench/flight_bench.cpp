// Playing the built-in flight: panel cycles, frames rendered and frames
// encoded per second, measured separately so that it is clear which of them
// bounds `panelhost play`. Run: build/<dir>/bin/flight_bench.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "panelhost/flight.h"
#include "panelhost/flight_player.h"
#include "panelhost/panel.h"
#include "panelhost/render.h"
#include "panelhost/video.h"

namespace {

using panelhost::render::Canvas;
using panelhost::render::FlightPlayer;

// Cycles of the whole flight, from power-up to shutdown, without drawing.
void flight_cycles(benchmark::State& state) {
  FlightPlayer player(panelhost::builtin_flight("flight"), panelhost::render::default_panel());
  for (auto _ : state) {
    if (player.finished()) {
      state.PauseTiming();
      player.restart();
      state.ResumeTiming();
    }
    player.step();
  }
  state.SetItemsProcessed(state.iterations());
}

// One cycle and one frame at the given scale per iteration: the flight as
// `play --fps 18` draws it, every frame different. Starts at the take-off.
void flight_frames(benchmark::State& state) {
  const double scale = static_cast<double>(state.range(0));
  FlightPlayer player(panelhost::builtin_flight("flight"), panelhost::render::default_panel());
  const double start = 100;
  player.seek(start);
  Canvas canvas(static_cast<int>(player.panel().width() * scale),
                static_cast<int>(player.panel().height() * scale));
  for (auto _ : state) {
    if (player.finished()) {
      state.PauseTiming();
      player.seek(start);
      state.ResumeTiming();
    }
    player.step();
    player.panel().render(canvas, {}, scale);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Encoding alone: 36 frames of the take-off (scale 1), rendered beforehand,
// encoded again and again. A GIF's palette is built from them once.
void flight_encode(benchmark::State& state, panelhost::video::Format format) {
  std::vector<std::vector<std::uint32_t>> frames;
  int width = 0;
  int height = 0;
  {
    FlightPlayer player(panelhost::builtin_flight("flight"), panelhost::render::default_panel());
    player.seek(125);
    Canvas canvas(player.panel().width(), player.panel().height());
    width = canvas.width();
    height = canvas.height();
    for (int i = 0; i < 36; ++i) {
      player.step();
      player.panel().render(canvas, {}, 1.0);
      cairo_surface_flush(canvas.surface());
      const auto* px =
          reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(canvas.surface()));
      const int stride = cairo_image_surface_get_stride(canvas.surface()) / 4;
      std::vector<std::uint32_t> frame(static_cast<std::size_t>(width) * height);
      for (int y = 0; y < height; ++y) {
        std::copy(px + y * stride, px + y * stride + width, frame.begin() + y * width);
      }
      frames.push_back(std::move(frame));
    }
  }
  panelhost::video::Encoder::Options options;
  options.fps = 18;
  if (format == panelhost::video::Format::Gif) {
    panelhost::video::PaletteBuilder palette;
    for (const auto& f : frames) palette.add(f.data(), width, height, width);
    options.palette = palette.build();
  }
  const auto file = std::filesystem::temp_directory_path() /
                    (std::string("flight_bench.") + panelhost::video::format_name(format));
  std::int64_t encoded = 0;
  for (auto _ : state) {
    panelhost::video::Encoder encoder(file, format, width, height, options);
    for (const auto& f : frames) encoder.add(f.data(), width);
    encoder.finish();
    encoded += static_cast<std::int64_t>(frames.size());
  }
  std::filesystem::remove(file);
  state.SetItemsProcessed(encoded);
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(encoded), benchmark::Counter::kIsRate);
}

BENCHMARK(flight_cycles);
BENCHMARK(flight_frames)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(flight_encode, mp4, panelhost::video::Format::Mp4)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(flight_encode, webm, panelhost::video::Format::Webm)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(flight_encode, gif, panelhost::video::Format::Gif)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
