// The live panel under load, on loopback, for a bounded time: ten WebSocket
// clients (one that never reads), clients killed in the middle of a frame, and
// a UDP flood of good and malformed datagrams. The panel cycle keeps its rate
// by its own clock, memory stays bounded, every good datagram reaches the
// gauges, and the recording is complete when SIGTERM ends the server.
//
// Runs alone with `ctest -L load`; PANELHOST_LOAD_SECONDS sets the length of
// the loaded period (30 s by default).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "panelhost/dictionary.h"
#include "panelhost/flight.h"
#include "panelhost/livedata/udp.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr double RATE = 18;

double load_seconds() {
  if (const char* s = std::getenv("PANELHOST_LOAD_SECONDS")) {
    double v = std::atof(s);
    if (v >= 5) return v;
  }
  return 30;
}

// Waits on `cv` until `deadline` or until `stop` is set; no busy wait.
struct Stopper {
  std::mutex mutex;
  std::condition_variable cv;
  bool stop = false;
  // True when stopped.
  bool wait_until(Clock::time_point deadline) {
    std::unique_lock lock(mutex);
    return cv.wait_until(lock, deadline, [&] { return stop; });
  }
  void set() {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    cv.notify_all();
  }
  bool stopped() {
    std::lock_guard lock(mutex);
    return stop;
  }
};

std::uint16_t free_udp_port() {
  net::io_context io;
  net::ip::udp::socket s(io, net::ip::udp::endpoint(net::ip::make_address("127.0.0.1"), 0));
  return s.local_endpoint().port();
}

// `panelhost serve` as a child process.
class ServeProcess {
 public:
  ServeProcess(std::uint16_t udp, const fs::path& record, const fs::path& log) {
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string udp_arg = "127.0.0.1:" + std::to_string(udp);
    std::vector<std::string> args = {PANELHOST_EXE, "serve", "--listen", "127.0.0.1:0",
                                     "--udp",       udp_arg, "--record", record.string(),
                                     "--rate",      "18"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, PANELHOST_EXE, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // The first line is the page's address.
    std::string line;
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    const auto colon = line.rfind(':');
    if (line.starts_with("http://") && colon != std::string::npos) {
      port_ = static_cast<std::uint16_t>(std::atoi(line.c_str() + colon + 1));
    }
  }
  ~ServeProcess() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }
  std::uint16_t port() const { return port_; }

  // Resident memory in kB, from /proc.
  long rss_kb() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    std::string key;
    while (in >> key) {
      if (key == "VmRSS:") {
        long kb = 0;
        in >> kb;
        return kb;
      }
      in.ignore(1 << 12, '\n');
    }
    return -1;
  }

  // SIGTERM, then the exit status (-1 when it did not end in 30 s).
  int terminate() {
    ::kill(pid_, SIGTERM);
    const auto give_up = Clock::now() + std::chrono::seconds(30);
    Stopper never;
    while (Clock::now() < give_up) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      never.wait_until(Clock::now() + std::chrono::milliseconds(20));
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
  bool exited_ = false;
};

json get(std::uint16_t port, const std::string& target) {
  net::io_context io;
  beast::tcp_stream stream(io);
  stream.expires_after(std::chrono::seconds(10));
  stream.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
  http::request<http::string_body> req{http::verb::get, target, 11};
  req.set(http::field::host, "127.0.0.1");
  http::write(stream, req);
  beast::flat_buffer buffer;
  http::response<http::string_body> res;
  http::read(stream, buffer, res);
  beast::error_code ec;
  stream.socket().shutdown(tcp::socket::shutdown_both, ec);
  return json::parse(res.body());
}

// A page without a browser: takes every frame it is sent until the server ends.
struct Reader {
  std::atomic<std::uint64_t> messages = 0;
  std::atomic<std::uint64_t> bytes = 0;
  std::atomic<bool> connected = false;
  std::thread thread;

