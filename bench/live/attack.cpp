// Hostile load on `panelhost serve`, for tools/load_live.sh. Two modes:
//
//   live_attack --port P --pid PID --udp U [--seconds S] [--token T]
//     Everything at once: a UDP flood from two senders (good datagrams whose
//     altitude goes up by one each time, refused ones, and tokens no gauge
//     reads), 16 WebSocket clients of which 4 never read, an API client
//     writing 1,000 new named variables a second, and 64 idle TCP connections
//     (opened again whenever the server closes one). Samples GET /api/state
//     and the server's resident memory every second. Prints one line of JSON.
//
//   live_attack --port P --churn N [--token T]
//     N WebSocket clients one after the other: connect, handshake, take a
//     frame (every other one) and go. Prints one line of JSON.
//
// Exit status 1 when a client with the token was refused or lost.

// clang-format off
#include <utility>  // before Asio 1.74, which uses std::exchange without it
// clang-format on

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using udp = net::ip::udp;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
  int port = 0;
  int pid = 0;
  int udp_port = 0;
  double seconds = 600;
  std::string token;
  int churn = 0;
};

std::string host_of(const Options& o) { return "127.0.0.1:" + std::to_string(o.port); }
std::string query(const Options& o) { return o.token.empty() ? "" : "?token=" + o.token; }

// A WebSocket client that reads every frame, or one that never reads.
class Page : public std::enable_shared_from_this<Page> {
 public:
  Page(net::io_context& ioc, const Options& o, bool reads)
      : ws_(net::make_strand(ioc)), options_(o), reads_(reads) {}

  void start() {
    auto& socket = beast::get_lowest_layer(ws_).socket();
    socket.open(tcp::v4());
    if (!reads_) socket.set_option(net::socket_base::receive_buffer_size(4096));
    beast::get_lowest_layer(ws_).async_connect(
        tcp::endpoint(net::ip::make_address("127.0.0.1"),
                      static_cast<unsigned short>(options_.port)),
        [self = shared_from_this()](beast::error_code ec) {
          if (ec) return self->fail("connect", ec);
          beast::get_lowest_layer(self->ws_).expires_never();
          self->ws_.read_message_max(64u << 20);
          self->ws_.async_handshake(host_of(self->options_), "/ws" + query(self->options_),
                                    [self](beast::error_code ec) {
                                      if (ec) return self->fail("handshake", ec);
                                      if (self->reads_) self->read();
                                    });
        });
  }
  void stop() {
    stopping_ = true;
    net::post(ws_.get_executor(), [self = shared_from_this()] {
      beast::error_code ignored;
      beast::get_lowest_layer(self->ws_).socket().close(ignored);
    });
  }
  std::atomic<std::uint64_t> frames{0};
  std::atomic<bool> failed{false};

 private:
  void read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->fail("read", ec);
      ++self->frames;
      self->buffer_.consume(self->buffer_.size());
      self->read();
    });
  }
  void fail(const char* what, beast::error_code ec) {
    if (stopping_) return;
    failed = true;
    std::fprintf(stderr, "live_attack: page %s: %s\n", what, ec.message().c_str());
  }
  websocket::stream<beast::tcp_stream> ws_;
  const Options& options_;
  bool reads_;
  std::atomic<bool> stopping_{false};
  beast::flat_buffer buffer_;
};

// One synchronous HTTP exchange on a kept-alive connection (opened again when
// the server closes it).
class Api {
 public:
  explicit Api(const Options& o) : options_(o), socket_(io_) {}
  // The status, 0 when the connection failed.
  // A refused or dropped connection is tried again, as a page does: at once,
  // then after 50 and 100 ms (a newcomer may be turned away while the
  // server's slots for connections not yet authorised are full). `retries`
  // counts the attempts after the first.
  int call(http::verb verb, const std::string& target, const std::string& body, std::string* out) {
    for (int attempt = 0; attempt < 4; ++attempt) {
      if (attempt > 0) ++retries;
      if (attempt > 1) std::this_thread::sleep_for(std::chrono::milliseconds(50 * (attempt - 1)));
      beast::error_code ec;
      if (!socket_.is_open()) {
        socket_.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"),
                                      static_cast<unsigned short>(options_.port)),
                        ec);
        if (ec) {
          socket_.close(ec);
          continue;
        }
      }
      http::request<http::string_body> req{verb, target, 11};
      req.set(http::field::host, host_of(options_));
      if (!options_.token.empty()) req.set(http::field::authorization, "Bearer " + options_.token);
      if (!body.empty()) req.set(http::field::content_type, "application/json");
      req.body() = body;
      req.prepare_payload();
      http::write(socket_, req, ec);
      http::response<http::string_body> res;
      if (!ec) http::read(socket_, buffer_, res, ec);
      if (ec) {
        beast::error_code ignored;
        socket_.close(ignored);
        buffer_.clear();
        continue;
      }
      if (!res.keep_alive()) {
        beast::error_code ignored;
        socket_.close(ignored);
      }
      if (out != nullptr) *out = res.body();
      return static_cast<int>(res.result_int());
    }
    return 0;
  }

  std::uint64_t retries = 0;

 private:
  const Options& options_;
  net::io_context io_;
  tcp::socket socket_;
  beast::flat_buffer buffer_;
};

