// A live session's recording is a flight that replays to the same states,
// cycle for cycle; a recording that cannot be written is an error and leaves
// nothing behind.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "panelhost/error.h"
#include "panelhost/flight.h"
#include "panelhost/flight_player.h"
#include "panelhost/host.h"
#include "panelhost/livedata/recorder.h"
#include "panelhost/panel.h"

namespace {

namespace fs = std::filesystem;
using panelhost::Click;
using panelhost::render::Panel;

constexpr double RATE = 18;

// What the panel shows after a cycle: every element's callback results and
// text, gauge by gauge.
std::string state(const Panel& panel) {
  std::ostringstream out;
  out.precision(17);
  for (std::size_t i = 0; i < panel.size(); ++i) {
    out << panel.entry(i).module << ":";
    for (const auto& e : panel.gauge(i).elements()) {
      for (int v = 0; v < e.value_count; ++v) out << " " << e.values[v];
      if (e.kind == panelhost::ElementKind::String) out << " '" << e.text.data() << "'";
      out << " " << std::hex << e.header->image_flags << std::dec;
    }
    out << "\n";
  }
  return out.str();
}

struct Input {
  int cycle;
  enum { Set, Named, ClickAt } kind;
  std::uint32_t token = 0;
  double value = 0;
  const char* name = "";
  int x = 0;
  int y = 0;
  Click click = Click::Left;
};

fs::path temp_path(const std::string& name) {
  return fs::temp_directory_path() / ("livedata_" + std::to_string(::getpid()) + "_" + name);
}

TEST(Recording, ReplaysToTheSameStatesCycleForCycle) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Input> inputs = {
      {0, Input::Named, 0, 1, "display"},
      {0, Input::Set, 61, 250},
      {0, Input::Set, 74, 10000},
      {2, Input::ClickAt, 0, 0, "", 155, 5},    // radio_1 screen on
      {3, Input::ClickAt, 0, 0, "", 5, 30},     // COM line
      {5, Input::ClickAt, 0, 0, "", 140, 115},  // COM tuning: a key event the host carries out
      {5, Input::Set, 74, 10020},
      {8, Input::Set, 81, 0.1 + 0.2},  // no short decimal for it
      {8, Input::Set, 65, -1e-7},
      {9, Input::ClickAt, 0, 0, "", 140, 115, Click::LeftHeld},
      {12, Input::Set, 74, nan},
      {14, Input::Set, 74, 12000.5},
      {20, Input::Set, 0xFFFF0000u, 3},  // outside the dictionary
      {30, Input::Named, 0, 0, "display"},
  };
  const int cycles = 36;
  const fs::path file = temp_path("session.csv");
  std::vector<std::string> live;
  std::size_t key_events = 0;
  {
    // The panel thread of `serve`: inputs between cycles at the cycle's due
    // time on a nanosecond clock, key events after the cycle.
    panelhost::Host host;
    Panel panel(host, panelhost::render::default_panel());
    std::size_t radio = 0;
    for (std::size_t i = 0; i < panel.size(); ++i) {
      if (panel.entry(i).module == "radio_1") radio = i;
    }
    panel.cycle();  // the panel's load cycle, as the player and the simulator run it
    panelhost::livedata::Recorder recorder(file, RATE);
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(1 / RATE));
    for (int k = 0; k < cycles; ++k) {
      const double t = std::chrono::duration<double>(period * k).count();
      for (const Input& in : inputs) {
        if (in.cycle != k) continue;
        switch (in.kind) {
          case Input::Set:
            host.set_var(in.token, in.value);
            recorder.variable(t, in.token, in.value);
            break;
          case Input::Named:
            host.set_named(in.name, static_cast<std::int32_t>(in.value));
            recorder.named(t, in.name, static_cast<std::int32_t>(in.value));
            break;
          case Input::ClickAt:
            panel.gauge(radio).click(in.x, in.y, in.click);
            recorder.click(t, "radio_1", in.x, in.y, in.click);
            break;
        }
      }
      panel.cycle();
      for (const auto& e : host.key_events()) {
        recorder.key_event(t, e.id, e.arg, true);
        ++key_events;
      }
      host.clear_logs();
      live.push_back(state(panel));
    }
    recorder.finish();
  }
  ASSERT_GE(key_events, 2u) << "the clicks should have tuned the radio";

  std::ifstream in(file);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The same file streamed, as a long one is: its events read as they come due.
  auto streamed = panelhost::load_flight(file.string(), 0);
  ASSERT_TRUE(streamed.streamed);
  fs::remove(file);
  auto flight = panelhost::parse_flight(text, "session.csv");
  // Key events a gauge sent are comments: the replayed click sends them.
  for (const auto& e : flight.events) {
    EXPECT_NE(e.kind, panelhost::FlightEvent::Kind::Key) << e.text;
  }
  EXPECT_NE(text.find("# @"), std::string::npos) << text;

  {
    panelhost::render::FlightPlayer player(std::move(flight), panelhost::render::default_panel(),
                                           {RATE, 0});
    for (int k = 0; k < cycles; ++k) {
      player.step();
      ASSERT_EQ(state(player.panel()), live[k]) << "cycle " << k << "\n" << text;
    }
  }

  // Streamed, played and sought back and forth: every state as live.
  panelhost::render::FlightPlayer from_file(std::move(streamed), panelhost::render::default_panel(),
                                            {RATE, 0});
  for (int k = 0; k < cycles; ++k) {
    from_file.step();
    ASSERT_EQ(state(from_file.panel()), live[k]) << "streamed, cycle " << k;
  }
  for (const int k : {6, 30, 2, 14, 14, 35, 0}) {
    from_file.seek(k / RATE);
    ASSERT_EQ(from_file.cycles(), static_cast<std::uint64_t>(k + 1));
    EXPECT_EQ(state(from_file.panel()), live[k]) << "streamed, sought to cycle " << k;
  }
}

