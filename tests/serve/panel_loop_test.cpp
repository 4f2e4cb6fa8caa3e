// The panel thread and the threads that feed it (run under ThreadSanitizer too).
#include "panelhost/serve/panel_loop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "panelhost/dictionary.h"
#include "panelhost/error.h"
#include "panelhost/files.h"
#include "panelhost/module.h"
#include "panelhost/panel.h"

namespace {

using namespace panelhost::serve;

TEST(PanelLoop, BatchesFromManyThreadsAreAppliedWholeAndInOrder) {
  const auto heading = panelhost::dictionary::resolve_variable("heading_magnetic");
  const auto indicated = panelhost::dictionary::resolve_variable("heading_indicated");
  constexpr int kThreads = 4;
  constexpr int kEach = 150;
  LoopOptions o;
  o.panel = panelhost::render::default_panel();
  o.rate = 60;
  std::vector<double> last(kThreads, -1);  // panel thread only
  int out_of_order = 0;
  int applied = 0;
  o.hooks.applied = [&](double, const InputBatch& b) {
    ++applied;
    if (b.variables.size() != 2) return;
    const double v = b.variables[0].value;
    const int thread = static_cast<int>(v) / 1000;
    if (v <= last[thread]) ++out_of_order;
    last[thread] = v;
  };
  PanelLoop loop(std::move(o));
  std::mutex mutex;
  std::condition_variable cycled;
  loop.start([&] { cycled.notify_all(); });

  std::atomic<bool> done{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        InputBatch b;
        b.source = InputSource::Udp;
        const double v = t * 1000 + i;
        b.variables = {{heading, v}, {indicated, v}};
        ASSERT_TRUE(loop.inputs().push(std::move(b)));
        if (i % 50 == 0) loop.set_scale(0.5 + t * 0.25);
      }
    });
  }
  // Readers of what the panel thread publishes, and the page's controls.
  threads.emplace_back([&] {
    while (!done.load()) {
      const auto snap = loop.snapshot();
      const auto frame = loop.frame();
      if (frame) {
        EXPECT_EQ(frame->tiles.empty(), frame->width == 0);
      }
      loop.press(9, 1, 10, 10);
      loop.release(9);
      loop.set_night(snap->frame % 2 == 0);
    }
  });
  for (int t = 0; t < kThreads; ++t) threads[t].join();

  std::shared_ptr<const Snapshot> snap;
  {
    std::unique_lock lock(mutex);
    cycled.wait_for(lock, std::chrono::seconds(60), [&] {
      snap = loop.snapshot();
      return snap->inputs_applied >= kThreads * kEach;
    });
  }
  done.store(true);
  threads.back().join();
  loop.stop();
  ASSERT_GE(snap->inputs_applied, static_cast<std::uint64_t>(kThreads * kEach));
  EXPECT_EQ(out_of_order, 0);
  EXPECT_GE(applied, kThreads * kEach);
  // Both variables of the last batch hold its one value.
  double a = -1;
  double b = -2;
  for (std::size_t i = 0; i < loop.variables().size(); ++i) {
    if (loop.variables()[i].token == heading) a = snap->values[i];
    if (loop.variables()[i].token == indicated) b = snap->values[i];
  }
  EXPECT_EQ(a, b);
  EXPECT_EQ(static_cast<int>(a) % 1000, kEach - 1);
}

// Starts a loop and waits, woken by each frame it publishes and at least
// every 50 ms (a cycle that draws nothing new wakes no one), for a condition
// (at most 30 s).
class CycleWaiter {
 public:
  explicit CycleWaiter(PanelLoop& loop) : loop_(loop) {
    loop.start([this] {
      std::lock_guard lock(mutex_);
      cycled_.notify_all();
    });
  }
  // The loop calls back into this: it stops first.
  ~CycleWaiter() { loop_.stop(); }
  template <class Pred>
  bool wait_for(Pred pred) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::unique_lock lock(mutex_);
    while (!pred()) {
      if (std::chrono::steady_clock::now() > until) return false;
      cycled_.wait_for(lock, std::chrono::milliseconds(50));
    }
    return true;
  }

 private:
  PanelLoop& loop_;
  std::mutex mutex_;
  std::condition_variable cycled_;
};

