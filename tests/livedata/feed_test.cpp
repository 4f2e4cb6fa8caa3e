// A flight played out as datagrams: what each tick carries, and the command
// that sends it to a live panel.
#include "panelhost/livedata/feed.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "panelhost/datagram.h"
#include "panelhost/livedata/udp.h"
#include "run_command.h"

namespace {

using panelhost::datagram::Assignment;
using panelhost::datagram::parse;

Assignment var(std::uint32_t token, double value) { return {token, "", value}; }

struct Played {
  std::vector<double> waits;
  std::vector<std::string> datagrams;
  panelhost::livedata::FeedSummary summary;
};

Played play(const std::string& text, panelhost::livedata::FeedOptions options) {
  Played p;
  auto flight = panelhost::parse_flight(text, "test.csv");
  p.summary = panelhost::livedata::play_feed(
      flight, options, [&](double t) { p.waits.push_back(t); },
      [&](std::string_view d) {
        p.datagrams.emplace_back(d);
        return true;
      });
  return p;
}

TEST(Feed, EachTickCarriesTheChangesAndTheDueEvents) {
  // 74 moves from 0 s to 1 s and then holds; 81 holds from the start; the
  // set: at 0.5 s lands on the same tick as 74's own value and replaces it.
  const std::string flight =
      "time,74,81\n"
      "0,1000,90\n"
      "1,2000,\n"
      "@0.5 set:74=5 named:display=1 key:0x10065 click:radio_1:155,5 named:other=1\n";
  auto p = play(flight, {4, 10});  // ticks at 0, 0.25, 0.5, 0.75, 1; refresh only at 0
  EXPECT_EQ(p.waits, (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
  EXPECT_EQ(p.summary.ticks, 5u);
  EXPECT_EQ(p.summary.skipped, 2u);  // the click and a named variable no datagram takes

  std::vector<std::vector<Assignment>> batches;
  std::vector<panelhost::datagram::Event> events;
  for (const auto& d : p.datagrams) {
    auto parsed = parse(d);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    if (parsed.event) {
      events.push_back(*parsed.event);
    } else {
      batches.push_back(parsed.batch);
    }
  }
  ASSERT_EQ(batches.size(), 5u);
  EXPECT_EQ(batches[0], (std::vector{var(74, 1000), var(81, 90)}));
  EXPECT_EQ(batches[1], (std::vector{var(74, 1250)}));  // 81 unchanged: not sent
  EXPECT_EQ(batches[2], (std::vector{var(74, 5), Assignment{0, "display", 1}}));
  EXPECT_EQ(batches[3], (std::vector{var(74, 1750)}));
  EXPECT_EQ(batches[4], (std::vector{var(74, 2000)}));
  EXPECT_EQ(events, (std::vector<panelhost::datagram::Event>{{0x10065, 0}}));
  EXPECT_EQ(p.summary.datagrams, 6u);
  EXPECT_EQ(p.summary.values, 7u);
}

TEST(Feed, RefreshTicksSendEveryValue) {
  // Ticks every 0.5 s; nothing changes, so only the ticks at 0, 1 and 2 s send.
  auto p = play("time,74,81\n0,1000,90\n2,1000,90\n", {2, 1});
  EXPECT_EQ(p.summary.ticks, 5u);
  ASSERT_EQ(p.datagrams.size(), 3u);
  for (const auto& d : p.datagrams) {
    EXPECT_EQ(parse(d).batch, (std::vector{var(74, 1000), var(81, 90)})) << d;
  }
}

TEST(Feed, ABatchTooBigForOneDatagramIsSplitWithinTheBounds) {
  std::string header = "time";
  std::string row = "0";
  for (int token = 1000; token < 1600; ++token) {
    header += "," + std::to_string(token);
    row += ",123456.789";
  }
  auto p = play(header + "\n" + row + "\n", {1, 1});
  std::size_t values = 0;
  ASSERT_GT(p.datagrams.size(), 2u);
  for (const auto& d : p.datagrams) {
    auto parsed = parse(d);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    values += parsed.batch.size();
  }
  EXPECT_EQ(values, 600u);
}

// The command end to end, at no speed limit, into a receiver.
TEST(Feed, SendCommandFeedsAReceiver) {
  if (paneltest::run_command(std::string(PANELHOST_EXE) + " send --help").exit_code != 0) {
    GTEST_SKIP() << "NOT RUN: this panelhost has no send command";
  }
  boost::asio::io_context io;
  std::vector<std::vector<Assignment>> got;
  panelhost::livedata::UdpReceiver receiver(io, {"127.0.0.1", 0},
                                            [&](panelhost::datagram::Parsed&& p) {
                                              if (p.ok()) got.push_back(p.batch);
                                            });
  std::thread thread([&] { io.run(); });
  const std::string flight = ::testing::TempDir() + "send_test.csv";
  {
    std::ofstream out(flight);
    out << "time,74\n0,0\n10,1000\n@10 named:display=1\n";
  }
  auto result = paneltest::run_command(std::string(PANELHOST_EXE) + " send " + flight +
                                       " --to 127.0.0.1:" + std::to_string(receiver.port()) +
                                       " --rate 2 --speed 0");
  // Waits for the datagrams in flight: the command has sent them all by now.
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (receiver.counts().received < 21 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::yield();
  }
  io.stop();
  thread.join();
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_TRUE(result.err.empty()) << result.err;
  EXPECT_NE(result.out.find("21 datagrams"), std::string::npos) << result.out;
  EXPECT_EQ(receiver.counts().refused_total(), 0u);
  ASSERT_EQ(got.size(), 21u);
  EXPECT_EQ(got.back(), (std::vector{var(74, 1000), Assignment{0, "display", 1}}));

  auto bad =
      paneltest::run_command(std::string(PANELHOST_EXE) + " send " + flight + " --to nowhere");
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_TRUE(bad.out.empty());
  EXPECT_NE(bad.err.find("HOST:PORT"), std::string::npos) << bad.err;
}

}  // namespace
