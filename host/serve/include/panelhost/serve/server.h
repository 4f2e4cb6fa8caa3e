// The live panel's web server: the page, its assets (compiled in), the JSON
// API and the WebSocket that carries tiles to the page and the page's clicks
// back. HTTP and WebSocket through Boost.Beast; the network runs on its own
// thread(s), apart from the panel thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "panelhost/serve/inputs.h"
#include "panelhost/serve/panel_loop.h"
#include "panelhost/serve/views.h"

namespace panelhost::serve {

// The recorder's switch, where the server was started with one.
struct RecordControl {
  std::function<bool()> recording;
  std::function<void(bool)> set;
  std::string file;
  std::function<std::string()> error;  // why recording stopped, "" while it goes on
};

struct ServerOptions {
  std::string host = "127.0.0.1";
  std::uint16_t port = 8080;  // 0: any free port
  // Required for any address but loopback; empty on loopback: no token.
  std::string token;
  std::size_t max_clients = 16;       // WebSocket clients at once
  std::size_t max_connections = 64;   // connections at once
  std::size_t max_body = 64 * 1024;   // request body bytes
  std::size_t max_header = 8 * 1024;  // request head bytes
  double requests_per_second = 100;   // per connection, and WebSocket messages per client
  double stall_timeout = 5;           // seconds a client may take to take one message
  // A connection's time to send a complete, authorised request; those that
  // have not yet hold at most half the connections, the oldest closed first.
  std::chrono::milliseconds request_timeout{5000};
  int threads = 1;
  const FeedStatus* feed = nullptr;
  // The screens served as /screen/NAME (checked against the panel's gauges).
  std::vector<Screen> screens;
  std::optional<RecordControl> record;
  // One line for the log (never given a token or a request's target).
  std::function<void(const std::string&)> log;
};

class Server {
 public:
  // Binds the address; throws HostError when it cannot.
  Server(PanelLoop& loop, ServerOptions options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  std::uint16_t port() const;
  // The address to open, with the token where there is one.
  std::string url() const;

  // Runs the network threads until stop(); returns when they ended.
  void run();
  // Tells every client the server is stopping, closes, and ends run(). Any thread.
  void stop();
  // The panel thread published a frame: clients are sent it. Any thread.
  void frame_ready();
  // Stops on SIGINT or SIGTERM (while run() runs).
  void stop_on_signals();

  std::size_t clients() const;

  // Without the network, for tests and fuzzing: what one connection answers
  // to `http` (the bytes a client sends, then closes), read and answered as
  // a connection reads and answers them. Each request in turn, until one is
  // incomplete or broken, asks to close, or is a WebSocket upgrade; after an
  // accepted upgrade the client sends `frames` (masked WebSocket frames) and
  // each message is handled as a session handles it.
  struct Exchange {
    std::vector<std::string> responses;  // each response as sent, the handshake's too
    bool upgraded = false;               // a WebSocket handshake was accepted
    std::size_t messages = 0;            // WebSocket messages read after it
  };
  Exchange exchange(std::string_view http, std::string_view frames = {});

 public:
  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace panelhost::serve