TEST(Recording, AFailedWriteIsAnErrorAndLeavesNoFile) {
  // A folder that does not exist: refused when the session starts.
  EXPECT_THROW(panelhost::livedata::Recorder(temp_path("missing") / "x.csv", RATE),
               panelhost::HostError);

  // A session that ends without finishing (a crash of the caller) leaves nothing.
  const fs::path unfinished = temp_path("unfinished.csv");
  {
    panelhost::livedata::Recorder recorder(unfinished, RATE);
    recorder.variable(0, 74, 1000);
  }
  EXPECT_FALSE(fs::exists(unfinished));
  for (const auto& entry : fs::directory_iterator(fs::temp_directory_path())) {
    EXPECT_EQ(entry.path().filename().string().find(unfinished.filename().string()),
              std::string::npos)
        << entry.path();
  }

  // A full disk: the session goes on, the end reports it.
  if (fs::exists("/dev/full")) {
    panelhost::livedata::Recorder recorder("/dev/full", RATE);
    for (int i = 0; i < 2000; ++i) recorder.variable(i, 74, i);
    EXPECT_NE(recorder.error().find("/dev/full"), std::string::npos) << recorder.error();
    EXPECT_THROW(recorder.finish(), panelhost::HostError);
  }
}

// The disk fills (a file size limit stands in for it): recording stops at
// once, and what was written before is kept, whole lines only, as a flight.
TEST(Recording, AFullDiskStopsTheRecordingAtOnceAndKeepsWhatWasWritten) {
  const fs::path file = temp_path("full.csv");
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  auto* const old_handler = std::signal(SIGXFSZ, SIG_IGN);  // a write fails instead
  rlimit small = before;
  small.rlim_cur = 10000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  int written = 0;
  {
    panelhost::livedata::Recorder recorder(file, RATE);
    for (; written < 5000 && !recorder.failed(); ++written) {
      recorder.variable(written * 0.5, 74, 1000 + written);
    }
    ::setrlimit(RLIMIT_FSIZE, &before);
    EXPECT_TRUE(recorder.failed());
    EXPECT_NE(recorder.error().find("kept"), std::string::npos) << recorder.error();
    EXPECT_THROW(recorder.finish(), panelhost::HostError);
  }
  std::signal(SIGXFSZ, old_handler);
  ASSERT_LT(written, 5000);
  ASSERT_TRUE(fs::exists(file));
  std::ifstream in(file);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_GT(text.size(), 5000u);
  EXPECT_LE(text.size(), 10000u);
  EXPECT_EQ(text.back(), '\n');
  const auto flight = panelhost::parse_flight(text, "full.csv");
  EXPECT_GT(flight.events.size(), 100u);
  fs::remove(file);
}

TEST(Recording, NamesThatAreNotPlainWordsAreLeftOut) {
  const fs::path file = temp_path("names.csv");
  panelhost::livedata::Recorder recorder(file, RATE);
  recorder.named(0, "display", 1);
  recorder.named(0, "two words", 1);
  recorder.named(0, "a#comment", 1);
  recorder.click(0, "radio_1 click:0,0", 1, 1, Click::Left);
  recorder.finish();
  EXPECT_EQ(recorder.written(), 1u);
  EXPECT_EQ(recorder.skipped(), 3u);
  std::ifstream in(file);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  fs::remove(file);
  auto flight = panelhost::parse_flight(text, "names.csv");
  ASSERT_EQ(flight.events.size(), 1u);
  EXPECT_EQ(flight.events[0].text, "named:display=1");
}

}  // namespace
