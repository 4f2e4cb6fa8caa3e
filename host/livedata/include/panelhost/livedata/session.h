// Live data for `panelhost serve`: the options --udp, --send, --no-act and
// --record, and the session that carries them out around the panel thread.
//
//   livedata::Options data;
//   livedata::add_options(command, data);             // when the command is set up
//   ...
//   livedata::Session session(data, rate, loop.sink(), &feed_status);  // throws HostError
//   options.act_on_key_events = session.act_on_key_events();
//   session.install(options.hooks);                    // before the panel thread starts
//   ...                                                // the panel runs
//   loop.stop();
//   session.finish();                                  // throws HostError (recording)
#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>

#include "panelhost/livedata/recorder.h"
#include "panelhost/livedata/udp.h"
#include "panelhost/serve/inputs.h"

namespace CLI {
class App;
}

namespace panelhost::livedata {

struct Options {
  std::string udp;      // [HOST:]PORT to receive datagrams on; host 127.0.0.1 unless given
  std::string send;     // HOST:PORT to send the gauges' key events to
  bool no_act = false;  // the local aircraft does not carry out key events
  std::string record;   // flight file to record the session in
};

// Adds --udp, --send, --no-act and --record to a command.
void add_options(CLI::App& command, Options& options);

class Session {
 public:
  using Log = std::function<void(const std::string& line)>;

  // Opens what the options ask for before anything runs: binds the UDP port,
  // resolves the --send address, opens the recording (`rate` is the panel's,
  // for the recording's opening comment). Datagrams go to `sink` as batches
  // from the UDP source; `status` (may be null) gets the feed's counts. Lines
  // about refused datagrams go to `log` (standard error when empty). Throws
  // HostError.
  Session(const Options& options, double rate, serve::InputSink sink,
          serve::FeedStatus* status = nullptr, Log log = {});
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool act_on_key_events() const { return !options_.no_act; }
  // The port datagrams are received on (0 without --udp).
  std::uint16_t udp_port() const;
  // Chains the session's work into the panel's hooks (what was there still
  // runs first): applied batches are recorded, key events sent and recorded.
  void install(serve::PanelHooks& hooks);

  // The page's record switch: while off, nothing is recorded (any thread).
  // Recording stops for good when a write fails (record_error() says why).
  bool recording() const { return recorder_ && recording_.load() && !recorder_->failed(); }
  void set_recording(bool on) {
    if (on && !recording_.load()) restarted_.store(true);
    recording_.store(on);
  }
  // Why recording stopped, "" while it has not failed (any thread).
  std::string record_error() const;

  Counts feed() const;
  const EventSender* sender() const { return sender_.get(); }
  const Recorder* recorder() const { return recorder_.get(); }

  // Stops receiving and finishes the recording (flushed, closed, renamed).
  // Call it once the panel thread has stopped. Throws HostError when the
  // recording cannot be written.
  void finish();

 private:
  void received(datagram::Parsed&& input);
  void applied(double time, const serve::InputBatch& batch);
  void key_events(double time, std::span<const KeyEvent> events);

  Options options_;
  serve::InputSink sink_;
  serve::FeedStatus* status_;
  Log log_;
  boost::asio::io_context io_;
  std::unique_ptr<UdpReceiver> receiver_;
  std::thread thread_;
  std::unique_ptr<EventSender> sender_;
  std::unique_ptr<Recorder> recorder_;
  std::atomic<bool> recording_ = true;
  bool finished_ = false;
  // Panel thread: the last value recorded of each variable (at most this
  // many, then afresh), and whether a failed recording was told.
  static constexpr std::size_t kRememberedValues = 65536;
  std::atomic<bool> restarted_ = false;
  std::unordered_map<std::uint32_t, std::uint64_t> last_values_;
  std::unordered_map<std::string, std::int32_t> last_named_;
  bool told_ = false;
  void check_recorder();
};

}  // namespace panelhost::livedata
