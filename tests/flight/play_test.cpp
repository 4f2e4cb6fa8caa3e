// Playing flights: exact replay, seeking, and `panelhost play` writing frames
// and videos that FFmpeg's own probe reads back with the expected frame count,
// size and duration.
#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "panelhost/files.h"
#include "panelhost/flight.h"
#include "panelhost/flight_player.h"
#include "panelhost/panel.h"
#include "panelhost/render.h"

namespace panelhost {
namespace {

namespace fs = std::filesystem;

// FNV-1a over the canvas pixels.
std::uint64_t hash_of(const render::Canvas& canvas) {
  cairo_surface_flush(canvas.surface());
  const auto* data = cairo_image_surface_get_data(canvas.surface());
  const int stride = cairo_image_surface_get_stride(canvas.surface());
  std::uint64_t h = 1469598103934665603ull;
  for (int y = 0; y < canvas.height(); ++y) {
    for (int x = 0; x < canvas.width() * 4; ++x) {
      h = (h ^ data[y * stride + x]) * 1099511628211ull;
    }
  }
  return h;
}

// Frames of the take-off, at 6 frames a second and half scale.
std::vector<std::uint64_t> frame_hashes() {
  render::FlightPlayer player(builtin_flight("flight"), render::default_panel());
  render::Canvas canvas(player.panel().width() / 2, player.panel().height() / 2);
  std::vector<std::uint64_t> hashes;
  for (double t = 125; t < 137; t += 1.0 / 6) {
    player.seek(t);
    player.panel().render(canvas, {}, 0.5);
    hashes.push_back(hash_of(canvas));
  }
  return hashes;
}

TEST(Replay, TwoRunsGiveTheSameFrames) {
  const auto first = frame_hashes();
  const auto second = frame_hashes();
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i], second[i]) << "frame " << i;
  // And the frames do move.
  EXPECT_NE(first.front(), first.back());
}

std::vector<std::pair<std::uint32_t, FLOAT64>> watched(Host& host) {
  std::vector<std::pair<std::uint32_t, FLOAT64>> out;
  for (std::uint32_t token : {23u, 617u, 38u, 61u, 74u, 81u, 332u}) {
    out.emplace_back(token, host.var(token));
  }
  return out;
}

TEST(Replay, SeekingBackAndForthGivesTheStateThatPlayingGives) {
  // One host is active at a time: the played run ends before the sought one.
  std::vector<std::pair<std::uint32_t, FLOAT64>> expected;
  std::uint64_t cycles = 0;
  double time = 0;
  std::int32_t display = 0;
  {
    render::FlightPlayer played(builtin_flight("flight"), render::default_panel());
    while (played.time() < 140) played.step();
    expected = watched(played.host());
    cycles = played.cycles();
    time = played.time();
    display = played.host().named("display");
  }
  render::FlightPlayer sought(builtin_flight("flight"), render::default_panel());
  // Over the radio tuning and back.
  sought.seek(200);
  sought.seek(10);
  sought.seek(time);
  EXPECT_EQ(sought.cycles(), cycles);
  EXPECT_EQ(watched(sought.host()), expected);
  EXPECT_EQ(sought.host().named("display"), display);
  sought.seek(-1);
  EXPECT_EQ(sought.cycles(), 0u);
}

TEST(Replay, CyclesRunAtThePanelRateAndEventsArriveOnTheirCycle) {
  const Flight f = parse_flight(
      "time,indicated_airspeed\n0,0\n1,180\n"
      "@0 named:display=1\n@0.5 set:altitude=1000\n",
      "f.csv");
  render::FlightPlayer player(f, render::default_panel());
  player.step();
  EXPECT_EQ(player.time(), 0);
  EXPECT_EQ(player.host().named("display"), 1);  // kept: the load cycle came first
  EXPECT_EQ(player.last_events().size(), 1u);
  player.seek(0.5);  // 0.5 s is between cycles 9 (0.5) and 10
  EXPECT_EQ(player.cycles(), 10u);
  EXPECT_EQ(player.host().var(74), 1000);
  EXPECT_EQ(player.last_events().size(), 1u);
  EXPECT_NEAR(player.host().var(61), 90, 1e-9);
  // A variable the flight no longer moves keeps what a click or key event
  // made of it.
  player.seek(1.5);
  player.host().set_var(61, 5);
  player.seek(2);
  EXPECT_EQ(player.host().var(61), 5);
}

