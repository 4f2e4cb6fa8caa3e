// Many clients of `panelhost serve` at once: N WebSocket connections on one
// thread, each taking every frame message it is sent (not decoding the tiles),
// and optionally a UDP feed that changes the aircraft's attitude, heading,
// speed and altitude on every tick so the panel moves. Prints one line of
// JSON: frames a second each client received, with bytes.
//
//   live_clients --port P [--clients N] [--seconds S] [--warmup S]
//                [--udp PORT --motion-rate HZ] [--view JSON]...
//
// Each --view adds one client that asks for that view first (the page's
// message, {"t":"view","gauge":"pfd","w":2048,"h":1536}); the N clients
// show the panel at scale 1.

// clang-format off
#include <utility>  // before Asio 1.74, which uses std::exchange without it
// clang-format on

#include <algorithm>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using udp = net::ip::udp;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
  int port = 0;
  int clients = 10;
  double seconds = 10;
  double warmup = 2;
  int udp_port = 0;
  double motion_rate = 60;
  std::vector<std::string> views;
};

// The window is half-open: with the default 2 s warmup and 10 s run, a message at exactly 2 s
// counts and one at exactly 12 s does not.
struct Window {
  Clock::time_point from;
  Clock::time_point to;
  bool counting(Clock::time_point t) const { return t >= from && t < to; }
};

// Each step's handler starts the next: connect, handshake, the optional view message, then a read
// loop. Every handler holds a shared_ptr to the client, so it lives as long as an operation is
// pending. After an error no further step is started.
class Client : public std::enable_shared_from_this<Client> {
 public:
  // Options and window are kept as references, so both must outlive the client; main declares them
  // before the client list.
  Client(net::io_context& ioc, const Options& o, const Window& w, std::string view = {})
      : ws_(net::make_strand(ioc)), options_(o), window_(w), view_(std::move(view)) {}

  void start() {
    const tcp::endpoint at(net::ip::make_address("127.0.0.1"),
                           static_cast<unsigned short>(options_.port));
    beast::get_lowest_layer(ws_).async_connect(at, [self =
                                                        shared_from_this()](beast::error_code ec) {
      if (ec) return self->fail("connect", ec);
      // The TCP stream's own timer has to be off before the WebSocket layer's timeouts take over,
      // or the two would interfere.
      beast::get_lowest_layer(self->ws_).expires_never();
      self->ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
      // Raises the limit to 64 MiB (67,108,864 bytes); a larger message ends the read with an
      // error.
      self->ws_.read_message_max(64u << 20);
      self->ws_.async_handshake("127.0.0.1:" + std::to_string(self->options_.port), "/ws",
                                [self](beast::error_code ec) {
                                  if (ec) return self->fail("handshake", ec);
                                  if (!self->view_.empty()) {
                                    self->ws_.text(true);
                                    beast::error_code wec;
                                    // This write blocks the one thread that serves all clients. No
                                    // read or other write is under way on this stream yet, so it
                                    // cannot overlap with one.
                                    self->ws_.write(net::buffer(self->view_), wec);
                                    if (wec) return self->fail("view", wec);
                                  }
                                  self->read();
                                });
    });
  }

  void stop() {
    // Posted to the stream's strand so the close runs in turn with the client's handlers. It skips
    // the WebSocket closing handshake; the pending read then ends with operation_aborted, which
    // read() does not count as a failure.
    net::post(ws_.get_executor(), [self = shared_from_this()] {
      beast::error_code ignored;
      beast::get_lowest_layer(self->ws_).socket().close(ignored);
    });
  }

  std::uint64_t frames = 0;  // messages with tiles in the window
  std::uint64_t bytes = 0;
  // Last number minus first, plus one: first 100 and last 160 give 61. Messages without tiles
  // extend this span but do not add to `frames`.
  std::uint64_t server_frames = 0;  // the server's frame numbers the window spanned
  bool failed = false;

