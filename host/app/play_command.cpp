// panelhost play: runs a flight on a panel and writes what the panel shows as
// a video (MP4, WebM, GIF) or as numbered PNG frames in a directory.
#include <cairo.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "options.h"
#include "panelhost/dictionary.h"
#include "panelhost/error.h"
#include "panelhost/flight.h"
#include "panelhost/flight_player.h"
#include "panelhost/output.h"
#include "panelhost/panel.h"
#include "panelhost/quote.h"
#include "panelhost/render.h"
#include "panelhost/start_state.h"
#if defined(PANELHOST_HAVE_VIDEO)
#include "panelhost/video.h"
#endif

namespace {

namespace fs = std::filesystem;
using panelhost::HostError;
using panelhost::render::Canvas;
using panelhost::render::FlightPlayer;

// Plays a flight through a panel and turns it into a video or numbered PNG frames, with an
// optional JSON trace. Options arrive as text, are checked and converted by parse, and go to
// run_play, which validates the format and the time range before it creates output. One player
// then carries the state: the frame loop steps it up to a frame's time, the trace reads what the
// latest step did, and the canvas is drawn and handed to the encoder or saved. Results grow under
// temporary names and are committed after the last frame, so a failure during playback leaves no
// half-written video or directory in place.
struct PlayOptions {
  std::string flight;  // built-in name or file
  std::optional<std::string> panel;
  std::string out;
  int fps = 18;
  // Panel cycles a second. This is separate from fps: the rate sets how often the gauges run, fps
  // how often a picture is taken of them.
  double rate = panelhost::render::PANEL_RATE;
  double scale = 1.0;
  bool night = false;
  // Unset means time 0 here and the flight's duration for `to`; run_play fills both in, because
  // the duration is known once the flight is loaded.
  std::optional<double> from;
  std::optional<double> to;
  std::optional<std::string> trace;
  panelhost::StartState start = panelhost::StartState::Zero;
};

// strtod stops at the first character it cannot use, so the end pointer must reach the end of the
// text: "12x" stops at the x and is refused. The empty text needs its own test, as start and end
// coincide there. strtod also accepts "nan" and "inf" and turns "1e999" into infinity; isfinite
// refuses all three, so callers can compare the result without a NaN case.
double parse_number(std::string_view option, std::string_view text) {
  const std::string s(text);
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (s.empty() || end != s.c_str() + s.size() || !std::isfinite(v)) {
    throw HostError("bad " + std::string(option) + " " + panelhost::quote(s) +
                    ": expected a number");
  }
  return v;
}

// The command line as given; parse() checks it.
struct PlayArgs {
  // Values stay text so that an error can quote what was typed. An empty string stands for "not
  // given" and leaves the default of PlayOptions in force.
  std::string flight;
  std::string out;
  std::string panel;
  std::string fps;
  std::string rate;
  std::string scale;
  std::string from;
  std::string to;
  std::string trace;
  std::string start;
  bool night = false;
};

// Turns text into typed options and throws HostError at the first bad one. Limits that depend on
// the flight or the output format are left to run_play. A returned `out` is not empty, which
// run_play needs before it looks at the last character.
PlayOptions parse(const PlayArgs& a) {
  PlayOptions o;
  if (a.flight.empty()) {
    throw HostError(
        "no flight given (usage: panelhost play FLIGHT|flight|abnormal --out "
        "FILE.mp4|FILE.webm|FILE.gif|DIR/ [--panel FILE] [--fps N] [--scale N] [--night] "
        "[--from T] [--to T] [--trace FILE.jsonl])");
  }
  o.flight = a.flight;
  if (a.out.empty()) throw HostError("--out FILE.mp4|FILE.webm|FILE.gif|DIR/ is required");
  o.out = a.out;
  if (!a.panel.empty()) o.panel = a.panel;
  if (!a.fps.empty()) {
    const double v = parse_number("--fps", a.fps);
    // The range is tested while the value is still a double, so the cast below cannot overflow.
    // "30.0" and "1e2" pass as 30 and 100; 24.5 differs from its floor and is refused.
    if (v < 1 || v > 120 || v != std::floor(v)) {
      throw HostError("bad --fps " + panelhost::quote(a.fps) +
                      ": expected a whole number from 1 to 120");
    }
    o.fps = static_cast<int>(v);
  }
  if (!a.rate.empty()) {
    o.rate = parse_number("--rate", a.rate);
    if (!(o.rate >= 1 && o.rate <= 1000)) {
      throw HostError("bad --rate " + panelhost::quote(a.rate) +
                      ": expected panel cycles a second, 1 to 1000");
    }
  }
  if (!a.scale.empty()) {
    o.scale = parse_number("--scale", a.scale);
    if (!(o.scale > 0) || o.scale > 8) {
      throw HostError("bad --scale " + panelhost::quote(a.scale) +
                      ": expected above 0 and at most 8");
    }
  }
  if (!a.start.empty()) o.start = panelhost::app::start_state_of(a.start);
  if (!a.from.empty()) o.from = parse_number("--from", a.from);
  if (!a.to.empty()) o.to = parse_number("--to", a.to);
  if (!a.trace.empty()) o.trace = a.trace;
  o.night = a.night;
  return o;
}

// A progress line on a terminal; nothing otherwise.
class Progress {
 public:
  // Whether stderr is a terminal is decided once, here; with stderr redirected to a file, update
  // and done print nothing.
  explicit Progress(std::int64_t total)
      : total_(total), on_(isatty(fileno(stderr)) != 0), start_(Clock::now()) {}
  void update(std::int64_t done) {
    if (!on_) return;
    const auto now = Clock::now();
    // Redraws at most ten times a second, but the last frame gets through whatever the time, so
    // the bar ends full.
    if (done < total_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    // Assumes the remaining frames take as long as those done: 25 of 100 frames in 10 s gives 10 *
    // 75 / 25 = 30 s left. With nothing done there is no pace to go by, and 0 is shown.
    const double left = done > 0 ? elapsed * static_cast<double>(total_ - done) / done : 0;
    constexpr int kWidth = 30;
    // Integer arithmetic rounds down: 50 of 100 frames fill 15 of the 30 places. The max avoids a
    // division by zero when the total is 0.
    const int filled = static_cast<int>(kWidth * done / std::max<std::int64_t>(total_, 1));
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.resize(kWidth, '.');
    // The carriage return puts the next bar over this one. No newline follows until done(), so
    // other output to stderr would land on the same line.
    std::fprintf(stderr, "\r[%s] %lld/%lld frames  %s elapsed  %s left ", bar.c_str(),
                 static_cast<long long>(done), static_cast<long long>(total_),
                 clock(elapsed).c_str(), clock(left).c_str());
    std::fflush(stderr);
  }
  void done() {
    if (on_) std::fputs("\n", stderr);
  }

 private:
  using Clock = std::chrono::steady_clock;
  // Rounds to whole seconds before splitting, so 89.6 becomes 90 and prints as 1:30 and not as
  // 1:29 or 0:90. Minutes are not carried into hours: 3725 s prints as 62:05.
  static std::string clock(double seconds) {
    const auto s = static_cast<long long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
    return text;
  }
  std::int64_t total_;
  bool on_;
  Clock::time_point start_;
  Clock::time_point last_{};
};

// JSON has no literal for NaN or infinity, and the library would write null for them. Strings keep
// the three cases apart in the trace.
nlohmann::json number(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  return v;
}

// One JSON line per panel cycle: the variables the flight wrote, the events
// it carried out, the key events the gauges sent and the elements whose values,
// text or visibility changed.
class Trace {
 public:
  explicit Trace(FlightPlayer& player) : player_(player) {}