// With a cycle every 100 s, an input is applied, and a click acknowledged, in
// a cycle run for it at once: the test would time out waiting out the period
// otherwise. The cycle keeps its slot's time.
TEST(PanelLoop, AnInputIsAppliedInACycleRunForItRatherThanAfterThePeriod) {
  const auto heading = panelhost::dictionary::resolve_variable("heading_magnetic");
  LoopOptions o;
  o.panel = panelhost::render::default_panel();
  o.rate = 0.01;
  std::vector<double> applied_at;  // panel thread, then read after stop()
  o.hooks.applied = [&](double now, const InputBatch&) { applied_at.push_back(now); };
  PanelLoop loop(std::move(o));
  CycleWaiter waiter(loop);
  auto wait_for = [&](auto pred) { return waiter.wait_for(pred); };
  ASSERT_TRUE(wait_for([&] { return loop.snapshot()->frame >= 1; }));

  InputBatch b;
  b.source = InputSource::Api;
  b.variables = {{heading, 90}};
  ASSERT_TRUE(loop.inputs().push(std::move(b)));
  ASSERT_TRUE(wait_for([&] { return loop.snapshot()->inputs_applied >= 1; }));
  auto snap = loop.snapshot();
  EXPECT_EQ(snap->frame, 2u);
  EXPECT_EQ(snap->early, 1u);
  EXPECT_DOUBLE_EQ(snap->time, 100);
  loop.stop();
  ASSERT_EQ(applied_at.size(), 1u);
  EXPECT_DOUBLE_EQ(applied_at[0], 100);
}

TEST(PanelLoop, APressIsAcknowledgedInACycleRunForIt) {
  LoopOptions o;
  o.panel = panelhost::render::default_panel();
  o.rate = 0.01;
  PanelLoop loop(std::move(o));
  CycleWaiter waiter(loop);
  auto wait_for = [&](auto pred) { return waiter.wait_for(pred); };
  ASSERT_TRUE(wait_for([&] { return loop.snapshot()->frame >= 1; }));
  loop.press(7, 3, 10, 10);
  loop.release(7);
  ASSERT_TRUE(wait_for([&] {
    const auto f = loop.frame();
    return f && f->acks.count(7) != 0 && f->acks.at(7) == 3;
  }));
  EXPECT_EQ(loop.snapshot()->frame, 2u);
  EXPECT_EQ(loop.snapshot()->early, 1u);
}

// A panel of that many pixels and no gauges.
panelhost::render::PanelConfig empty_panel(int width, int height) {
  return panelhost::render::parse_panel(
      "[Window00]\nsize_mm=" + std::to_string(width) + "," + std::to_string(height) + "\n",
      "big.cfg");
}

// The largest scale a client may ask for gives a picture that can be drawn:
// a client asking for more (or the --scale default) gets the most that fits.
TEST(PanelLoop, TheScaleIsCappedSoEveryPictureCanBeDrawn) {
  struct Case {
    int width;
    int height;
    double asked;
    double max_scale;
  };
  const Case cases[] = {
      {1280, 560, 4, 3.25},     // 4160 x 1820 fits 8 Mi pixels, 4480 x 1960 does not
      {4096, 2048, 4, 1},       // exactly 8 Mi at 1
      {16384, 64, 4, 1},        // no side beyond 16384
      {10000, 10000, 2, 0.25},  // only the smallest
      {640, 480, 2, 2},         // what was asked for
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    LoopOptions o;
    o.panel = empty_panel(c.width, c.height);
    o.max_scale = c.asked;
    PanelLoop loop(std::move(o));
    EXPECT_EQ(loop.max_scale(), c.max_scale);
    CycleWaiter waiter(loop);
    loop.set_scale(4);
    // The panel thread drew it (a picture beyond the limit ended the process).
    ASSERT_TRUE(waiter.wait_for([&] {
      const auto snap = loop.snapshot();
      return snap->frame > 0 && snap->scale == c.max_scale;
    }));
    const auto frame = loop.frame();
    ASSERT_TRUE(frame);
    EXPECT_LE(std::int64_t{frame->width} * frame->height, LIVE_MAX_PIXELS);
  }
}

TEST(PanelLoop, APanelTooLargeToServeAtAnyScaleIsRefused) {
  LoopOptions o;
  o.panel = empty_panel(16384, 16384);
  try {
    PanelLoop loop(std::move(o));
    FAIL() << "served";
  } catch (const panelhost::HostError& e) {
    EXPECT_NE(std::string(e.what()).find("too large to serve"), std::string::npos) << e.what();
  }
}