// A number from a flat JSON text: the first "key": value.
double field(const std::string& json, const std::string& key) {
  const auto at = json.find("\"" + key + "\":");
  if (at == std::string::npos) return -1;
  return std::atof(json.c_str() + at + key.size() + 3);
}

double rss_mb(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024;
  }
  return -1;
}

int churn(const Options& o) {
  net::io_context io;
  int failed = 0;
  int frames = 0;
  const auto begun = Clock::now();
  for (int i = 0; i < o.churn; ++i) {
    try {
      websocket::stream<tcp::socket> ws(io);
      ws.next_layer().connect(
          tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(o.port)));
      timeval limit{10, 0};
      ::setsockopt(ws.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      ws.handshake(host_of(o), "/ws" + query(o));
      if (i % 2 == 0) {
        beast::flat_buffer b;
        ws.read(b);
        ++frames;
      }
      if (i % 4 == 0) ws.close(websocket::close_code::normal);  // else: just gone
    } catch (const std::exception& e) {
      if (++failed <= 5) std::fprintf(stderr, "live_attack: client %d: %s\n", i, e.what());
    }
  }
  const double took = std::chrono::duration<double>(Clock::now() - begun).count();
  std::printf("{\"clients\":%d,\"failed\":%d,\"frames\":%d,\"seconds\":%.1f}\n", o.churn, failed,
              frames, took);
  return failed == 0 ? 0 : 1;
}

