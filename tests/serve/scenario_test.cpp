// A flight played by the live panel's thread: the inputs each cycle gets, and
// the states play, restart and seeks reach, against `panelhost play`'s player.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>

#include "panelhost/dictionary.h"
#include "panelhost/flight.h"
#include "panelhost/flight_player.h"
#include "panelhost/panel.h"
#include "panelhost/render.h"
#include "panelhost/serve/flight_scenario.h"
#include "panelhost/serve/panel_loop.h"

namespace {

using namespace panelhost::serve;

TEST(FlightScenario, EachCycleGetsTheMovedVariablesThenTheEventsInFileOrder) {
  const auto flight = panelhost::parse_flight(
      "time,altitude,gear_position:step\n"
      "0,1000,0\n"
      "10,2000,0\n"
      "@1 named:display=1 click:radio_1:158,8 set:altitude=5 click:40,50 key:com1_swap\n",
      "test.csv");
  auto player = flight_scenario(flight);
  EXPECT_EQ(player->duration(), 10);
  std::vector<InputBatch> out;
  player->advance(-1, 0, out);  // the first cycle: every variable
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].variables.size(), 2u);
  out.clear();
  player->advance(0, 0.5, out);  // the gear holds: only the altitude moved
  ASSERT_EQ(out.size(), 1u);
  ASSERT_EQ(out[0].variables.size(), 1u);
  EXPECT_DOUBLE_EQ(out[0].variables[0].value, 1050);
  out.clear();
  player->advance(0.5, 1, out);
  // The `set:` after a click starts a second batch, so it lands after that click.
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].variables.size(), 1u);
  ASSERT_EQ(out[0].named.size(), 1u);
  EXPECT_EQ(out[0].named[0].name, "display");
  ASSERT_EQ(out[0].clicks.size(), 1u);
  EXPECT_EQ(out[0].clicks[0].gauge, "radio_1");
  EXPECT_EQ(out[0].clicks[0].gauge_x, 158);
  ASSERT_EQ(out[1].variables.size(), 1u);
  EXPECT_EQ(out[1].variables[0].value, 5);
  ASSERT_EQ(out[1].keys.size(), 1u);
  EXPECT_EQ(out[1].keys[0].id, panelhost::dictionary::resolve_key_event("com1_swap"));
  ASSERT_EQ(out[1].clicks.size(), 1u);  // a click at a panel pixel
  EXPECT_EQ(out[1].clicks[0].gauge, "");
  EXPECT_EQ(out[1].clicks[0].x, 40);
  out.clear();
  player->advance(1, 1.5, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE(out[0].named.empty() && out[0].clicks.empty() && out[0].keys.empty());
}

// A streamed flight whose file is overwritten in place while it plays: the
// panel thread plays on without its events, and the error is logged once.
TEST(FlightScenario, AStreamedFileChangedWhilePlayingEndsItsEventsWithOneLogLine) {
  const auto file = std::filesystem::temp_directory_path() /
                    ("scenario_" + std::to_string(::getpid()) + "_changed.csv");
  std::string text = "time,altitude\n0,1000\n100,2000\n";
  for (int k = 0; k < 5000; ++k) text += "@" + std::to_string(k) + ".5 named:display=1\n";
  std::ofstream(file, std::ios::binary) << text;
  std::vector<std::string> logged;
  auto player = flight_scenario(panelhost::load_flight(file.string(), 0),
                                [&](const std::string& line) { logged.push_back(line); });
  std::vector<InputBatch> out;
  player->advance(-1, 1, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].named.size(), 1u);
  // The same file, other bytes beyond what the player has read.
  std::ofstream(file, std::ios::binary | std::ios::in | std::ios::out).seekp(100000) << "\n@x\n";
  std::size_t played = 1;
  for (double t = 1; t < 5100; t += 1) {
    out.clear();
    player->advance(t, t + 1, out);
    for (const auto& b : out) {
      played += b.named.size();
      if (!logged.empty()) {
        EXPECT_TRUE(b.named.empty()) << t;
      }
    }
  }
  // Every event before the changed place.
  EXPECT_GT(played, 3000u);
  EXPECT_LT(played, 5000u);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("(the file changed after it was read)"), std::string::npos) << logged[0];
  EXPECT_TRUE(logged[0].starts_with(file.string() + ":")) << logged[0];
  std::filesystem::remove(file);
}

// The variables and named variables of the built-in flight at time t, as
// `panelhost play` reaches them.
struct State {
  std::vector<double> values;
  std::map<std::string, std::int32_t> named;
  std::vector<std::uint32_t> picture;  // 0xRRGGBB, rows of the panel at scale 1
};