 private:
  void read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t n) {
      if (ec) {
        // Errors caused by stop(), a normal WebSocket close or anything after the window has ended
        // finish the loop quietly; other errors mark the client as failed.
        if (ec != net::error::operation_aborted && ec != websocket::error::closed &&
            Clock::now() < self->window_.to) {
          self->fail("read", ec);
        }
        return;
      }
      self->took(n);
      // async_read appends to the buffer, so without emptying it took() would look at the previous
      // message's header again.
      self->buffer_.consume(self->buffer_.size());
      self->read();
    });
  }

  void took(std::size_t n) {
    const auto now = Clock::now();
    const auto data = static_cast<const unsigned char*>(buffer_.data().data());
    // The highest byte read below is data[21], hence at least 22 bytes; the length test must come
    // first.
    if (n < 22 || data[0] != 'P' || data[1] != 'T') return;
    // Little-endian: bytes 2C 01 00 00 give 300. The top byte is widened to unsigned before the
    // shift, as shifting it as an int could reach the sign bit.
    const std::uint32_t frame =
        data[4] | data[5] << 8 | data[6] << 16 | std::uint32_t(data[7]) << 24;
    const unsigned tiles = data[20] | data[21] << 8;
    if (!window_.counting(now)) return;
    // Zero stands for "no frame counted yet".
    if (first_frame_ == 0) first_frame_ = frame;
    server_frames = frame - first_frame_ + 1;
    if (tiles == 0) return;
    ++frames;
    bytes += n;
  }

  void fail(const char* what, beast::error_code ec) {
    failed = true;
    std::fprintf(stderr, "live_clients: %s: %s\n", what, ec.message().c_str());
  }

  websocket::stream<beast::tcp_stream> ws_;
  const Options& options_;
  const Window& window_;
  std::string view_;
  beast::flat_buffer buffer_;
  std::uint32_t first_frame_ = 0;
};

// Attitude, heading, speed and altitude changing on every tick.
class Motion {
 public:
  // 60 Hz gives a period of about 16.67 ms. parse() has already refused rates of zero or less, so
  // the division is sound.
  Motion(net::io_context& ioc, const Options& o)
      : socket_(ioc, udp::v4()),
        timer_(ioc),
        to_(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(o.udp_port)),
        period_(std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(1 / o.motion_rate))) {}

  void start() {
    next_ = Clock::now();
    tick();
  }
  void stop() {
    // Cancelling still runs the wait handler, which ignores its error code and calls tick(). The
    // flag makes that tick return without setting the timer again; otherwise ioc.run() would not
    // end.
    stopped_ = true;
    timer_.cancel();
  }

 private:
  void tick() {
    if (stopped_) return;
    // Motion time advances 1/60 per tick whatever the rate, so at 30 Hz the values change half as
    // fast in real time. The heading turns full circle in 2400 ticks (t = 40).
    const double t = n_++ / 60.0;
    char line[256];
    // The longest line these ranges can give is well under 256 characters, so len is the real
    // length and not that of a cut text.
    const int len = std::snprintf(
        line, sizeof line,
        "heading_magnetic=%.2f,heading_indicated=%.2f,bank=%.2f,pitch=%.2f,"
        "indicated_airspeed=%.1f,altitude=%.0f,vertical_speed=%.0f",
        std::fmod(t * 9, 360), std::fmod(t * 9, 360), 20 * std::sin(t), 5 * std::sin(t / 2),
        200 + 40 * std::sin(t / 3), 8000 + 1500 * std::sin(t / 5), 1500 * std::cos(t / 5));
    beast::error_code ignored;
    socket_.send_to(net::buffer(line, static_cast<std::size_t>(len)), to_, 0, ignored);
    // Counted from the previous deadline, not from now, so a late tick does not shift the later
    // ones; after a delay, overdue ticks follow at once until caught up.
    next_ += period_;
    timer_.expires_at(next_);
    timer_.async_wait([this](beast::error_code) { tick(); });
  }

  udp::socket socket_;
  net::steady_timer timer_;
  udp::endpoint to_;
  Clock::duration period_;
  Clock::time_point next_;
  std::uint64_t n_ = 0;
  bool stopped_ = false;
};

