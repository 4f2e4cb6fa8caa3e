// A live panel on a loopback port for tests, and small HTTP and WebSocket
// clients to talk to it.
#pragma once

// clang-format off
#include <utility>  // before Asio 1.74, which uses std::exchange without it
// clang-format on

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "panelhost/panel.h"
#include "panelhost/serve/panel_loop.h"
#include "panelhost/serve/server.h"

namespace live_test {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// The default panel, running and served; stopped and joined on destruction.
class Live {
 public:
  explicit Live(panelhost::serve::ServerOptions server = {},
                panelhost::serve::LoopOptions loop = defaults())
      : loop_(std::move(loop)), server_(loop_, with_port(std::move(server))) {
    loop_.start([this] {
      server_.frame_ready();
      {
        std::lock_guard lock(mutex_);
        ++frames_;
      }
      ready_.notify_all();
    });
    thread_ = std::thread([this] { server_.run(); });
  }
  ~Live() {
    server_.stop();
    thread_.join();
    loop_.stop();
  }
  static panelhost::serve::LoopOptions defaults() {
    panelhost::serve::LoopOptions o;
    o.panel = panelhost::render::default_panel();
    o.rate = 60;
    return o;
  }
  panelhost::serve::PanelLoop& loop() { return loop_; }
  panelhost::serve::Server& server() { return server_; }
  std::uint16_t port() const { return server_.port(); }
  // Waits for `pred` to hold: checked again after each published frame, and
  // at least every 100 ms, for at most thirty seconds (a sanitizer is slow).
  template <class Pred>
  bool wait_for(Pred pred) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!pred()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::unique_lock lock(mutex_);
      const auto seen = frames_;
      ready_.wait_for(lock, std::chrono::milliseconds(100), [&] { return frames_ != seen; });
    }
    return true;
  }

 private:
  static panelhost::serve::ServerOptions with_port(panelhost::serve::ServerOptions o) {
    o.port = 0;
    return o;
  }
  panelhost::serve::PanelLoop loop_;
  panelhost::serve::Server server_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::uint64_t frames_ = 0;
};

struct Reply {
  int status = 0;
  std::string body;
  std::string set_cookie;
};

inline Reply request(std::uint16_t port, http::verb verb, const std::string& target,
                     const std::string& body = "",
                     const std::map<std::string, std::string>& headers = {},
                     const std::string& address = "127.0.0.1") {
  net::io_context io;
  tcp::socket socket(io);
  socket.connect({net::ip::make_address(address), port});
  http::request<http::string_body> req{verb, target, 11};
  req.set(http::field::host, address + ":" + std::to_string(port));
  if (!body.empty()) req.set(http::field::content_type, "application/json");
  for (const auto& [k, v] : headers) req.set(k, v);
  req.body() = body;
  req.prepare_payload();
  beast::error_code ec;
  http::write(socket, req, ec);  // a connection the server refused may be gone already
  if (ec) return {0, ec.message(), ""};
  beast::flat_buffer buffer;
  http::response<http::string_body> res;
  http::read(socket, buffer, res, ec);
  if (ec) return {0, ec.message(), ""};
  return {static_cast<int>(res.result_int()), res.body(),
          std::string(res[http::field::set_cookie])};
}

inline Reply get(std::uint16_t port, const std::string& target) {
  return request(port, http::verb::get, target);
}
inline Reply post(std::uint16_t port, const std::string& target, const std::string& body) {
  return request(port, http::verb::post, target, body);
}

// A WebSocket client of the page's protocol.
class Client {
 public:
  explicit Client(std::uint16_t port, const std::string& query = "", int receive_buffer = 0)
      : ws_(io_) {
    auto& socket = beast::get_lowest_layer(ws_);
    socket.open(tcp::v4());
    if (receive_buffer > 0)
      socket.set_option(net::socket_base::receive_buffer_size(receive_buffer));
    socket.connect({net::ip::make_address("127.0.0.1"), port});
    ws_.handshake("127.0.0.1:" + std::to_string(port), "/ws" + query);
    ws_.binary(false);
  }
  void send(const std::string& text) { ws_.write(net::buffer(text)); }
  // The next message (a frame, or the answer to a view); empty when the
  // connection closed, or when none came in ten seconds (the connection is
  // then closed: the test fails rather than hangs).
  std::vector<std::uint8_t> frame() {
    beast::flat_buffer buffer;
    beast::error_code ec;
    bool done = false;
    ws_.async_read(buffer, [&](beast::error_code e, std::size_t) {
      ec = e;
      done = true;
    });
    io_.restart();
    io_.run_for(std::chrono::seconds(10));
    if (!done) {
      beast::get_lowest_layer(ws_).close(ec);
      io_.restart();
      io_.run();
      ec = net::error::timed_out;
    }
    if (ec) {
      closed = ec;
      return {};
    }
    const auto data = buffer.data();
    const auto* p = static_cast<const std::uint8_t*>(data.data());
    return {p, p + data.size()};
  }
  beast::error_code closed;
  std::string close_reason() const { return std::string(ws_.reason().reason.c_str()); }

 private:
  net::io_context io_;
  beast::websocket::stream<tcp::socket> ws_;
};

// Fields of a frame message.
struct FrameHeader {
  bool restart = false;
  std::uint32_t frame = 0;
  std::uint32_t ack = 0;
  int width = 0;
  int height = 0;
  int tiles = 0;
};

inline FrameHeader header(const std::vector<std::uint8_t>& m) {
  auto u16 = [&](std::size_t at) { return m[at] | m[at + 1] << 8; };
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(u16(at)) | static_cast<std::uint32_t>(u16(at + 2)) << 16;
  };
  if (m.size() < 22 || m[0] != 'P' || m[1] != 'T') return {};
  return {(m[3] & 1) != 0, u32(4), u32(8), u16(12), u16(14), u16(20)};
}

}  // namespace live_test