// Every page has its own view: one page asking for another size changes
// neither the picture nor the tiles of another page, and a view goes with its
// last client.
TEST(PanelLoop, AViewAskedForByOnePageLeavesAnotherPagesTilesAlone) {
  LoopOptions o;
  o.panel = panelhost::render::default_panel();
  o.rate = 30;
  o.own_view = false;
  PanelLoop loop(std::move(o));
  const auto& gauges = loop.gauges();
  std::size_t pfd = 0;
  while (pfd < gauges.size() && gauges[pfd].entry != "pfd") ++pfd;
  ASSERT_LT(pfd, gauges.size());
  CycleWaiter waiter(loop);
  auto wait_for = [&](auto pred) { return waiter.wait_for(pred); };

  loop.set_view(1, panel_view(loop.width(), loop.height(), 0.25, 2));
  // Small pages, so the test stays quick on a loaded machine: the sizes do
  // not matter, only that they differ.
  const ViewShape tablet = gauge_view(gauges, pfd, 400, 300);
  loop.set_view(2, tablet);
  ASSERT_TRUE(wait_for([&] { return loop.frame(1) && loop.frame(2); }));
  const auto panel_before = loop.frame(1);
  EXPECT_EQ(panel_before->width, loop.width() / 4);
  EXPECT_EQ(panel_before->height, loop.height() / 4);
  // The gauge alone at the page's size: one side is the page's.
  const auto big = loop.frame(2);
  EXPECT_EQ(big->width, tablet.width);
  EXPECT_EQ(big->height, tablet.height);
  EXPECT_TRUE(big->width == 400 || big->height == 300);
  EXPECT_NE(big->grid, panel_before->grid);

  const ViewShape phone = gauge_view(gauges, pfd, 130, 280);
  loop.set_view(2, phone);
  ASSERT_TRUE(wait_for([&] {
    const auto f = loop.frame(2);
    return f && f->width == phone.width && f->height == phone.height;
  }));
  ASSERT_TRUE(wait_for([&] { return loop.snapshot()->frame > panel_before->frame + 2; }));
  const auto panel_after = loop.frame(1);
  EXPECT_EQ(panel_after->grid, panel_before->grid);
  EXPECT_EQ(panel_after->epoch, panel_before->epoch);
  ASSERT_EQ(panel_after->tiles.size(), panel_before->tiles.size());
  for (std::size_t i = 0; i < panel_after->tiles.size(); ++i) {
    EXPECT_EQ(panel_after->tiles[i].data, panel_before->tiles[i].data) << "tile " << i;
  }
  const auto snap = loop.snapshot();
  ASSERT_EQ(snap->views.size(), 2u);
  std::set<std::string> labels;
  for (const auto& v : snap->views) labels.insert(v.label);
  EXPECT_EQ(labels, (std::set<std::string>{"panel", "gauge pfd"}));

  // Two pages of one view share it; it goes with the last of them.
  loop.set_view(3, phone);
  loop.forget(2);
  ASSERT_TRUE(wait_for([&] {
    const auto s = loop.snapshot();
    return s->views.size() == 2 && !loop.frame(2) && loop.frame(3);
  }));
  loop.forget(3);
  ASSERT_TRUE(wait_for([&] { return loop.snapshot()->views.size() == 1; }));
  EXPECT_FALSE(loop.frame(3));
}

// A view beyond the pixels all views may have together is refused: its client
// keeps the picture it had.
TEST(PanelLoop, AViewBeyondThePixelBudgetIsRefused) {
  LoopOptions o;
  o.panel = panelhost::render::default_panel();
  o.rate = 30;
  o.own_view = false;
  o.view_pixels = 0.5e6;
  PanelLoop loop(std::move(o));
  CycleWaiter waiter(loop);
  loop.set_view(1, panel_view(loop.width(), loop.height(), 0.25, 2));
  ASSERT_TRUE(waiter.wait_for([&] { return loop.frame(1) != nullptr; }));
  loop.set_view(2, panel_view(loop.width(), loop.height(), 0.75, 2));
  // The view it leaves goes with it: 0.5 fits where 0.25 and 0.5 would not.
  loop.set_view(1, panel_view(loop.width(), loop.height(), 0.5, 2));
  const int half = static_cast<int>(std::lround(loop.width() * 0.5));
  ASSERT_TRUE(waiter.wait_for([&] { return loop.frame(1)->width == half; }));
  const auto seen = loop.snapshot()->frame;
  ASSERT_TRUE(waiter.wait_for([&] { return loop.snapshot()->frame > seen + 3; }));
  EXPECT_FALSE(loop.frame(2));
}