// Exits with 2, which keeps bad arguments distinct from the 1 that main returns when a client
// failed.
[[noreturn]] void usage(const char* why) {
  std::fprintf(stderr, "live_clients: %s\n", why);
  std::exit(2);
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Every option takes a value, so a last argument standing alone is refused before its name is
    // looked at.
    if (i + 1 >= argc) usage(("no value after " + a).c_str());
    const char* v = argv[++i];
    if (a == "--port") {
      o.port = std::atoi(v);
    } else if (a == "--clients") {
      o.clients = std::atoi(v);
    } else if (a == "--seconds") {
      o.seconds = std::atof(v);
    } else if (a == "--warmup") {
      o.warmup = std::atof(v);
    } else if (a == "--udp") {
      o.udp_port = std::atoi(v);
    } else if (a == "--motion-rate") {
      o.motion_rate = std::atof(v);
    } else if (a == "--view") {
      o.views.emplace_back(v);
    } else {
      usage(("unknown option " + a).c_str());
    }
  }
  // atoi and atof give 0 for text that is not a number, so `--port abc` is caught here. Zero
  // clients are allowed, for runs with only --view clients.
  if (o.port <= 0 || o.clients < 0 || o.seconds <= 0 || o.motion_rate <= 0)
    usage("usage: live_clients --port P [--clients N] [--seconds S] [--udp PORT]");
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse(argc, argv);
  net::io_context ioc;
  Window window;
  const auto begun = Clock::now();
  const auto seconds = [](double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
  };
  // The clock starts before any client connects, so the warmup has to cover connecting and
  // handshakes too.
  window.from = begun + seconds(o.warmup);
  window.to = window.from + seconds(o.seconds);

  std::vector<std::shared_ptr<Client>> clients;
  for (int i = 0; i < o.clients; ++i) {
    clients.push_back(std::make_shared<Client>(ioc, o, window));
    clients.back()->start();
  }
  // These follow the plain clients, so in the JSON array the views come last, in command-line
  // order.
  for (const auto& view : o.views) {
    clients.push_back(std::make_shared<Client>(ioc, o, window, view));
    clients.back()->start();
  }
  std::unique_ptr<Motion> motion;
  if (o.udp_port > 0) {
    motion = std::make_unique<Motion>(ioc, o);
    motion->start();
  }
  net::steady_timer end(ioc);
  end.expires_at(window.to);
  // The read loops and the motion timer renew themselves, so this handler is what lets ioc.run()
  // return.
  end.async_wait([&](beast::error_code) {
    for (auto& c : clients) c->stop();
    if (motion) motion->stop();
  });
  // All handlers run on this thread, and the counters are read only after it returns, so they need
  // no locks.
  ioc.run();

  std::vector<double> fps;
  std::printf("{\"seconds\":%.3f,\"clients\":[", o.seconds);
  for (std::size_t i = 0; i < clients.size(); ++i) {
    const auto& c = *clients[i];
    // Divided by the requested length, not by the time a client was connected: 600 frames in 10 s
    // give 60, and a client that drops out halfway shows a lower rate.
    fps.push_back(static_cast<double>(c.frames) / o.seconds);
    std::printf("%s{\"fps\":%.2f,\"bytes_per_second\":%.0f,\"server_frames\":%llu,\"failed\":%s}",
                i ? "," : "", fps.back(), static_cast<double>(c.bytes) / o.seconds,
                static_cast<unsigned long long>(c.server_frames), c.failed ? "true" : "false");
  }
  std::printf("]}\n");
  const bool failed =
      std::any_of(clients.begin(), clients.end(), [](const auto& c) { return c->failed; });
  return failed ? 1 : 0;
}
