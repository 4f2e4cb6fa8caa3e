// The live-data session of `serve`: datagrams become UDP batches on the
// panel's queue with the feed's counts kept, key events go out, and applied
// batches and key events are recorded.
#include "panelhost/livedata/session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "panelhost/error.h"

namespace {

namespace fs = std::filesystem;
using panelhost::livedata::Options;
using panelhost::livedata::Session;
using panelhost::serve::InputBatch;

// Polls until done() holds and yields between tries, since what the tests wait for happens on
// another thread. After 20 seconds it returns false, so a lost datagram fails the caller's
// assertion instead of hanging the run.
template <typename Done>
bool wait_for(Done done) {
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::yield();
  }
  return true;
}

// The panel's end of the queue, played by the test. The session calls the sink from outside the
// test's thread, so batches and accept are used under the mutex while datagrams may still arrive.
struct Queue {
  std::mutex mutex;
  std::vector<InputBatch> batches;
  bool accept = true;
  std::size_t size() {
    std::lock_guard lock(mutex);
    return batches.size();
  }
  // The sink keeps a pointer to this Queue, so the Queue must outlive the session that holds the
  // sink. Returning false refuses the batch, which the feed then counts as dropped.
  panelhost::serve::InputSink sink() {
    return [this](InputBatch b) {
      std::lock_guard lock(mutex);
      if (!accept) return false;
      batches.push_back(std::move(b));
      return true;
    };
  }
};

TEST(Session, DatagramsBecomeUdpBatchesAndTheFeedIsCounted) {
  // Queue, status and log are declared before the session, which refers to all three, so they are
  // destroyed after it.
  Queue queue;
  panelhost::serve::FeedStatus status;
  std::vector<std::string> log;
  Options options;
  // Port 0 lets the system pick a free port; udp_port() below tells which one it was.
  options.udp = "127.0.0.1:0";
  Session session(options, 18, queue.sink(), &status,
                  [&](const std::string& l) { log.push_back(l); });
  EXPECT_TRUE(status.active());
  panelhost::livedata::EventSender sim({"127.0.0.1", session.udp_port()});
  // One datagram with two pairs makes one batch: token 74 goes to its variables, display to its
  // named values.
  sim.send_text("74=10000,display=1");
  // This and the next two datagrams each raise a different count: a value that is no number, a
  // name that is not known (the misspelling is needed), and text without any pair.
  sim.send_text("74=x");
  sim.send_text("altitute=5");
  sim.send_text("no pairs here");
  sim.send_text("event=0x10065,arg=0");  // counted, not acted on
  // All five must be through before accept changes, or the first batch could be refused and
  // applied would stay at 0.
  ASSERT_TRUE(wait_for([&] { return status.snapshot().datagrams == 5; }));
  {
    std::lock_guard lock(queue.mutex);
    queue.accept = false;  // a full panel queue
  }
  sim.send_text("74=10010");
  ASSERT_TRUE(wait_for([&] { return status.snapshot().datagrams == 6; }));

  // Six datagrams: one applied, one dropped, three faulty in different ways, and the event, which
  // appears in none of these counts.
  auto c = status.snapshot();
  EXPECT_EQ(c.applied, 1u);
  EXPECT_EQ(c.dropped, 1u);
  EXPECT_EQ(c.not_numbers, 1u);
  EXPECT_EQ(c.unknown_names, 1u);
  EXPECT_EQ(c.malformed, 1u);
  EXPECT_FALSE(c.last_problem.empty());
  ASSERT_EQ(queue.size(), 1u);
  const InputBatch& b = queue.batches[0];
  EXPECT_EQ(b.source, panelhost::serve::InputSource::Udp);
  ASSERT_EQ(b.variables.size(), 1u);
  EXPECT_EQ(b.variables[0].token, 74u);
  EXPECT_EQ(b.variables[0].value, 10000);
  ASSERT_EQ(b.named.size(), 1u);
  EXPECT_EQ(b.named[0].name, "display");
  EXPECT_EQ(b.named[0].value, 1);
  session.finish();
}