// A page that keeps changing its size redraws its picture at most once in the
// redraw interval: the changes meanwhile wait, the latest winning, and other
// pages' first views are not held up by it.
TEST(PanelLoop, APagesNewViewsWaitOutTheRedrawInterval) {
  LoopOptions o;
  o.panel = panelhost::render::default_panel();
  o.rate = 30;
  o.own_view = false;
  o.redraw_interval = std::chrono::minutes(10);
  PanelLoop loop(std::move(o));
  CycleWaiter waiter(loop);
  auto width = [&](double scale) { return static_cast<int>(std::lround(loop.width() * scale)); };
  // The first view and the first change (a page's own size after the one it
  // starts on) come at once.
  loop.set_view(1, panel_view(loop.width(), loop.height(), 0.25, 2));
  ASSERT_TRUE(waiter.wait_for([&] { return loop.frame(1) != nullptr; }));
  loop.set_view(1, panel_view(loop.width(), loop.height(), 0.5, 2));
  ASSERT_TRUE(waiter.wait_for([&] { return loop.frame(1)->width == width(0.5); }));
  // Then it waits.
  loop.set_view(1, panel_view(loop.width(), loop.height(), 0.75, 2));
  loop.set_view(1, panel_view(loop.width(), loop.height(), 0.25, 2));
  loop.set_view(2, panel_view(loop.width(), loop.height(), 0.75, 2));
  // (A frame is published for the new view; the waiting one is counted.)
  ASSERT_TRUE(waiter.wait_for([&] { return loop.frame(2) != nullptr; }));
  EXPECT_GE(loop.snapshot()->throttled, 1u);
  EXPECT_EQ(loop.frame(1)->width, width(0.5));
  EXPECT_EQ(loop.frame(2)->width, width(0.75));
  EXPECT_EQ(loop.snapshot()->views.size(), 2u);
  // A page that leaves takes what it waited for with it.
  loop.forget(1);
  ASSERT_TRUE(waiter.wait_for([&] { return loop.snapshot()->views.size() == 1; }));
  EXPECT_FALSE(loop.frame(1));
}

}  // namespace

