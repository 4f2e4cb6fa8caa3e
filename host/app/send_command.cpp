// panelhost send: plays a flight out as live-data datagrams in real time, so
// the live panel's UDP feed can be tried without a simulator.
#include <CLI/CLI.hpp>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "commands.h"
#include "panelhost/error.h"
#include "panelhost/flight.h"
#include "panelhost/livedata/feed.h"
#include "panelhost/livedata/udp.h"
#include "panelhost/output.h"

namespace {

// Plays a flight against the wall clock and sends each datagram it yields to one address. The
// command callback hands the parsed options to run_send, which checks the numbers, resolves the
// address, loads the flight and opens the sender. play_feed then drives the rest through two
// lambdas: one sleeps until a flight time is due, the other sends a datagram and returns the
// sender's result. The totals it returns become the closing line.
struct SendOptions {
  std::string flight;
  std::string to;
  double rate = 18;
  double speed = 1;  // flight seconds per real second; 0: no waiting (tests)
};

std::string figure(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

void run_send(const SendOptions& o) {
  // Written as a negated range so that NaN, which fails each comparison, is refused too; rate <= 0
  // || rate > 1000 would let it through.
  if (!(o.rate > 0 && o.rate <= 1000)) {
    throw panelhost::HostError("--rate must be above 0 and at most 1000 datagrams a second");
  }
  // Zero is allowed and means no waiting. Infinity passes the first test, so it needs the isfinite
  // check.
  if (!(o.speed >= 0) || !std::isfinite(o.speed)) {
    throw panelhost::HostError("--speed must be 0 or more");
  }
  const auto address = panelhost::livedata::parse_address(o.to);
  const panelhost::Flight flight = panelhost::load_flight(o.flight);
  panelhost::livedata::EventSender sender(address);

  // Say at once what will happen: the flight plays in real time, minutes long.
  panelhost::write_stdout("sending " + o.flight + " (" + figure(flight.duration()) +
                          " s of flight) to " + o.to + ", " + figure(o.rate) +
                          " datagrams a second; Ctrl-C stops\n");

  using clock = std::chrono::steady_clock;
  // One start time serves the whole run. Each wait is an absolute deadline counted from it, so
  // time spent sending does not add up as drift: at --speed 2, flight time 60 is due 30 s after
  // start, however long the earlier sends took.
  const auto start = clock::now();
  auto wait_until = [&](double t) {
    // Returns before the division below, which a speed of 0 would break.
    if (o.speed == 0) return;
    std::this_thread::sleep_until(start + std::chrono::duration_cast<clock::duration>(
                                              std::chrono::duration<double>(t / o.speed)));
  };
  const auto summary = panelhost::livedata::play_feed(
      flight, {o.rate, 1.0}, wait_until,
      [&](std::string_view datagram) { return sender.send_text(datagram); });
  // The datagram count includes the failed ones, so they are taken off here: 1000 with 3 failed
  // reads "sent 997 datagrams", then "; 3 failed".
  std::string line = "sent " + std::to_string(summary.datagrams - summary.failed) + " datagrams (" +
                     std::to_string(summary.values) + " values) to " + o.to + " over " +
                     figure(flight.duration()) + " s of flight";
  if (summary.failed > 0) line += "; " + std::to_string(summary.failed) + " failed";
  if (summary.skipped > 0) {
    line += "; " + std::to_string(summary.skipped) + " clicks and named variables not sent";
  }
  panelhost::write_stdout(line + "\n");
}

}  // namespace

void add_send_command(CLI::App& app) {
  // Shared because CLI11 writes into these fields while parsing, after this function has returned;
  // the callback's copy keeps them alive until then.
  auto options = std::make_shared<SendOptions>();
  CLI::App* send = app.add_subcommand(
      "send", "Play a flight out as live-data datagrams to a panel's --udp port, in real time");
  send->add_option("SCENARIO", options->flight, "A flight file, or a built-in flight (flight)")
      ->required();
  send->add_option("--to", options->to, "HOST:PORT of the panel (serve --udp PORT)")->required();
  send->add_option("--rate", options->rate, "Datagrams a second (default 18)");
  // Flight seconds per real second; 0 sends without waiting. For tests.
  send->add_option("--speed", options->speed)->group("");
  panelhost::app::set_footer(
      send, "panelhost send SCENARIO --to HOST:PORT [--rate HZ]",
      "Each tick sends one datagram of the variables that changed since the tick before (every\n"
      "value once a second), with the flight's set: and named:display events; key: events go as\n"
      "event datagrams; clicks are not sent. See docs/live-data.md.\n\n"
      "Examples:\n"
      "  panelhost serve --udp 5005 &\n"
      "  panelhost send flight --to 127.0.0.1:5005");
  send->callback(panelhost::app::command_callback("send", [options] { run_send(*options); }));
}