  void start(std::uint16_t port) {
    thread = std::thread([this, port] {
      try {
        net::io_context io;
        websocket::stream<tcp::socket> ws(io);
        net::connect(ws.next_layer(),
                     std::vector{tcp::endpoint(net::ip::make_address("127.0.0.1"), port)});
        ws.handshake("127.0.0.1", "/ws");
        connected = true;
        beast::flat_buffer buffer;
        for (;;) {
          bytes += ws.read(buffer);
          ++messages;
          buffer.clear();
        }
      } catch (const std::exception&) {
        // The server closed: the end of the test.
      }
    });
  }
};

// Connects, takes a few bytes of the first frame and resets the connection.
bool kill_mid_frame(std::uint16_t port) {
  try {
    net::io_context io;
    websocket::stream<tcp::socket> ws(io);
    net::connect(ws.next_layer(),
                 std::vector{tcp::endpoint(net::ip::make_address("127.0.0.1"), port)});
    ws.handshake("127.0.0.1", "/ws");
    char some[16];
    ws.next_layer().read_some(net::buffer(some));
    ws.next_layer().set_option(net::socket_base::linger(true, 0));
    ws.next_layer().close();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Whether this build's serve takes the live-data options.
bool serve_has_live_data() {
  std::string help;
  if (FILE* p = ::popen((std::string(PANELHOST_EXE) + " serve --help 2>&1").c_str(), "r")) {
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) help.append(buf, n);
    ::pclose(p);
  }
  return help.find("--udp") != std::string::npos && help.find("--record") != std::string::npos;
}

TEST(LiveLoad, TheCycleKeepsItsRateAndEveryGoodDatagramArrives) {
  if (!serve_has_live_data()) GTEST_SKIP() << "NOT RUN: this panelhost has no serve --udp/--record";
  const double seconds = load_seconds();
  const fs::path dir = fs::temp_directory_path() / ("live_load_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path record = dir / "session.csv";
  const fs::path log = dir / "serve.log";
  const std::uint16_t udp = free_udp_port();
  ServeProcess serve(udp, record, log);
  ASSERT_NE(serve.port(), 0) << "serve did not print its address; log in " << log;

  // Ten clients: nine that read, one that never does.
  std::vector<std::unique_ptr<Reader>> readers;
  for (int i = 0; i < 9; ++i) {
    readers.push_back(std::make_unique<Reader>());
    readers.back()->start(serve.port());
  }
  net::io_context stalled_io;
  websocket::stream<tcp::socket> stalled(stalled_io);
  net::connect(stalled.next_layer(),
               std::vector{tcp::endpoint(net::ip::make_address("127.0.0.1"), serve.port())});
  stalled.handshake("127.0.0.1", "/ws");

  Stopper stop;
  // The flood: every 10 ms ten datagrams, half of them good. Each good one
  // sets the altitude to the next whole number, so the last value and the
  // recording show that none was lost.
  std::atomic<std::uint64_t> good = 0;
  std::atomic<std::uint64_t> bad = 0;
  std::thread flood([&] {
    panelhost::livedata::EventSender out({"127.0.0.1", udp});
    const char* malformed[] = {"altitude=oops", "altitute=5", "no pairs", "altitude=1,altitude=2",
                               "altitude=nan"};
    auto next = Clock::now();
    while (!stop.wait_until(next)) {
      for (int i = 0; i < 5; ++i) {
        const std::uint64_t n = good + 1;  // the good ones that went out are 1, 2, ... good
        if (out.send_text("altitude=" + std::to_string(n) +
                          ",indicated_airspeed=" + std::to_string(200 + n % 100))) {
          ++good;
        }
        if (out.send_text(malformed[n % 5])) ++bad;
      }
      next += std::chrono::milliseconds(10);
    }
  });
  std::atomic<std::uint64_t> killed = 0;
  std::thread killer([&] {
    while (!stop.wait_until(Clock::now() + std::chrono::milliseconds(250))) {
      if (kill_mid_frame(serve.port())) ++killed;
    }
  });

  // Once a second: the server's own clock and frame count, and its memory.
  struct Sample {
    double t;
    std::uint64_t frame;
    double time;
    std::uint64_t late;
    long rss;
  };
  std::vector<Sample> samples;
  const auto start = Clock::now();
  for (int s = 1; s <= static_cast<int>(seconds); ++s) {
    Stopper never;
    never.wait_until(start + std::chrono::seconds(s));
    json state = get(serve.port(), "/api/state");
    samples.push_back({std::chrono::duration<double>(Clock::now() - start).count(),
                       state["frame"].get<std::uint64_t>(), state["time"].get<double>(),
                       state["late_cycles"].get<std::uint64_t>(), serve.rss_kb()});
  }
  stop.set();
  flood.join();
  killer.join();

  // Every datagram sent has been taken in (or the test names how many not).
  json state;
  const auto give_up = Clock::now() + std::chrono::seconds(20);
  for (;;) {
    state = get(serve.port(), "/api/state");
    if (state["feed"]["datagrams"].get<std::uint64_t>() >= good + bad) break;
    if (Clock::now() > give_up) break;
    Stopper().wait_until(Clock::now() + std::chrono::milliseconds(50));
  }
  const json feed = state["feed"];
  // The panel applies what was queued at its next cycle.
  double altitude = -1;
  for (;;) {
    const json vars = get(serve.port(), "/api/variables");
    for (const auto& v : vars["variables"]) {
      if (v["token"] == 74) altitude = v["value"].get<double>();
    }
    if (altitude == static_cast<double>(good) || Clock::now() > give_up) break;
    Stopper().wait_until(Clock::now() + std::chrono::milliseconds(50));
  }
  std::uint64_t messages_min = ~0ull;
  for (const auto& r : readers) messages_min = std::min<std::uint64_t>(messages_min, r->messages);

  const int exit_code = serve.terminate();
  for (auto& r : readers) r->thread.join();

  // The cycle's rate by its own clock, after the first two seconds.
  const Sample& a = samples.at(1);
  const Sample& b = samples.back();
  const double cycle_rate = static_cast<double>(b.frame - a.frame) / (b.time - a.time);
  long rss_warm = samples.at(std::min<std::size_t>(4, samples.size() - 1)).rss;
  long rss_max = 0;
  for (const auto& s : samples) rss_max = std::max(rss_max, s.rss);

  std::ostringstream figures;
  figures << seconds << " s: cycle " << cycle_rate << "/s (late " << b.late - a.late << "), rss "
          << samples.front().rss / 1024 << " -> " << rss_warm / 1024 << " MB at 5 s"
          << " -> max " << rss_max / 1024 << " MB, datagrams " << good << " good + " << bad
          << " bad, " << killed << " clients killed mid-frame, fewest frames to a reader "
          << messages_min;
  std::printf("live load: %s\n", figures.str().c_str());
  RecordProperty("figures", figures.str());

#if !defined(PANEL_SANITIZE)
  // A loaded machine may cost a cycle now and then, never the rate.
  EXPECT_GE(cycle_rate, 0.95 * RATE) << figures.str();
#endif
  EXPECT_LT(rss_max - rss_warm, 64 * 1024) << figures.str();
  EXPECT_EQ(feed["datagrams"].get<std::uint64_t>(), good + bad) << feed.dump();
  EXPECT_EQ(feed["applied"].get<std::uint64_t>(), good) << feed.dump();
  EXPECT_EQ(feed["dropped"].get<std::uint64_t>(), 0u) << feed.dump();
  EXPECT_EQ(feed["malformed"].get<std::uint64_t>() + feed["unknown_names"].get<std::uint64_t>() +
                feed["not_numbers"].get<std::uint64_t>(),
            bad)
      << feed.dump();
  EXPECT_EQ(altitude, static_cast<double>(good)) << "the last good datagram's altitude";
  EXPECT_GT(messages_min, static_cast<std::uint64_t>(seconds)) << "a reader was starved";
  EXPECT_GT(killed, 0u);

  // SIGTERM: a clean end, the recording complete.
  ASSERT_EQ(exit_code, 0) << "log in " << log;
  std::ifstream in(record);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto flight = panelhost::parse_flight(text, record.string());
  std::uint64_t recorded = 0;
  double last = -1;
  for (const auto& e : flight.events) {
    if (e.kind == panelhost::FlightEvent::Kind::Set && e.token == 74) {
      ++recorded;
      last = e.value;
    }
  }
  EXPECT_EQ(recorded, good);
  EXPECT_EQ(last, static_cast<double>(good));
  fs::remove_all(dir);
}

}  // namespace