  void reset() {
    previous_.clear();
    key_events_seen_ = 0;
  }

  // Describes the player's latest cycle, so it belongs right after step(). It also moves the
  // trace's memory forward: a second call for the same cycle would find no changed elements and no
  // new key events.
  std::string line() {
    using nlohmann::json;
    auto& panel = player_.panel();
    auto& host = player_.host();
    json j;
    // The step being described is already counted, so the first cycle is number 0.
    j["cycle"] = player_.cycles() - 1;
    j["time"] = player_.time();
    json vars = json::object();
    for (const auto& [token, value] : player_.last_writes()) {
      std::string name(panelhost::dictionary::variable_name(token));
      // A token without a name is keyed by its number. Under an empty key, several such variables
      // would overwrite one another.
      if (name.empty()) name = std::to_string(token);
      vars[name] = number(value);
    }
    j["vars"] = vars;
    json events = json::array();
    for (const auto& e : player_.last_events()) events.push_back(e.text);
    j["events"] = events;
    json keys = json::array();
    const auto& log = host.key_events();
    // The log is read from where the last line stopped. A log shorter than that position must have
    // been started again, so reading begins at its first entry.
    if (log.size() < key_events_seen_) key_events_seen_ = 0;
    for (std::size_t i = key_events_seen_; i < log.size(); ++i) {
      keys.push_back({{"id", panelhost::dictionary::hex(log[i].id)},
                      {"name", panelhost::dictionary::key_event_name(log[i].id)},
                      {"arg", log[i].arg}});
    }
    key_events_seen_ = log.size();
    j["key_events"] = keys;
    json changed = json::array();
    previous_.resize(panel.size());
    for (std::size_t g = 0; g < panel.size(); ++g) {
      const auto& elements = panel.gauge(g).elements();
      auto& before = previous_[g];
      // A gauge without snapshots has not been traced yet, and all its elements are written, which
      // gives a reader of the trace a full starting state. Later lines hold just the differences.
      // This has to be read before the resize below, which fills the list.
      const bool first = before.empty();
      before.resize(elements.size());
      for (std::size_t i = 0; i < elements.size(); ++i) {
        const auto& e = elements[i];
        Snapshot now;
        now.values = e.values;
        now.count = e.value_count;
        // Text is kept for string elements alone; for the other kinds it stays empty and plays no
        // part in the comparison.
        now.text = e.kind == panelhost::ElementKind::String ? std::string(e.text.data()) : "";
        now.hidden = (e.header->image_flags & 0x40000000u) != 0;
        if (!first && now == before[i]) continue;
        json el;
        el["gauge"] = panel.entry(g).module;
        el["element"] = i;
        if (e.header->name != nullptr) el["name"] = e.header->name;
        json values = json::array();
        for (int k = 0; k < e.value_count; ++k) values.push_back(number(e.values[k]));
        el["values"] = values;
        if (e.kind == panelhost::ElementKind::String) el["text"] = now.text;
        el["hidden"] = now.hidden;
        changed.push_back(std::move(el));
        // Stored after the JSON has been built, because the move empties now.text.
        before[i] = std::move(now);
      }
    }
    j["elements"] = changed;
    // An indent of -1 keeps the object on one line, as one record per line requires. Gauge text
    // need not be valid UTF-8, on which dump would throw by default; the replace handler puts a
    // substitute character in its place.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }

 private:
  struct Snapshot {
    std::array<double, 3> values{};
    // Starts at -1 so that the blank snapshot of an element added later does not match a real
    // element with zero values.
    int count = -1;
    std::string text;
    bool hidden = false;
    bool operator==(const Snapshot& o) const {
      // Compares the bytes of the doubles, not their values. A NaN equals itself this way, so an
      // element stuck at NaN is not reported on each cycle; 0.0 and -0.0 count as different.
      return std::memcmp(values.data(), o.values.data(), sizeof values) == 0 && count == o.count &&
             text == o.text && hidden == o.hidden;
    }
  };
  FlightPlayer& player_;
  std::vector<std::vector<Snapshot>> previous_;
  std::size_t key_events_seen_ = 0;
};

// Cairo may hold back drawing, so the surface is flushed before its memory is read. Its stride is
// in bytes and a pixel takes 4, hence the division; rows can be longer than the picture is wide,
// so callers must step by the stride. The pointer belongs to the canvas, and further drawing
// changes what it shows.
const std::uint32_t* pixels_of(const Canvas& canvas, std::size_t& stride_pixels) {
  cairo_surface_flush(canvas.surface());
  stride_pixels = static_cast<std::size_t>(cairo_image_surface_get_stride(canvas.surface())) / 4;
  return reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(canvas.surface()));
}

// Files written under a temporary name and moved into place at the end;
// removed when the command fails.
struct Pending {
  std::vector<std::pair<fs::path, fs::path>> moves;  // temporary, final
  // Runs during stack unwinding too, so failures go into an error code and are dropped: a
  // destructor that throws there would end the program.
  ~Pending() {
    for (const auto& [tmp, final_path] : moves) {
      std::error_code ec;
      fs::remove_all(tmp, ec);
    }
  }
  // The list is cleared at the very end. If a move throws, the entries are still there and the
  // destructor removes what is left under the temporary names.
  void commit() {
    for (const auto& [tmp, final_path] : moves) {
      std::error_code ec;
      if (fs::is_directory(tmp)) {
        // An existing directory is no error here, and the frames are then moved into it one by
        // one; renaming the directory itself would fail on a target that holds files.
        fs::create_directories(final_path, ec);
        if (ec) throw HostError("cannot create " + final_path.string() + ": " + ec.message());
        for (const auto& f : fs::directory_iterator(tmp)) {
          fs::rename(f.path(), final_path / f.path().filename(), ec);
          if (ec) throw HostError("cannot write " + final_path.string() + ": " + ec.message());
        }
        fs::remove(tmp, ec);
      } else {
        fs::rename(tmp, final_path, ec);
        if (ec) throw HostError("cannot write " + final_path.string() + ": " + ec.message());
      }
    }
    moves.clear();
  }
};

// Loads the flight and the panel and checks the request first, then prepares the outputs, runs the
// frame loop and commits. The order matters: a bad option should stop the command before any
// output is created.
void run_play(const PlayOptions& o) {
  auto flight = panelhost::load_flight(o.flight);
  const auto config =
      o.panel ? panelhost::render::read_panel(*o.panel) : panelhost::render::default_panel();

  // What to write.
  const bool to_directory = o.out.back() == '/' || fs::is_directory(o.out);
#if defined(PANELHOST_HAVE_VIDEO)
  std::optional<panelhost::video::Format> format;
  if (!to_directory) {
    format = panelhost::video::format_of(o.out);
    if (!format) {
      throw HostError(
          "--out " + panelhost::quote(o.out) +
          ": expected a name ending in .mp4, .webm or .gif, or a directory ending in /");
    }
    if (*format == panelhost::video::Format::Gif &&
        o.fps > panelhost::video::Encoder::MAX_GIF_FPS) {
      throw HostError("--fps " + std::to_string(o.fps) + " for " + panelhost::quote(o.out) +
                      ": a GIF shows at most " +
                      std::to_string(panelhost::video::Encoder::MAX_GIF_FPS) +
                      " frames a second (players show faster ones slowly); use .mp4 or .webm");
    }
  }
#else
  if (!to_directory) {
    throw HostError("--out " + panelhost::quote(o.out) +
                    ": this panelhost was built without FFmpeg; give a directory ending in /");
  }
#endif

  const double from = o.from.value_or(0.0);
  // Must be read before the flight is moved into the player further down.
  const double to = o.to.value_or(flight.duration());
  if (from < 0) throw HostError("--from must be 0 or later");
  if (from > panelhost::MAX_FLIGHT_TIME || to > panelhost::MAX_FLIGHT_TIME) {
    throw HostError("--from and --to are at most " +
                    std::to_string(static_cast<int>(panelhost::MAX_FLIGHT_TIME)) +
                    " s, the latest time a flight may have");
  }
  if (!(to > from)) {
    throw HostError("nothing to play: --to (" + std::to_string(to) + " s) is not after --from (" +
                    std::to_string(from) + " s)");
  }
  // A range that does not fill its last frame still gets one, hence the ceil. The small amount
  // taken off keeps rounding noise from adding a frame: 10 to 12 s at 18 fps is 36 frames, even if
  // the product comes out a hair above 36.
  const double wanted = std::ceil((to - from) * o.fps - 1e-9);
  // Tested before the cast to an integer. A whole day at 120 fps would be 10,368,000 frames and is
  // refused.
  if (wanted > 10'000'000) {
    throw HostError("too many frames: " + std::to_string(static_cast<long long>(wanted)) +
                    " asked for, at most 10000000");
  }
  const auto frames = static_cast<std::int64_t>(wanted);

  FlightPlayer::Options player_options;
  player_options.rate = o.rate;
  player_options.start = o.start;
  FlightPlayer player(std::move(flight), config, player_options);
  panelhost::render::DrawOptions draw;
  draw.night = o.night;
  Canvas canvas(static_cast<int>(std::lround(player.panel().width() * o.scale)),
                static_cast<int>(std::lround(player.panel().height() * o.scale)));
  // Computed from the frame's index, not by adding 1/fps each time, so rounding errors do not pile
  // up over a long clip.
  auto frame_time = [&](std::int64_t i) { return from + static_cast<double>(i) / o.fps; };

  Pending pending;
  fs::path out_path(o.out);
  // Without the slash removed, the suffix below would name an entry inside the directory:
  // "frames/" has to give "frames.partial", not "frames/.partial".
  if (to_directory && o.out.back() == '/') out_path = fs::path(o.out.substr(0, o.out.size() - 1));
  fs::path work = out_path;
  work += ".partial";
  if (to_directory) {
    std::error_code ec;
    // Clears what an interrupted run may have left, since commit moves whatever the work directory
    // holds.
    fs::remove_all(work, ec);
    fs::create_directories(work, ec);
    if (ec) throw HostError("cannot create " + work.string() + ": " + ec.message());
    pending.moves.emplace_back(work, out_path);
  }

  std::optional<panelhost::OutputFile> trace_file;
  if (o.trace) trace_file.emplace(fs::path(*o.trace));
  Trace trace(player);

#if defined(PANELHOST_HAVE_VIDEO)
  std::unique_ptr<panelhost::video::Encoder> encoder;
  std::optional<panelhost::OutputFile> video_file;
  if (format) {
    video_file.emplace(out_path);
    // The encoder opens the temporary path itself, so this stream is closed and the object serves
    // for the name and the final commit.
    video_file->close_stream();
    panelhost::video::Encoder::Options eo;
    eo.fps = o.fps;
    eo.shown_name = out_path;
    if (*format == panelhost::video::Format::Gif) {
      // One palette for the clip, from frames spread over it.
      panelhost::video::PaletteBuilder palette;
      const std::int64_t samples = std::min<std::int64_t>(frames, 24);
      for (std::int64_t s = 0; s < samples; ++s) {
        // Spreads the samples from the first frame to the last: with 36 frames and 24 samples, s =
        // 1 gives 35 / 23 = 1 and s = 23 gives 35. A single sample would divide by zero and takes
        // frame 0.
        player.seek(frame_time(samples == 1 ? 0 : s * (frames - 1) / (samples - 1)));
        player.panel().render(canvas, draw, o.scale);
        std::size_t stride = 0;
        const auto* px = pixels_of(canvas, stride);
        palette.add(px, canvas.width(), canvas.height(), stride);
      }
      eo.palette = palette.build();
      // Sampling has moved the player along the flight; the frame loop below has to begin at the
      // flight's start again.
      player.restart();
    }
    encoder = std::make_unique<panelhost::video::Encoder>(video_file->temporary_path(), *format,
                                                          canvas.width(), canvas.height(), eo);
  }
#endif

  Progress progress(frames);
  for (std::int64_t i = 0; i < frames; ++i) {
    const double t = frame_time(i);
    // Every cycle up to the frame's time; the frame shows the last of them.
    while (player.cycles() == 0 || player.next_time() <= t) {
      player.step();
      // Cycles before --from still run, because the gauges' state depends on them, but they are
      // not traced. Half a cycle of slack keeps the one that falls on --from despite rounding: at
      // a rate of 20 and --from 10 the limit is 9.975 s.
      if (trace_file && player.time() >= from - 0.5 / player.rate()) {
        trace_file->write(trace.line() + "\n");
      }
    }
    player.panel().render(canvas, draw, o.scale);
#if defined(PANELHOST_HAVE_VIDEO)
    if (encoder) {
      std::size_t stride = 0;
      const auto* px = pixels_of(canvas, stride);
      encoder->add(px, stride);
    }
#endif
    if (to_directory) {
      char name[32];
      // Numbers count from 0 whatever --from is. Five digits are the minimum width; frame 100000
      // simply gets six.
      std::snprintf(name, sizeof name, "frame_%05lld.png", static_cast<long long>(i));
      canvas.write_png(work / name);
    }
    progress.update(i + 1);
  }
  progress.done();
#if defined(PANELHOST_HAVE_VIDEO)
  if (encoder) {
    // The encoder must complete the file before commit puts it under its final name.
    encoder->finish();
    video_file->commit();
  }
#endif
  if (trace_file) trace_file->commit();
  pending.commit();
  std::printf("%s\n", fs::absolute(out_path).string().c_str());
}

}  // namespace

void add_play_command(CLI::App& app) {
  // Shared because the option bindings and the callback use it after this function has returned;
  // the callback's copy keeps it alive.
  auto args = std::make_shared<PlayArgs>();
  CLI::App* cmd =
      app.add_subcommand("play", "Play a flight through the panel into a video or frames");
  cmd->add_option("FLIGHT", args->flight, "A flight file, or a built-in flight: flight, abnormal")
      ->required();
  cmd->add_option("--out", args->out, "FILE.mp4, FILE.webm, FILE.gif, or DIR/ for PNG frames")
      ->required();
  cmd->add_option("--panel", args->panel, "A panel.cfg (the built-in default panel otherwise)");
  cmd->add_option("--fps", args->fps, "Frames per second of the video");
  cmd->add_option("--rate", args->rate, "The panel rate the flight was recorded at");
  cmd->add_option("--scale", args->scale, "Pixels per panel pixel");
  cmd->add_option("--from", args->from, "Start at this time, seconds");
  cmd->add_option("--to", args->to, "End at this time, seconds");
  cmd->add_option("--start", args->start,
                  "The state the panel starts in before the flight: zero (the default), quiet or "
                  "cold (see panelhost render --help)")
      ->type_name("STATE");
  cmd->add_option("--trace", args->trace, "Also write one JSON line per frame to this file");
  cmd->add_flag("--night", args->night, "Night lighting");
  panelhost::app::set_footer(
      cmd, "panelhost play FLIGHT|flight|abnormal --out FILE.mp4|FILE.webm|FILE.gif|DIR/ [OPTIONS]",
      "A flight file of any length plays: a long one (a recording) is read as it plays.\n"
      "Limits: times of at most a day, lines of at most 64 KiB, 100,000 events within one\n"
      "second, 4 MiB of tables (docs/scenarios.md).\n"
      "\n"
      "Examples:\n"
      "  panelhost play flight --out flight.mp4\n"
      "  panelhost play abnormal --out frames/ --from 10 --to 12\n");
  // Conversion waits for the callback, when the whole command line has been read into args.
  cmd->callback(panelhost::app::command_callback("play", [args] { run_play(parse(*args)); }));
}
