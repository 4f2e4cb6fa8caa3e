// The UDP feed on loopback: good datagrams reach the sink in order, bad ones
// are counted by kind and told in the log without flooding it.
#include "panelhost/livedata/udp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "panelhost/error.h"

namespace {

using panelhost::datagram::Fault;
using panelhost::livedata::Address;
using panelhost::livedata::EventSender;
using panelhost::livedata::UdpReceiver;

// Runs the io_context until `done` holds; a generous bound only so a broken
// build fails instead of hanging.
template <typename Done>
bool run_until(boost::asio::io_context& io, Done done) {
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    // Each pass runs at most one handler and then tests `done` again, so the loop ends right after
    // the handler that satisfies it. The 50 ms slice brings control back to the deadline check
    // even when no datagram arrives.
    io.run_one_for(std::chrono::milliseconds(50));
  }
  return true;
}

// Members are built in the order written, and the order matters: the callbacks push into `inputs`
// and `log`, the receiver needs `io`, and the sender asks the receiver for its port.
struct Feed {
  boost::asio::io_context io;
  std::vector<panelhost::datagram::Parsed> inputs;
  std::vector<std::string> log;
  // Port 0 lets the system pick a free port, so tests running side by side do not collide.
  UdpReceiver receiver{io, Address{"127.0.0.1", 0},
                       [this](panelhost::datagram::Parsed&& p) {
                         // Refused datagrams stop here; they show up only in counts() and the log.
                         if (p.ok()) inputs.push_back(std::move(p));
                       },
                       [this](const std::string& line) { log.push_back(line); }};
  EventSender sender{Address{"127.0.0.1", receiver.port()}};
};

TEST(Udp, GoodDatagramsArriveInOrderAndBadOnesAreCounted) {
  Feed feed;
  // Of these nine, three are batches with 1 + 2 + 1 = 4 values, one is an event and five are
  // refused, "oops" and "nan" both as NotANumber. The newline ending "61=251\n" does no harm.
  const std::vector<std::string> sent = {
      "61=250",
      "61=oops",
      "74=10000,81=90",
      "nonsense",
      "no_such_variable=1",
      std::string(9000, '1'),
      "61=251\n",
      "event=0x10065,arg=0",
      "61=nan",
  };
  for (const auto& d : sent) ASSERT_TRUE(feed.sender.send_text(d));
  // `received` also counts the refused datagrams, so the wait covers the last one, which never
  // reaches `inputs`.
  ASSERT_TRUE(run_until(feed.io, [&] { return feed.receiver.counts().received == sent.size(); }))
      << feed.receiver.counts().received;

  auto counts = feed.receiver.counts();
  EXPECT_EQ(counts.batches, 3u);
  EXPECT_EQ(counts.events, 1u);
  EXPECT_EQ(counts.values, 4u);
  EXPECT_EQ(counts.refused[static_cast<int>(Fault::NotANumber)], 2u);
  EXPECT_EQ(counts.refused[static_cast<int>(Fault::Malformed)], 1u);
  EXPECT_EQ(counts.refused[static_cast<int>(Fault::UnknownName)], 1u);
  // Seen whole at 9000 bytes, not cut to something that parses.
  EXPECT_EQ(counts.refused[static_cast<int>(Fault::TooLarge)], 1u);
  EXPECT_EQ(counts.refused_total(), 5u);
  EXPECT_TRUE(counts.last_error.starts_with("not_a_number")) << counts.last_error;

  ASSERT_EQ(feed.inputs.size(), 4u);
  EXPECT_EQ(feed.inputs[0].batch.at(0).value, 250);
  EXPECT_EQ(feed.inputs[1].batch.size(), 2u);
  EXPECT_EQ(feed.inputs[2].batch.at(0).value, 251);
  ASSERT_TRUE(feed.inputs[3].event);
  EXPECT_EQ(feed.inputs[3].event->id, 0x10065u);

  // Five refusals within a second: the first is told, the rest only counted.
  ASSERT_EQ(feed.log.size(), 1u);
  EXPECT_NE(feed.log[0].find("not_a_number"), std::string::npos) << feed.log[0];
}

TEST(Udp, KeyEventsGoOutAsEventDatagrams) {
  Feed feed;
  feed.sender.send({0x10065, 0});
  feed.sender.send({0x12345, 7});
  ASSERT_TRUE(run_until(feed.io, [&] { return feed.inputs.size() == 2; }));
  EXPECT_EQ(*feed.inputs[0].event, (panelhost::datagram::Event{0x10065, 0}));
  EXPECT_EQ(*feed.inputs[1].event, (panelhost::datagram::Event{0x12345, 7}));
  EXPECT_EQ(feed.sender.sent(), 2u);
  EXPECT_EQ(feed.sender.failed(), 0u);
}

// A bare port borrows the default host, so "5005" is refused when that is empty. An IPv6 host
// needs its brackets, and 65536 is one above the highest port.
TEST(Udp, Addresses) {
  struct Case {
    const char* text;
    const char* default_host;
    const char* host;  // null: refused
    int port;
  } const cases[] = {
      {"5005", "127.0.0.1", "127.0.0.1", 5005},
      {"0.0.0.0:5005", "127.0.0.1", "0.0.0.0", 5005},
      {"sim.local:49002", "", "sim.local", 49002},
      {"[::1]:7000", "", "::1", 7000},
      {"5005", "", nullptr, 0},
      {"host:", "", nullptr, 0},
      {":5005", "", nullptr, 0},
      {"host:65536", "", nullptr, 0},
      {"host:12a", "", nullptr, 0},
      {"::1:7000", "", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.host) {
      auto a = panelhost::livedata::parse_address(c.text, c.default_host);
      EXPECT_EQ(a.host, c.host);
      EXPECT_EQ(a.port, c.port);
    } else {
      EXPECT_THROW(panelhost::livedata::parse_address(c.text, c.default_host),
                   panelhost::HostError);
    }
  }
}

TEST(Udp, APortInUseIsOneClearError) {
  boost::asio::io_context io;
  // The io_context is never run here, so the empty callback is not called; `first` only has to
  // keep its port bound while `second` tries it.
  UdpReceiver first(io, Address{"127.0.0.1", 0}, {});
  try {
    UdpReceiver second(io, Address{"127.0.0.1", first.port()}, {});
    FAIL() << "bound twice";
  } catch (const panelhost::HostError& e) {
    // The text is matched up to the colon because the port differs from run to run.
    EXPECT_NE(std::string(e.what()).find("cannot receive on UDP 127.0.0.1:"), std::string::npos)
        << e.what();
  }
}

}  // namespace