// Runs panelhost; returns the exit status, stdout and stderr.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Outcome run(const std::string& args, const fs::path& dir) {
  const std::string cmd = std::string(PANELHOST_EXE) + " " + args + " >" + (dir / "out").string() +
                          " 2>" + (dir / "err").string();
  Outcome r;
  const int rc = std::system(cmd.c_str());
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.out = slurp(dir / "out");
  r.err = slurp(dir / "err");
  return r;
}

std::string probe(const fs::path& file) {
  const std::string cmd =
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
      "stream=codec_name,width,height,nb_read_frames:format=duration -of "
      "default=noprint_wrappers=1 '" +
      file.string() + "' 2>&1";
  std::string text;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    std::array<char, 256> buf{};
    while (fgets(buf.data(), buf.size(), p) != nullptr) text += buf.data();
    pclose(p);
  }
  return text;
}

class Play : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("panelhost_play_" +
           std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // A small panel of its own, so the sizes below do not follow the default
    // panel's layout.
    std::ofstream(dir / "panel.cfg") << "[Window00]\n"
                                        "size_mm=320,240\n"
                                        "gauge00=compass!TARVELO, 0, 0\n"
                                        "gauge01=stall_warning!TARVELO, 200, 10\n"
                                        "gauge02=pfd!TARVELO, 190, 80, 120, 150\n";
    panel = " --panel " + (dir / "panel.cfg").string() + " ";
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
  std::string panel;
};

