/*
 * Receives and sends datagrams over UDP. The receiver keeps one asynchronous receive pending:
 * receive() arms it, and its handler calls handle(), which parses, counts, logs and passes the
 * result to the sink, then arms the next. The counts are shared with other threads under mutex_.
 * The sender works synchronously on a non-blocking socket. Both constructors resolve their address
 * and throw when setup fails; later network errors are absorbed or counted.
 */
#include "panelhost/livedata/udp.h"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/socket_base.hpp>
#include <charconv>

#include "panelhost/error.h"
#include "panelhost/quote.h"

namespace panelhost::livedata {

namespace asio = boost::asio;
using asio::ip::udp;

Address parse_address(std::string_view text, std::string_view default_host) {
  const std::string bad = "malformed address " + quote(text) + ": expected " +
                          (default_host.empty() ? "HOST:PORT" : "PORT or HOST:PORT");
  Address out;
  std::string_view port = text;
  // The last colon splits host from port: "[::1]:5000" gives "::1" and "5000", while "::1:5000"
  // leaves colons in the host and is refused. ":5000" is refused even with a default host, which
  // applies only to text without a colon.
  if (auto colon = text.rfind(':'); colon != std::string_view::npos) {
    std::string_view host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
      host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string_view::npos) {
      throw HostError(bad + " (write an IPv6 address in brackets)");
    }
    if (host.empty()) throw HostError(bad);
    out.host = std::string(host);
    port = text.substr(colon + 1);
  } else if (default_host.empty()) {
    throw HostError(bad);
  } else {
    out.host = std::string(default_host);
  }
  unsigned value = 0;
  // from_chars takes no sign or leading space for an unsigned value, and the check of p refuses
  // trailing text such as "80x". 70000 parses but is out of range; port 0 passes, for binding to a
  // free port.
  auto [p, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  if (port.empty() || ec != std::errc() || p != port.data() + port.size() || value > 65535) {
    throw HostError(bad);
  }
  out.port = static_cast<std::uint16_t>(value);
  return out;
}

std::uint64_t Counts::refused_total() const {
  std::uint64_t total = 0;
  for (auto n : refused) total += n;
  return total;
}

namespace {

// Blocks until the lookup is done and takes the first result, whose protocol decides whether the
// socket is IPv4 or IPv6.
udp::endpoint resolve(asio::io_context& io, const Address& address) {
  boost::system::error_code ec;
  udp::resolver resolver(io);
  auto results = resolver.resolve(address.host, std::to_string(address.port), ec);
  if (ec || results.empty()) {
    throw HostError("cannot resolve " + quote(address.host) +
                    "': " + (ec ? ec.message() : "no address"));
  }
  return *results.begin();
}

}  // namespace

UdpReceiver::UdpReceiver(asio::io_context& io, const Address& where, Sink sink, Log log,
                         datagram::Options options)
    : socket_(io), sink_(std::move(sink)), log_(std::move(log)), options_(options) {
  const std::string what = "cannot receive on UDP " + where.host + ":" + std::to_string(where.port);
  udp::endpoint endpoint = resolve(io, where);
  boost::system::error_code ec;
  // Each step runs only if the one before succeeded, so ec still holds the first failure when it
  // is reported.
  socket_.open(endpoint.protocol(), ec);
  if (!ec) socket_.bind(endpoint, ec);
  // A larger receive buffer rides out a burst while the panel is busy.
  if (!ec) socket_.set_option(asio::socket_base::receive_buffer_size(1 << 20), ec);
  if (ec) throw HostError(what + ": " + ec.message());
  // Read back from the socket, because a requested port of 0 becomes a real one only on binding.
  port_ = socket_.local_endpoint().port();
  receive();
}

UdpReceiver::~UdpReceiver() = default;

void UdpReceiver::close() {
  boost::system::error_code ec;
  socket_.close(ec);
}

Counts UdpReceiver::counts() const {
  std::lock_guard lock(mutex_);
  return counts_;
}

void UdpReceiver::receive() {
  // One receive is pending at a time, so buffer_ and sender_ serve a single datagram, and handle()
  // returns before they are used again.
  socket_.async_receive_from(asio::buffer(buffer_), sender_,
                             [this](const boost::system::error_code& ec, std::size_t size) {
                               // Closing or destroying the socket cancels the receive. This
                               // returns before touching a member, since the receiver may already
                               // be gone.
                               if (ec == asio::error::operation_aborted) return;
                               if (!ec) handle(size);
                               // Other errors (an ICMP port unreachable reported
                               // on some systems) end one receive, not the feed.
                               if (socket_.is_open()) receive();
                             });
}

void UdpReceiver::handle(std::size_t size) {
  datagram::Parsed parsed = datagram::parse(std::string_view(buffer_.data(), size), options_);
  std::string line;
  {
    std::lock_guard lock(mutex_);
    ++counts_.received;
    if (parsed.ok()) {
      if (parsed.event) {
        ++counts_.events;
      } else {
        ++counts_.batches;
        counts_.values += parsed.batch.size();
      }
    } else {
      ++counts_.refused[static_cast<std::size_t>(parsed.fault)];
      counts_.last_error = parsed.error;
      auto now = std::chrono::steady_clock::now();
      // With refusals at 0, 0.3, 0.6 and 1.2 s and the first one told, the next two add to untold_
      // and the last line ends in "(and 2 more refused)".
      if (log_ && now - last_log_ >= std::chrono::seconds(1)) {
        line = "udp: " + parsed.error;
        if (untold_ > 0) {
          line += " (and " + std::to_string(untold_) + " more refused)";
        }
        untold_ = 0;
        last_log_ = now;
      } else {
        ++untold_;
      }
    }
  }
  // Log and sink run outside the lock: Session's sink calls counts(), which takes the same mutex
  // and would deadlock.
  if (!line.empty()) log_(line);
  if (sink_) sink_(std::move(parsed));
}

EventSender::EventSender(const Address& to) : socket_(io_) {
  to_ = resolve(io_, to);
  boost::system::error_code ec;
  socket_.open(to_.protocol(), ec);
  // Makes a full send buffer an error from send_to instead of a wait, so the panel thread is not
  // held up.
  if (!ec) socket_.non_blocking(true, ec);
  if (ec) {
    throw HostError("cannot send to UDP " + to.host + ":" + std::to_string(to.port) + ": " +
                    ec.message());
  }
}

EventSender::~EventSender() = default;

bool EventSender::send_text(std::string_view text) {
  boost::system::error_code ec;
  // Success means the system took the datagram, not that it arrived. Errors come back in ec, so a
  // failed send is counted and does not throw.
  socket_.send_to(asio::buffer(text.data(), text.size()), to_, 0, ec);
  if (ec) {
    ++failed_;
    return false;
  }
  ++sent_;
  return true;
}

void EventSender::send(const datagram::Event& event) { send_text(datagram::format_event(event)); }

}  // namespace panelhost::livedata