TEST(Session, KeyEventsGoOutAndTheSessionIsRecorded) {
  boost::asio::io_context io;
  std::vector<panelhost::datagram::Parsed> at_sim;
  // Plays the simulator's end. Its io_context runs only in the loop near the end of the test, so
  // at_sim is filled on this thread and needs no lock.
  panelhost::livedata::UdpReceiver sim(io, {"127.0.0.1", 0}, [&](panelhost::datagram::Parsed&& p) {
    if (p.ok()) at_sim.push_back(p);
  });
  const fs::path file =
      fs::temp_directory_path() / ("livedata_session_" + std::to_string(::getpid()) + ".csv");

  Options options;
  options.send = "127.0.0.1:" + std::to_string(sim.port());
  options.no_act = true;
  options.record = file.string();
  Session session(options, 18, {});
  EXPECT_FALSE(session.act_on_key_events());

  std::vector<std::string> before;
  panelhost::serve::PanelHooks hooks;
  // Set before install(), which must chain to a hook already there and not replace it;
  // before.size() checks that below.
  hooks.key_events = [&](double, std::span<const panelhost::KeyEvent>) { before.push_back("k"); };
  session.install(hooks);

  // What the panel thread would hand out.
  InputBatch batch;
  batch.variables = {{74, 10000.5}};
  batch.named = {{"display", 1}};
  panelhost::serve::ClickInput click;
  // x and y differ from gauge_x and gauge_y on purpose: the recorded click must carry the gauge's
  // pair, 10,5.
  click.x = 80;
  click.y = 615;
  click.gauge = "radio_1";
  click.gauge_x = 10;
  click.gauge_y = 5;
  batch.clicks = {click};
  hooks.applied(0.5, batch);
  const panelhost::KeyEvent sent[] = {{0x10065, 0}};
  hooks.key_events(0.5, sent);
  session.set_recording(false);
  hooks.applied(1.0, batch);  // not recorded
  session.set_recording(true);
  InputBatch later;
  later.variables = {{81, 90}};
  hooks.applied(2.0, later);
  session.finish();

  EXPECT_EQ(before.size(), 1u);  // the hook that was there still runs
  // run_one_for returns 0 when nothing arrives within 20 seconds, which ends the loop and lets the
  // size check fail.
  while (at_sim.empty() && io.run_one_for(std::chrono::seconds(20)) > 0) {
  }
  ASSERT_EQ(at_sim.size(), 1u);
  EXPECT_EQ(*at_sim[0].event, (panelhost::datagram::Event{0x10065, 0}));

  std::ifstream in(file);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  fs::remove(file);
  // After the two opening comment lines.
  auto body = text.substr(text.find('\n', text.find('\n') + 1) + 1);
  // Each recorded batch is one line: variables, then named values, then clicks. The key event is
  // written as a comment, because replaying the click makes the gauge send it again. The batch at
  // 1.0 has no line.
  EXPECT_EQ(body,
            "@0.5 set:altitude=10000.5 named:display=1 click:radio_1:10,5\n"
            "# @0.5 key:com1_preset_mhz_inc (sent by a gauge)\n"
            "@2 set:heading_indicated=90\n")
      << text;
}

// A feed sends every value in every datagram: only changes are recorded, and
// switching recording off and on records the values afresh.
TEST(Session, OnlyChangesAreRecorded) {
  const fs::path file =
      fs::temp_directory_path() / ("livedata_changes_" + std::to_string(::getpid()) + ".csv");
  Options options;
  options.record = file.string();
  Session session(options, 18, {});
  panelhost::serve::PanelHooks hooks;
  session.install(hooks);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Token 81 stays NaN for three steps yet is expected once, so NaN must count as unchanged
  // although it never compares equal to itself. The last step also checks that the sign of -0.0
  // reaches the file.
  struct Step {
    double time;
    std::vector<panelhost::serve::VariableWrite> variables;
    std::vector<panelhost::serve::NamedWrite> named;
  } steps[] = {
      {0.5, {{74, 1000}, {81, nan}}, {{"display", 1}}},
      {1.0, {{74, 1000}, {81, nan}}, {{"display", 1}}},  // nothing changed
      {1.5, {{74, 1001}, {81, nan}}, {{"display", 1}}},  // the altitude only
      {2.0, {{74, 1001}, {81, -0.0}}, {{"display", 0}}},
  };
  for (const auto& step : steps) {
    InputBatch b;
    b.variables = step.variables;
    b.named = step.named;
    hooks.applied(step.time, b);
  }
  session.set_recording(false);
  session.set_recording(true);
  InputBatch again;
  // 1001 is the value last recorded at 1.5, so without the off and on above this batch would leave
  // no line.
  again.variables = {{74, 1001}};
  hooks.applied(3.0, again);  // recorded afresh
  session.finish();
  std::ifstream in(file);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  fs::remove(file);
  // The inner find gives the first newline and the outer one the second, so the body starts at the
  // third line.
  auto body = text.substr(text.find('\n', text.find('\n') + 1) + 1);
  EXPECT_EQ(body,
            "@0.5 set:altitude=1000 set:heading_indicated=nan named:display=1\n"
            "@1.5 set:altitude=1001\n"
            "@2 set:heading_indicated=-0 named:display=0\n"
            "@3 set:altitude=1001\n")
      << text;
}

TEST(Session, WrongOptionsFailBeforeAnythingRuns) {
  const std::string missing =
      (fs::temp_directory_path() / "no_such_folder_here" / "x.csv").string();
  // The fields are udp, send, no_act and record. Each case sets just one of the texts, so only
  // that option can cause the error. 99999 is above the highest port, 65535, and names under
  // .invalid are reserved never to resolve.
  const Options cases[] = {
      {"notaport", "", false, ""}, {"127.0.0.1:99999", "", false, ""},
      {"", "nowhere", false, ""},  {"", "no.such.host.invalid:5000", false, ""},
      {"", "", false, missing},
  };
  for (const Options& o : cases) {
    SCOPED_TRACE(o.udp + "|" + o.send + "|" + o.record);
    EXPECT_THROW(Session(o, 18, {}), panelhost::HostError);
  }
}

}  // namespace