TEST_F(Play, WritesNumberedPngFramesToADirectory) {
  const Outcome r = run("play flight" + panel + "--from 128 --to 130 --fps 3 --scale 0.5 --out " +
                            (dir / "frames/").string() + " --trace " + (dir / "t.jsonl").string(),
                        dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // No progress line when not on a terminal (a sanitizer's report may be there).
  EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("frames"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("frames"), std::string::npos);
  std::vector<std::string> names;
  for (const auto& f : fs::directory_iterator(dir / "frames")) names.push_back(f.path().filename());
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 6u);
  EXPECT_EQ(names.front(), "frame_00000.png");
  EXPECT_EQ(names.back(), "frame_00005.png");
  const std::string png = slurp(dir / "frames" / names.front());
  ASSERT_GT(png.size(), 24u);
  auto be32 = [&](std::size_t at) {
    return (static_cast<unsigned char>(png[at]) << 24) |
           (static_cast<unsigned char>(png[at + 1]) << 16) |
           (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
  };
  EXPECT_EQ(be32(16), 160);  // the panel, 320 x 240, at half size
  EXPECT_EQ(be32(20), 120);
  // One trace line per cycle from 128 s to the last frame's 129.67 s.
  const std::string trace = slurp(dir / "t.jsonl");
  const auto lines = std::count(trace.begin(), trace.end(), '\n');
  EXPECT_GE(lines, 30);
  EXPECT_LE(lines, 31);
  EXPECT_NE(trace.find("\"indicated_airspeed\""), std::string::npos);
}

struct Video {
  const char* name;
  const char* codec;
  int fps;
};

void PrintTo(const Video& v, std::ostream* os) { *os << v.name; }

class PlayVideo : public Play, public ::testing::WithParamInterface<Video> {};

TEST_P(PlayVideo, FfprobeReadsTheFramesSizeAndDuration) {
  const Video v = GetParam();
  const fs::path out = dir / v.name;
  const Outcome r = run("play flight" + panel + "--from 130 --to 132 --scale 0.5 --fps " +
                            std::to_string(v.fps) + " --out " + out.string(),
                        dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string p = probe(out);
  EXPECT_NE(p.find(std::string("codec_name=") + v.codec), std::string::npos) << p;
  EXPECT_NE(p.find("width=160"), std::string::npos) << p;
  EXPECT_NE(p.find("height=120"), std::string::npos) << p;
  EXPECT_NE(p.find("nb_read_frames=" + std::to_string(2 * v.fps)), std::string::npos) << p;
  EXPECT_NE(p.find("duration=2.0"), std::string::npos) << p;
}

INSTANTIATE_TEST_SUITE_P(Formats, PlayVideo,
                         ::testing::Values(Video{"clip.mp4", "h264", 10},
                                           Video{"clip.webm", "vp9", 10},
                                           Video{"clip.gif", "gif", 5}),
                         [](const auto& info) { return std::string(info.param.codec); });

// A recording longer than any file read whole plays from its file; a line
// that does not read is named with its line number.
TEST_F(Play, ALongRecordingPlaysAndABadLineInItIsNamed) {
  std::string text = "# A live session recorded by panelhost serve\n";
  for (int k = 0; text.size() <= MAX_INPUT_FILE_BYTES + 4096; ++k) {
    text += "@" + std::to_string(k / 18.0) + " set:altitude=" + std::to_string(k) +
            " set:indicated_airspeed=" + std::to_string(100 + k % 50) + "\n";
  }
  const fs::path good = dir / "long.csv";
  std::ofstream(good, std::ios::binary) << text;
  const Outcome r =
      run("play " + good.string() + panel + "--from 500 --to 500.2 --fps 5 --scale 0.25 --out " +
              (dir / "frames/").string() + " --trace " + (dir / "t.jsonl").string(),
          dir);
  ASSERT_EQ(r.status, 0) << r.err;
  // The first cycle at 500 s carries out the events recorded at it.
  EXPECT_NE(slurp(dir / "t.jsonl").find("\"set:altitude=9000\""), std::string::npos);

  const auto middle = text.find('\n', text.size() / 2) + 1;
  const auto line = std::count(text.begin(), text.begin() + middle, '\n') + 1;
  std::ofstream(dir / "bad.csv", std::ios::binary)
      << text.substr(0, middle) << "@100 set:altitude=1\n"
      << text.substr(middle);
  const Outcome bad = run(
      "play " + (dir / "bad.csv").string() + panel + "--out " + (dir / "frames/").string(), dir);
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err, "panelhost play: " + (dir / "bad.csv").string() + ":" + std::to_string(line) +
                         ": event time 100 is earlier than the event before it\n");
}

TEST_F(Play, BadRequestsFailWithOneLineAndWriteNothing) {
  const std::string out = (dir / "x.mp4").string();
  const std::string cases[] = {
      "play flight --out " + (dir / "x.avi").string(),
      "play no_such_flight --out " + out,
      "play flight --from 20 --to 10 --out " + out,
      "play flight --fps 0 --out " + out,
      "play flight",
      "play flight --out " + (dir / "missing" / "x.mp4").string(),
      // Delays of one hundredth that players show as ten.
      "play flight --fps 60 --out " + (dir / "x.gif").string(),
      // Times no flight reaches (the frame count overflowed).
      "play flight --from 0 --to 1e300 --out " + out,
  };
  for (const std::string& args : cases) {
    const Outcome r = run(args, dir);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_EQ(r.err.find(".tmp"), std::string::npos) << r.err;  // the user's file is named
    EXPECT_EQ(r.out, "") << args;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args << ": " << r.err;
    EXPECT_TRUE(r.err.starts_with("panelhost play: ")) << r.err;
  }
  std::vector<fs::path> left;
  for (const auto& f : fs::directory_iterator(dir)) {
    const auto name = f.path().filename();
    if (name != "out" && name != "err" && name != "panel.cfg") left.push_back(f.path());
  }
  EXPECT_TRUE(left.empty()) << left.front();
}

}  // namespace
}  // namespace panelhost
