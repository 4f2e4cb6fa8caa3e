/*
 * Ties the UDP feed, the key event sender and the recorder to the panel. Two threads meet here:
 * the receiver's thread runs io_ and passes batches through received() to the sink, while the
 * panel's hooks lead to applied() and key_events(), which record and send. The recorder and the
 * remembered values have no lock and belong to the panel thread; the recording switch is atomic.
 * The constructor opens everything, install() must come before the panel runs, and finish() after
 * it has stopped.
 */
#include "panelhost/livedata/session.h"

#include <CLI/CLI.hpp>
#include <boost/asio/ip/address.hpp>
#include <cstdio>
#include <cstring>

#include "panelhost/error.h"

namespace panelhost::livedata {

// CLI11 keeps references to these fields and fills them while parsing, so `options` must outlive
// that.
void add_options(CLI::App& command, Options& options) {
  command.add_option("--udp", options.udp,
                     "Receive live data: datagrams of NAME=VALUE pairs on UDP [HOST:]PORT "
                     "(HOST 127.0.0.1 unless given)");
  command.add_option("--send", options.send,
                     "Send every key event the gauges send as a datagram to HOST:PORT");
  command.add_flag("--no-act", options.no_act,
                   "The local aircraft does not carry out the key events (the simulator does)");
  command.add_option("--record", options.record,
                     "Record every variable change, click and key event as a flight file");
}

Session::Session(const Options& options, double rate, serve::InputSink sink,
                 serve::FeedStatus* status, Log log)
    : options_(options), sink_(std::move(sink)), status_(status), log_(std::move(log)) {
  if (!log_) {
    log_ = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  }
  // Everything that can fail for a wrong option fails here, before a thread runs.
  std::optional<Address> udp;
  // Parsed ahead of the recording, so a malformed --udp throws before a file is opened. --send has
  // no default host, so a bare port is refused there.
  if (!options_.udp.empty()) udp = parse_address(options_.udp, "127.0.0.1");
  if (!options_.send.empty()) sender_ = std::make_unique<EventSender>(parse_address(options_.send));
  if (!options_.record.empty()) recorder_ = std::make_unique<Recorder>(options_.record, rate);
  if (udp) {
    receiver_ = std::make_unique<UdpReceiver>(
        io_, *udp, [this](datagram::Parsed&& input) { received(std::move(input)); }, log_);
    if (status_) status_->update([](serve::FeedCounts&) {});  // the page shows the feed
    boost::system::error_code ec;
    const auto address = boost::asio::ip::make_address(udp->host, ec);
    if (udp->host != "localhost" && (ec || !address.is_loopback())) {
      log_("udp: taking datagrams on " + udp->host + ":" + std::to_string(receiver_->port()) +
           " from any machine that reaches it; no token guards the feed");
    }
    // Started last: receiver_ is assigned, which received() relies on, and its first receive is
    // pending, so run() has work and does not return at once.
    thread_ = std::thread([this] { io_.run(); });
  }
}

// The thread must be joined before the members its handlers use are destroyed. The recording is
// not finished here; that takes finish().
Session::~Session() {
  io_.stop();
  if (thread_.joinable()) thread_.join();
}

std::uint16_t Session::udp_port() const { return receiver_ ? receiver_->port() : 0; }

Counts Session::feed() const { return receiver_ ? receiver_->counts() : Counts{}; }

void Session::received(datagram::Parsed&& input) {
  // Runs on the receiver's thread. Event datagrams (another panel's --send)
  // are counted by the receiver and not acted on: key events come from gauges.
  bool queued = false;
  if (input.ok() && !input.event) {
    serve::InputBatch batch;
    batch.source = serve::InputSource::Udp;
    for (auto& a : input.batch) {
      if (a.named.empty()) {
        batch.variables.push_back({a.token, a.value});
      } else {
        batch.named.push_back({std::move(a.named), static_cast<std::int32_t>(a.value)});
      }
    }
    queued = sink_ && sink_(std::move(batch));
  }
  if (!status_) return;
  // The receiver counts a datagram before passing it on, so this snapshot includes the current
  // one. Its totals are assigned below, while applied and dropped are known only here and are
  // added up.
  const Counts c = receiver_->counts();
  status_->update([&](serve::FeedCounts& f) {
    using datagram::Fault;
    f.datagrams = c.received;
    if (queued) ++f.applied;
    if (input.ok() && !input.event && !queued) ++f.dropped;
    f.malformed = c.refused[static_cast<int>(Fault::Malformed)] +
                  c.refused[static_cast<int>(Fault::TooLarge)];
    f.unknown_names = c.refused[static_cast<int>(Fault::UnknownName)];
    f.not_numbers = c.refused[static_cast<int>(Fault::NotANumber)];
    f.last_problem = c.last_error;
  });
}

void Session::applied(double time, const serve::InputBatch& batch) {
  if (!recorder_ || !recording_.load() || recorder_->failed()) return;
  // Changes only: a feed sends every value in every datagram, most of them
  // as they were. Recording again (switched off and on) starts afresh.
  if (restarted_.exchange(false) || last_values_.size() > kRememberedValues) {
    last_values_.clear();
    last_named_.clear();
  }
  for (const auto& v : batch.variables) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v.value, sizeof bits);  // NaN as NaN, -0 apart from 0
    // A new token is inserted and recorded; a known one is recorded only when its bits differ. The
    // values 5, 5, 6 give two entries.
    const auto [it, added] = last_values_.try_emplace(v.token, bits);
    if (!added && it->second == bits) continue;
    it->second = bits;
    recorder_->variable(time, v.token, v.value);
  }
  for (const auto& n : batch.named) {
    const auto [it, added] = last_named_.try_emplace(n.name, n.value);
    if (!added && it->second == n.value) continue;
    it->second = n.value;
    recorder_->named(time, n.name, n.value);
  }
  for (const auto& c : batch.clicks) {
    if (c.gauge.empty()) {
      recorder_->click(time, "", c.x, c.y, c.kind);
    } else {
      recorder_->click(time, c.gauge, c.gauge_x, c.gauge_y, c.kind);
    }
  }
  // False marks keys that came in as input, which are recorded as events to replay.
  for (const auto& k : batch.keys) recorder_->key_event(time, k.id, k.arg, false);
  check_recorder();
}