[[noreturn]] void usage(const char* why) {
  std::fprintf(stderr, "live_attack: %s\n", why);
  std::exit(2);
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) usage(("no value after " + a).c_str());
    const char* v = argv[++i];
    if (a == "--port") {
      o.port = std::atoi(v);
    } else if (a == "--pid") {
      o.pid = std::atoi(v);
    } else if (a == "--udp") {
      o.udp_port = std::atoi(v);
    } else if (a == "--seconds") {
      o.seconds = std::atof(v);
    } else if (a == "--token") {
      o.token = v;
    } else if (a == "--churn") {
      o.churn = std::atoi(v);
    } else {
      usage(("unknown option " + a).c_str());
    }
  }
  if (o.port <= 0) usage("usage: live_attack --port P (--pid PID --udp U | --churn N)");
  if (o.churn == 0 && (o.pid <= 0 || o.udp_port <= 0 || o.seconds <= 0))
    usage("the load needs --pid and --udp");
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse(argc, argv);
  if (o.churn > 0) return churn(o);

  const auto begun = Clock::now();
  const auto end =
      begun + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.seconds));
  std::atomic<bool> done{false};

  // The pages: 12 that read, 4 that never do.
  net::io_context pages_io;
  std::vector<std::shared_ptr<Page>> pages;
  for (int i = 0; i < 16; ++i) {
    pages.push_back(std::make_shared<Page>(pages_io, o, i >= 4));
    pages.back()->start();
  }
  std::thread pages_thread([&] { pages_io.run(); });

  // The UDP flood: two senders, as fast as a loop with a short pause goes.
  std::atomic<std::uint64_t> altitude_sent{0};
  std::atomic<std::uint64_t> datagrams{0};
  std::vector<std::thread> senders;
  for (int s = 0; s < 2; ++s) {
    senders.emplace_back([&, s] {
      net::io_context io;
      udp::socket socket(io, udp::v4());
      const udp::endpoint to(net::ip::make_address("127.0.0.1"),
                             static_cast<unsigned short>(o.udp_port));
      std::uint64_t n = 0;
      while (!done.load()) {
        std::string text;
        switch (n++ % 4) {
          case 0:
            if (s == 0) {
              // The good ones: each altitude once, in order, from one sender.
              text = "altitude=" + std::to_string(++altitude_sent) + ",indicated_airspeed=200";
            } else {
              text = "indicated_airspeed=" + std::to_string(150 + n % 100);
            }
            break;
          case 1:
            text = std::to_string(100000 + n % 1000000) + "=1";  // a token nobody reads
            break;
          case 2:
            text = "altitude=high";
            break;
          default:
            text = "no_such_variable=1,display=1e300";
        }
        beast::error_code ignored;
        socket.send_to(net::buffer(text), to, 0, ignored);
        ++datagrams;
        if (n % 8 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }

  // 64 idle connections, opened again when closed.
  std::thread idle_thread([&] {
    net::io_context io;
    std::vector<tcp::socket> idle;
    for (int i = 0; i < 64; ++i) idle.emplace_back(io);
    while (!done.load()) {
      for (auto& s : idle) {
        char byte = 0;
        beast::error_code ec;
        if (s.is_open()) {
          s.non_blocking(true);
          const auto n = s.receive(net::buffer(&byte, 1), 0, ec);
          if (ec == net::error::would_block) continue;
          (void)n;
          s.close(ec);
        }
        s.open(tcp::v4(), ec);
        s.connect(
            tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(o.port)),
            ec);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });

  // 1,000 new named variables a second.
  std::atomic<std::uint64_t> names_sent{0};
  std::atomic<std::uint64_t> names_failed{0};
  std::thread names_thread([&] {
    Api api(o);
    auto next = Clock::now();
    std::uint64_t n = 0;
    while (!done.load()) {
      const std::string body = "{\"new_name_" + std::to_string(n++) + "\": 1}";
      if (api.call(http::verb::post, "/api/named", body, nullptr) == 200) {
        ++names_sent;
      } else {
        ++names_failed;
      }
      next += std::chrono::milliseconds(1);
      std::this_thread::sleep_until(next);
    }
  });

  // Every second: the panel's own figures and the server's memory.
  Api api(o);
  double min_rate = 1e9;
  double max_rss = 0;
  double first_rss = 0;
  int state_failures = 0;
  std::string state;
  std::vector<std::uint64_t> frames_before(pages.size());
  std::uint64_t starved = 0;  // reading pages that got no frame in a 5 s window
  int second = 0;
  while (Clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ++second;
    if (api.call(http::verb::get, "/api/state", "", &state) != 200) {
      ++state_failures;
      continue;
    }
    const double rss = rss_mb(o.pid);
    if (second == 5) first_rss = rss;
    max_rss = std::max(max_rss, rss);
    if (second > 5) min_rate = std::min(min_rate, field(state, "cycle_rate"));
    if (second % 5 == 0) {
      for (std::size_t i = 4; i < pages.size(); ++i) {
        const auto f = pages[i]->frames.load();
        if (second > 5 && f == frames_before[i]) ++starved;
        frames_before[i] = f;
      }
    }
  }
  done = true;
  for (auto& t : senders) t.join();
  idle_thread.join();
  names_thread.join();
  for (auto& p : pages) p->stop();
  pages_thread.join();

  std::uint64_t min_frames = ~0ull;
  bool page_failed = false;
  for (std::size_t i = 4; i < pages.size(); ++i) {
    min_frames = std::min<std::uint64_t>(min_frames, pages[i]->frames.load());
    page_failed = page_failed || pages[i]->failed.load();
  }
  std::printf(
      "{\"seconds\":%.0f,\"min_cycle_rate\":%.2f,\"rss_mb_at_5s\":%.1f,\"max_rss_mb\":%.1f,"
      "\"reader_min_frames\":%llu,\"reader_windows_without_frames\":%llu,\"datagrams\":%llu,"
      "\"altitude_sent\":%llu,\"names_posted\":%llu,\"names_failed\":%llu,"
      "\"state_failures\":%d,\"state_retries\":%llu,\"writes_refused\":%.0f,\"evicted\":%.0f,"
      "\"dropped\":%.0f}\n",
      o.seconds, min_rate, first_rss, max_rss, static_cast<unsigned long long>(min_frames),
      static_cast<unsigned long long>(starved), static_cast<unsigned long long>(datagrams.load()),
      static_cast<unsigned long long>(altitude_sent.load()),
      static_cast<unsigned long long>(names_sent.load()),
      static_cast<unsigned long long>(names_failed.load()), state_failures,
      static_cast<unsigned long long>(api.retries), field(state, "writes_refused"),
      field(state, "evicted"), field(state, "dropped"));
  return page_failed || state_failures > 0 ? 1 : 0;
}