State played(const std::vector<VariableInfo>& vars, double rate, double t) {
  panelhost::render::FlightPlayer::Options o;
  o.rate = rate;
  panelhost::render::FlightPlayer player(panelhost::builtin_flight("flight"),
                                         panelhost::render::default_panel(), o);
  player.seek(t);
  State s;
  for (const auto& v : vars) s.values.push_back(player.host().var(v.token));
  for (const auto& [name, value] : player.host().named_variables()) s.named[name] = *value;
  panelhost::render::Canvas canvas(player.panel().width(), player.panel().height());
  player.panel().render(canvas, {}, 1.0);
  for (int y = 0; y < canvas.height(); ++y) {
    for (int x = 0; x < canvas.width(); ++x) s.picture.push_back(canvas.rgb(x, y));
  }
  return s;
}

class LiveScenario : public ::testing::Test {
 protected:
  static constexpr double kRate = 60;

  void start(bool play, std::chrono::milliseconds seek_slice = LoopOptions{}.seek_slice) {
    LoopOptions o;
    o.seek_slice = seek_slice;
    o.panel = panelhost::render::default_panel();
    o.rate = kRate;
    o.scenario = flight_scenario(panelhost::builtin_flight("flight"));
    o.scenario_name = "flight";
    o.play = play;
    loop_ = std::make_unique<PanelLoop>(std::move(o));
    loop_->start([this] { cycled_.notify_all(); });
  }
  void TearDown() override { loop_.reset(); }

  // Waits (up to a minute) for a published snapshot that satisfies `ok`.
  std::shared_ptr<const Snapshot> wait(const std::function<bool(const Snapshot&)>& ok) {
    // A guard against a hang, not a measure: the sanitizer build replays a
    // whole flight's cycles for a seek to its end, beside other tests.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    std::unique_lock lock(mutex_);
    auto snap = loop_->snapshot();
    while (!ok(*snap) && std::chrono::steady_clock::now() < deadline) {
      // A frame wakes this; a cycle without new pixels is seen a little later.
      cycled_.wait_for(lock, std::chrono::milliseconds(50));
      snap = loop_->snapshot();
    }
    return snap;
  }

  State live(const Snapshot& snap) {
    State s;
    s.values = snap.values;
    for (const auto& [name, value] : snap.named) s.named[name] = value;
    // The picture the pages are sent, from its tiles.
    const auto frame = loop_->frame();
    s.picture.assign(static_cast<std::size_t>(frame->width) * frame->height, 0);
    for (const auto& tile : frame->tiles) {
      png_image image{};
      image.version = PNG_IMAGE_VERSION;
      if (!png_image_begin_read_from_memory(&image, tile.data->data(), tile.data->size())) continue;
      image.format = PNG_FORMAT_RGB;
      std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
      if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) continue;
      const int w = static_cast<int>(image.width);
      const int h = static_cast<int>(image.height);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          const std::uint8_t* p = rgb.data() + (y * w + x) * 3;
          s.picture[static_cast<std::size_t>(tile.y + y) * frame->width + tile.x + x] =
              static_cast<std::uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
        }
      }
    }
    return s;
  }

  static void expect_same(const std::vector<VariableInfo>& vars, const State& live,
                          const State& played) {
    ASSERT_EQ(live.values.size(), played.values.size());
    for (std::size_t i = 0; i < live.values.size(); ++i) {
      EXPECT_EQ(live.values[i], played.values[i]) << vars[i].name;
    }
    EXPECT_EQ(live.named, played.named);
    // The radios' power and tuning, the displays' pages: state the gauges keep.
    ASSERT_EQ(live.picture.size(), played.picture.size());
    std::size_t differ = 0;
    for (std::size_t i = 0; i < live.picture.size(); ++i)
      differ += live.picture[i] != played.picture[i];
    EXPECT_EQ(differ, 0u);
  }

  std::unique_ptr<PanelLoop> loop_;
  std::mutex mutex_;
  std::condition_variable cycled_;
};

TEST_F(LiveScenario, PlaysInTimeAndStopsAtTheEnd) {
  // The seek to the end runs in one go: sliced, the sanitizer build's slow
  // cycles take minutes to reach it (slicing has a test of its own).
  start(true, std::chrono::minutes(10));
  const auto fuel = panelhost::dictionary::resolve_variable("left_fuel_quantity");
  std::size_t at = 0;
  while (loop_->variables()[at].token != fuel) ++at;
  auto snap = wait([](const Snapshot& s) { return s.scenario.time >= 0.5; });
  EXPECT_TRUE(snap->scenario.loaded);
  EXPECT_EQ(snap->scenario.name, "flight");
  EXPECT_TRUE(snap->scenario.playing);
  EXPECT_EQ(snap->scenario.duration, panelhost::builtin_flight("flight").duration());
  // Near the end, the flight plays out and stops.
  loop_->scenario(PanelLoop::ScenarioAction::Seek, snap->scenario.duration - 0.2);
  snap = wait([](const Snapshot& s) { return !s.scenario.playing && !s.scenario.seeking; });
  EXPECT_EQ(snap->scenario.time, snap->scenario.duration);
  const double landed = snap->values[at];
  // Play again: from the start, with the tanks full again.
  loop_->scenario(PanelLoop::ScenarioAction::Play);
  snap = wait([](const Snapshot& s) { return s.scenario.playing && s.scenario.time < 1; });
  EXPECT_NE(snap->values[at], landed);
}