namespace {

// The live panel's start states, seen in what the panel thread publishes.
TEST(PanelLoop, StartsInTheStateItIsGiven) {
  struct Case {
    panelhost::StartState start;
    double stall_warning;  // the lamp's frame: 0 lights it
    std::int32_t display;
  };
  const Case cases[] = {{panelhost::StartState::Quiet, 1, 1},
                        {panelhost::StartState::Cold, 1, 0},
                        {panelhost::StartState::Zero, 0, 0}};
  const auto stall = panelhost::dictionary::resolve_variable("stall_warning");
  for (const auto& c : cases) {
    LoopOptions o;
    o.panel = panelhost::render::default_panel();
    o.start = c.start;
    PanelLoop loop(std::move(o));
    CycleWaiter waiter(loop);
    ASSERT_TRUE(waiter.wait_for([&] { return loop.snapshot()->frame >= 1; }));
    const auto snap = loop.snapshot();
    const auto& vars = loop.variables();
    double value = -1;
    for (std::size_t i = 0; i < vars.size(); ++i) {
      if (vars[i].token == stall) value = snap->values[i];
    }
    const char* name = panelhost::start_state_name(c.start);
    EXPECT_EQ(value, c.stall_warning) << name;
    std::int32_t display = -1;
    for (const auto& [n, v] : snap->named) {
      if (n == "display") display = v;
    }
    EXPECT_EQ(display, c.display) << name;
  }
}

// A panel of one's own without the radios or the position display starts
// quiet too: the start state's switches go to the gauges the panel holds.
TEST(PanelLoop, StartsQuietOnAPanelWithoutTheSwitchedGauges) {
  LoopOptions o;
  o.panel = panelhost::render::parse_panel(
      "[Window00]\nsize_mm=200,200\ngauge00=stall_warning!TARVELO, 0,0\n", "own.cfg");
  o.start = panelhost::StartState::Quiet;
  PanelLoop loop(std::move(o));
  CycleWaiter waiter(loop);
  ASSERT_TRUE(waiter.wait_for([&] { return loop.snapshot()->frame >= 1; }));
  std::int32_t display = -1;
  for (const auto& [n, v] : loop.snapshot()->named) {
    if (n == "display") display = v;
  }
  EXPECT_EQ(display, 1);
}

// Watching and loading again -----------------------------------------------------

namespace fs = std::filesystem;

// A panel of its own in a folder of its own, with a copy of a built module.
struct WatchedPanel {
  fs::path dir;
  fs::path module;
  std::string good;  // the module's bytes as built
  // `module`: the file name the copy gets (a name the host's own folders lack
  // cannot be found anywhere else once deleted).
  explicit WatchedPanel(const std::string& name, const std::string& module_name = "compass") {
    dir = fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    module = dir / (module_name + ".gau");
    good = panelhost::read_input_file(panelhost::resolve_module("compass"), "module");
    write(module, good);
    write(dir / "panel.cfg",
          "[Window00]\nsize_mm=300,300\ngauge00=" + module_name + "!TARVELO, 0,0\n");
  }
  ~WatchedPanel() { fs::remove_all(dir); }
  static void write(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  LoopOptions options(bool watch) const {
    LoopOptions o;
    o.panel = panelhost::render::read_panel(dir / "panel.cfg");
    o.rate = 30;
    o.watch = watch;
    o.panel_file = dir / "panel.cfg";
    o.watch_poll = std::chrono::milliseconds(20);
    o.watch_settle = std::chrono::milliseconds(100);
    return o;
  }
};

// A value a gauge of the panel reads, set from outside before a reload.
void set_read_variable(PanelLoop& loop, double value) {
  InputBatch b;
  b.source = InputSource::Api;
  b.variables = {{loop.variables().at(0).token, value}};
  b.named = {{"display", 7}};
  ASSERT_TRUE(loop.inputs().push(std::move(b)));
}

bool variables_kept(const Snapshot& s, double value) {
  bool named = false;
  for (const auto& [n, v] : s.named) named = named || (n == "display" && v == 7);
  return !s.values.empty() && s.values[0] == value && named;
}

TEST(PanelLoop, WatchReloadsARebuiltModuleKeepingTheVariables) {
  WatchedPanel p("watch_module");
  PanelLoop loop(p.options(true));
  CycleWaiter waiter(loop);
  set_read_variable(loop, 123);
  ASSERT_TRUE(waiter.wait_for([&] { return variables_kept(*loop.snapshot(), 123); }));

  // A rebuild: other bytes (the same code with a tail here), written in place.
  p.write(p.module, p.good + std::string(4096, '\0'));
  ASSERT_TRUE(waiter.wait_for([&] { return loop.snapshot()->watch_reloads == 1; }));
  auto s = loop.snapshot();
  EXPECT_EQ(s->notice, "compass.gau reloaded");
  EXPECT_EQ(s->load_error, "");
  EXPECT_TRUE(variables_kept(*s, 123));
  ASSERT_EQ(loop.gauges().size(), 1u);

  // A broken rewrite (cut short mid-write, or for good): the old module runs on.
  p.write(p.module, p.good.substr(0, p.good.size() / 3));
  ASSERT_TRUE(waiter.wait_for([&] { return !loop.snapshot()->load_error.empty(); }));
  s = loop.snapshot();
  EXPECT_NE(s->load_error.find("compass.gau"), std::string::npos) << s->load_error;
  EXPECT_EQ(s->notice, s->load_error);
  EXPECT_EQ(s->watch_reloads, 1u);
  const auto frame = s->frame;
  ASSERT_TRUE(waiter.wait_for([&] { return loop.snapshot()->frame > frame + 3; }));
  EXPECT_TRUE(variables_kept(*loop.snapshot(), 123));

  // Deleted, then built again: loaded once it is back.
  fs::remove(p.module);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  p.write(p.module, p.good);
  ASSERT_TRUE(waiter.wait_for([&] { return loop.snapshot()->watch_reloads == 2; }));
  EXPECT_EQ(loop.snapshot()->load_error, "");
  EXPECT_TRUE(variables_kept(*loop.snapshot(), 123));
}

TEST(PanelLoop, WatchReloadsAChangedPanelFile) {
  WatchedPanel p("watch_panel");
  PanelLoop loop(p.options(true));
  CycleWaiter waiter(loop);
  loop.set_view(1, gauge_view(loop.gauges(), 0, 200, 200));
  set_read_variable(loop, 45);
  ASSERT_TRUE(waiter.wait_for([&] { return variables_kept(*loop.snapshot(), 45); }));

  p.write(p.dir / "panel.cfg",
          "[Window00]\nsize_mm=600,300\ngauge00=compass!TARVELO, 0,0\n"
          "gauge01=compass!TARVELO, 300,0\n");
  ASSERT_TRUE(waiter.wait_for([&] { return loop.snapshot()->watch_reloads == 1; }));
  EXPECT_EQ(loop.snapshot()->notice, "panel.cfg reloaded");
  EXPECT_EQ(loop.gauges().size(), 2u);
  EXPECT_EQ(loop.width(), 600);
  EXPECT_TRUE(variables_kept(*loop.snapshot(), 45));

  // A broken panel file: the panel that runs stays, the page is told why.
  p.write(p.dir / "panel.cfg", "[Window00]\nsize_mm=600,300\ngauge00=nothing_such!X, 0,0\n");
  ASSERT_TRUE(waiter.wait_for([&] { return !loop.snapshot()->load_error.empty(); }));
  EXPECT_NE(loop.snapshot()->load_error.find("panel.cfg:3"), std::string::npos)
      << loop.snapshot()->load_error;
  EXPECT_EQ(loop.gauges().size(), 2u);
  const auto frame = loop.snapshot()->frame;
  ASSERT_TRUE(waiter.wait_for([&] { return loop.snapshot()->frame > frame + 3; }));
  EXPECT_TRUE(loop.frame(1));

  // Back to one gauge: the page's view of it stays in bounds.
  p.write(p.dir / "panel.cfg", "[Window00]\nsize_mm=300,300\ngauge00=compass!TARVELO, 0,0\n");
  ASSERT_TRUE(waiter.wait_for([&] { return loop.snapshot()->watch_reloads == 2; }));
  EXPECT_EQ(loop.gauges().size(), 1u);
  EXPECT_EQ(loop.snapshot()->load_error, "");
}

// A scenario that does nothing, so a restart loads the panel again.
class IdleScenario : public ScenarioPlayer {
 public:
  double duration() const override { return 60; }
  void advance(double, double, std::vector<InputBatch>&) override {}
};

// A restart loads the panel again from its files: when that fails the panel
// that runs goes on and says why, instead of the server going down.
TEST(PanelLoop, ARestartThatCannotLoadThePanelKeepsTheRunningOne) {
  WatchedPanel p("restart_fails", "own_compass");
  LoopOptions o = p.options(false);
  o.scenario = std::make_unique<IdleScenario>();
  o.redraw_interval = std::chrono::milliseconds(0);
  PanelLoop loop(std::move(o));
  CycleWaiter waiter(loop);
  ASSERT_TRUE(waiter.wait_for([&] { return loop.snapshot()->frame > 2; }));
  for (const auto& damage : {std::string("delete"), std::string("truncate")}) {
    SCOPED_TRACE(damage);
    if (damage == "delete") {
      fs::remove(p.module);
    } else {
      p.write(p.module, p.good.substr(0, 100));
    }
    const auto notices = loop.snapshot()->notices;
    loop.scenario(PanelLoop::ScenarioAction::Restart);
    ASSERT_TRUE(waiter.wait_for([&] { return loop.snapshot()->notices > notices; }));
    const auto s = loop.snapshot();
    EXPECT_NE(s->load_error.find("own_compass"), std::string::npos) << s->load_error;
    EXPECT_EQ(s->reloads, 0u);
    ASSERT_TRUE(waiter.wait_for([&] { return loop.snapshot()->frame > s->frame + 3; }));
  }
  p.write(p.module, p.good);
  loop.scenario(PanelLoop::ScenarioAction::Restart);
  ASSERT_TRUE(waiter.wait_for([&] { return loop.snapshot()->reloads == 1; }));
  EXPECT_EQ(loop.snapshot()->load_error, "");
}

}  // namespace

namespace {

// The variables drawer lists what a gauge of one's own reads, whether or not
// the dictionary has it.
TEST(PanelLoop, ListsTheVariablesAGaugeReadsOutsideTheDictionary) {
  const fs::path dir = fs::temp_directory_path() / ("own_gauge_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::copy_file(std::string(PANEL_BINARY_DIR) + "/test_modules/fixture_unknown.gau",
                dir / "fixture_unknown.gau", fs::copy_options::overwrite_existing);
  LoopOptions o;
  o.panel = panelhost::render::parse_panel(
      "[Window00]\nsize_mm=100,100\ngauge00=fixture_unknown!probe, 0,0, 40,40\n",
      (dir / "panel.cfg").string());
  o.panel.directory = dir;
  o.start = panelhost::StartState::Quiet;  // as serve starts: the panel cycled once
  PanelLoop loop(std::move(o));
  bool listed = false;
  for (const auto& v : loop.variables()) {
    if (v.token == 900001) listed = v.name.empty() && v.description == "not in the dictionary";
  }
  EXPECT_TRUE(listed);
  fs::remove_all(dir);
}

}  // namespace