void Session::check_recorder() {
  if (!recorder_ || !recorder_->failed() || told_) return;
  told_ = true;  // once: recording stopped
  log_("record: " + recorder_->error());
}

// Recorder::write() completes the error text before it sets the failed flag and leaves it alone
// afterwards, so testing failed() first lets another thread read it.
std::string Session::record_error() const {
  return recorder_ && recorder_->failed() ? recorder_->error() : std::string();
}

void Session::key_events(double time, std::span<const KeyEvent> events) {
  for (const auto& e : events) {
    if (sender_) sender_->send({e.id, e.arg});
    // True makes the recorder write a comment line instead of an event: replaying the click sends
    // the key again, and an event would double it. Sending above does not depend on the recording
    // switch.
    if (recorder_ && recording_.load() && !recorder_->failed())
      recorder_->key_event(time, e.id, e.arg, true);
  }
  check_recorder();
}

// The new hooks hold `this`, so the session must outlive their last call. Each call wraps what is
// there, so installing twice would send and record twice.
void Session::install(serve::PanelHooks& hooks) {
  if (recorder_) {
    hooks.applied = [this, before = std::move(hooks.applied)](double time,
                                                              const serve::InputBatch& batch) {
      if (before) before(time, batch);
      applied(time, batch);
    };
  }
  if (recorder_ || sender_) {
    hooks.key_events = [this, before = std::move(hooks.key_events)](
                           double time, std::span<const KeyEvent> events) {
      if (before) before(time, events);
      key_events(time, events);
    };
  }
}

void Session::finish() {
  if (finished_) return;
  // Set before anything can throw, so a second call does nothing even after a failed recording.
  finished_ = true;
  io_.stop();
  if (thread_.joinable()) thread_.join();
  if (recorder_) recorder_->finish();
}

}  // namespace panelhost::livedata