TEST_F(LiveScenario, SeeksForwardAndBackReachThePlayedState) {
  // After the radio's tuning clicks (15 s to 21 s) and the second round (58 s on).
  start(false);
  auto snap = wait([](const Snapshot& s) { return s.frame > 0; });
  EXPECT_FALSE(snap->scenario.playing);
  EXPECT_EQ(snap->scenario.time, 0);
  const auto vars = loop_->variables();
  for (const double t : {70.0, 25.0, 65.0}) {
    loop_->scenario(PanelLoop::ScenarioAction::Seek, t);
    const double at = std::floor(t * kRate) / kRate;
    snap = wait([&](const Snapshot& s) { return std::abs(s.scenario.time - at) < 1e-9; });
    ASSERT_NEAR(snap->scenario.time, at, 1e-9) << t;
    const State now = live(*snap);
    loop_.reset();  // one host at a time
    expect_same(vars, now, played(vars, kRate, t));
    loop_.reset();
    start(false);
    wait([](const Snapshot& s) { return s.frame > 0; });
    loop_->scenario(PanelLoop::ScenarioAction::Seek, t + 20);  // a seek back comes next
    wait([&](const Snapshot& s) { return s.scenario.time > t + 19; });
  }
}

// A seek across hours of a flight runs its cycles a slice at a time: the
// panel goes on publishing, says how far the seek is, and stops when asked
// (the whole seek ran in one cycle, with nothing published, until it ended).
TEST_F(LiveScenario, ALongSeekKeepsThePanelPublishingAndStoppable) {
  LoopOptions o;
  o.panel = panelhost::render::default_panel();
  o.rate = kRate;
  o.scenario =
      flight_scenario(panelhost::parse_flight("time,altitude\n0,0\n80000,40000\n", "long.csv"));
  o.play = false;
  loop_ = std::make_unique<PanelLoop>(std::move(o));
  loop_->start([this] { cycled_.notify_all(); });
  auto snap = wait([](const Snapshot& s) { return s.frame > 0; });
  loop_->scenario(PanelLoop::ScenarioAction::Seek, 1e9);  // beyond the end: to the end
  snap = wait([](const Snapshot& s) { return s.scenario.seeking; });
  ASSERT_TRUE(snap->scenario.seeking);
  const auto seen = *snap;
  snap = wait([&](const Snapshot& s) {
    return s.frame >= seen.frame + 3 && s.scenario.time > seen.scenario.time;
  });
  EXPECT_GE(snap->frame, seen.frame + 3);
  EXPECT_GT(snap->scenario.time, seen.scenario.time);
  EXPECT_LT(snap->scenario.time, 80000);
  loop_->stop();  // within the slice under way
}

// Seeking back and forth, or changing the scale back and forth, reloads the
// panel or redraws every tile: at most once an interval (here longer than the
// test), the latest wish waiting for its turn.
TEST_F(LiveScenario, SeeksBackAndNewScalesWaitTheirTurn) {
  LoopOptions o;
  o.panel = panelhost::render::default_panel();
  o.rate = kRate;
  o.scenario = flight_scenario(panelhost::builtin_flight("flight"));
  o.play = false;
  o.redraw_interval = std::chrono::minutes(10);
  loop_ = std::make_unique<PanelLoop>(std::move(o));
  loop_->start([this] { cycled_.notify_all(); });
  wait([](const Snapshot& s) { return s.frame > 0; });
  auto at = [](double t) { return [t](const Snapshot& s) { return s.scenario.time == t; }; };
  loop_->scenario(PanelLoop::ScenarioAction::Seek, 10);  // forward: no reload
  EXPECT_EQ(wait(at(10))->reloads, 0u);
  loop_->scenario(PanelLoop::ScenarioAction::Seek, 5);  // the first reload
  EXPECT_EQ(wait(at(5))->reloads, 1u);
  loop_->scenario(PanelLoop::ScenarioAction::Seek, 10);
  wait(at(10));
  loop_->scenario(PanelLoop::ScenarioAction::Seek, 5);  // waits its turn
  auto snap = wait([](const Snapshot& s) { return s.throttled >= 3; });
  EXPECT_EQ(snap->reloads, 1u);
  EXPECT_EQ(snap->scenario.time, 10);
  EXPECT_TRUE(snap->scenario.seeking);

  // The scale: the first change at once, the next waits.
  const double first = snap->scale;
  loop_->set_scale(2);
  snap = wait([](const Snapshot& s) { return s.scale == 2; });
  EXPECT_EQ(snap->scale, 2);
  loop_->set_scale(first);
  const auto throttled = snap->throttled;
  snap = wait([&](const Snapshot& s) { return s.throttled >= throttled + 3; });
  EXPECT_EQ(snap->scale, 2);
}

}  // namespace
