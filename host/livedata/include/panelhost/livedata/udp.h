// Live data over UDP: the receiver that turns datagrams into batches for the
// panel, and the sender that passes the gauges' key events on to a simulator.
#pragma once

#include <array>
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "panelhost/datagram.h"

namespace panelhost::livedata {

struct Address {
  std::string host;
  std::uint16_t port = 0;
};

// "PORT", "HOST:PORT" or "[V6ADDRESS]:PORT". A missing host is `default_host`
// (none: the host is required). Throws HostError naming the text.
Address parse_address(std::string_view text, std::string_view default_host = {});

// What the receiver has seen since it started.
struct Counts {
  std::uint64_t received = 0;  // datagrams
  std::uint64_t batches = 0;   // good batches handed on
  std::uint64_t events = 0;    // good event datagrams handed on
  std::uint64_t values = 0;    // variable values in the good batches
  // Refused datagrams by kind, indexed by datagram::Fault (None stays 0).
  std::array<std::uint64_t, datagram::FAULT_KINDS> refused{};
  std::string last_error;  // the latest refusal's one line, "" when none
  std::uint64_t refused_total() const;
};

class UdpReceiver {
 public:
  // Gets every datagram once it is counted: a batch, an event, or a refused
  // one (fault set, nothing in it). Runs on the thread that runs the
  // io_context; it must hand the input on quickly (a queue).
  using Sink = std::function<void(datagram::Parsed&& input)>;
  // Gets one line now and then about refused datagrams (at most one a second,
  // with the count of those not told).
  using Log = std::function<void(const std::string& line)>;

  // Binds a UDP socket at `where` and starts receiving on `io`. A port of 0
  // takes a free one (port() tells which). Throws HostError when it cannot bind.
  UdpReceiver(boost::asio::io_context& io, const Address& where, Sink sink, Log log = {},
              datagram::Options options = {});
  ~UdpReceiver();
  UdpReceiver(const UdpReceiver&) = delete;
  UdpReceiver& operator=(const UdpReceiver&) = delete;

  std::uint16_t port() const { return port_; }
  // Safe from any thread.
  Counts counts() const;
  // Stops receiving (from the io_context's thread, or once it has stopped).
  void close();

 private:
  void receive();
  void handle(std::size_t size);

  boost::asio::ip::udp::socket socket_;
  boost::asio::ip::udp::endpoint sender_;
  // Larger than any UDP payload, so an oversized datagram is seen whole and
  // refused rather than cut.
  std::vector<char> buffer_ = std::vector<char>(65536);
  Sink sink_;
  Log log_;
  datagram::Options options_;
  std::uint16_t port_ = 0;

  mutable std::mutex mutex_;
  Counts counts_;
  std::chrono::steady_clock::time_point last_log_{};
  std::uint64_t untold_ = 0;
};

// Sends key events as datagrams ("event=0x10065,arg=0,name=com1_preset_mhz_inc") to
// one address. send() never blocks: a datagram the system cannot take at once
// is counted as failed.
class EventSender {
 public:
  // Resolves HOST:PORT once. Throws HostError when it cannot.
  explicit EventSender(const Address& to);
  ~EventSender();
  EventSender(const EventSender&) = delete;
  EventSender& operator=(const EventSender&) = delete;

  void send(const datagram::Event& event);
  // Sends a datagram as it is (`panelhost send` uses it for batches).
  bool send_text(std::string_view text);
  std::uint64_t sent() const { return sent_; }
  std::uint64_t failed() const { return failed_; }

 private:
  boost::asio::io_context io_;
  boost::asio::ip::udp::socket socket_;
  boost::asio::ip::udp::endpoint to_;
  std::atomic<std::uint64_t> sent_ = 0;
  std::atomic<std::uint64_t> failed_ = 0;
};

}  // namespace panelhost::livedata
