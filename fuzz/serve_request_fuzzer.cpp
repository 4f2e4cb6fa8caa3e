// The live panel's request handling under any bytes: what a client sends on
// one connection goes through the server's own reading and answering (Beast's
// parser, the checks of Host, Origin, token and rate, the page, the JSON API,
// the WebSocket handshake and the page's messages), in memory, to a panel that
// is loaded but not running. Every response must be well formed with a status
// the server uses; a request that arrived whole gets one; on the server with a
// token, an input that never holds the token gets only refusals.
//
// Input: one byte choosing the server (bit 0: the one with the token; bit 1:
// the WebSocket messages below are raw frames), then the HTTP bytes, then
// optionally "\xffWS\xff" and what the client sends after a handshake: raw
// frames, or text messages separated by NUL bytes that the harness frames and
// masks as a client does.
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "panelhost/panel.h"
#include "panelhost/serve/panel_loop.h"
#include "panelhost/serve/server.h"

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace serve = panelhost::serve;

constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef";
constexpr std::string_view kFramesMark = "\xffWS\xff";

// A scenario that changes nothing, so that the scenario controls have one to act on.
class StillScenario : public serve::ScenarioPlayer {
 public:
  double duration() const override { return 60; }
  void advance(double, double, std::vector<serve::InputBatch>&) override {}
};

struct State {
  std::unique_ptr<serve::PanelLoop> loop;
  serve::FeedStatus feed;
  bool recording = false;
  std::unique_ptr<serve::Server> open;        // no token (loopback)
  std::unique_ptr<serve::Server> protected_;  // with a token
  std::vector<serve::InputBatch> taken;
};
State* g = nullptr;
bool g_verbose = false;  // SERVE_FUZZ_VERBOSE=1: each input's statuses on stderr

[[noreturn]] void fail(const char* what, const std::string& response = {}) {
  std::fprintf(stderr, "INVARIANT BROKEN: %s\n", what);
  if (!response.empty()) {
    std::fprintf(stderr, "response: %.*s\n",
                 static_cast<int>(std::min<std::size_t>(response.size(), 400)), response.c_str());
  }
  std::abort();
}

const std::set<unsigned> kStatuses = {101, 200, 204, 400, 401, 403, 404,
                                      405, 409, 413, 415, 426, 429, 503};

// One response, whole and alone, with a status the server uses; JSON bodies
// parse, and an error's body says what the error is.
unsigned check_response(const std::string& bytes) {
  http::response_parser<http::string_body> parser;
  parser.eager(true);
  parser.body_limit(64u << 20);
  beast::error_code ec;
  const std::size_t used = parser.put(boost::asio::buffer(bytes), ec);
  bool whole = !ec && used == bytes.size() && parser.is_done();
  if (!ec && used == bytes.size() && parser.is_header_done() && !parser.is_done()) {
    parser.put_eof(ec);  // a response without a length ends with the connection
    whole = !ec && parser.is_done();
  }
  if (!whole) fail("a response that does not parse whole", bytes);
  const auto& res = parser.get();
  const unsigned status = res.result_int();
  if (kStatuses.count(status) == 0) fail("a status the server does not use", bytes);
  if (status == 101) return status;
  if (res.find(http::field::content_type) == res.end()) fail("a response without a type", bytes);
  if (std::string_view(res[http::field::content_type]).starts_with("application/json") &&
      !res.body().empty()) {
    const auto j = nlohmann::json::parse(res.body(), nullptr, false);
    if (j.is_discarded()) fail("a JSON response that does not parse", bytes);
    if (status >= 400 && !(j.is_object() && j.contains("error") && j["error"].is_string())) {
      fail("an error response that does not say what the error is", bytes);
    }
  }
  return status;
}

// Whether the first request in `bytes` arrived whole (true), broke a limit
// (false, *too_large), or is incomplete or malformed (false).
bool first_request_whole(std::string_view bytes, bool* too_large) {
  http::request_parser<http::string_body> parser;
  parser.header_limit(8 * 1024);
  parser.body_limit(64 * 1024);
  parser.eager(true);
  beast::error_code ec;
  parser.put(boost::asio::buffer(bytes.data(), bytes.size()), ec);
  if (!ec && !parser.is_done() && parser.is_header_done() && !parser.chunked() &&
      !parser.content_length()) {
    // A request without a body length has none: it is whole at its header.
    return true;
  }
  *too_large = ec == http::error::body_limit || ec == http::error::header_limit;
  return !ec && parser.is_done();
}

// Text messages as a client sends them: one masked frame each.
std::string client_frames(std::string_view text) {
  std::string out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\0', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view m = text.substr(start, end - start);
    out += static_cast<char>(0x81);  // FIN, text
    if (m.size() < 126) {
      out += static_cast<char>(0x80 | m.size());
    } else {
      out += static_cast<char>(0x80 | 126);
      out += static_cast<char>(m.size() >> 8 & 0xFF);
      out += static_cast<char>(m.size() & 0xFF);
    }
    const unsigned char key[4] = {0x12, 0x34, 0x56, 0x78};
    out.append(reinterpret_cast<const char*>(key), 4);
    for (std::size_t i = 0; i < m.size(); ++i) out += static_cast<char>(m[i] ^ key[i % 4]);
    start = end + 1;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::keep_modules_mapped();
  g = new State();
  g_verbose = std::getenv("SERVE_FUZZ_VERBOSE") != nullptr;
  serve::LoopOptions options;
  options.panel = panelhost::render::default_panel();
  options.scenario = std::make_unique<StillScenario>();
  options.scenario_name = "still";
  options.play = false;
  g->loop = std::make_unique<serve::PanelLoop>(std::move(options));
  g->feed.update([](serve::FeedCounts& c) {
    c.datagrams = 3;
    c.malformed = 1;
    c.last_problem = "line 1: not name=value";
  });
  auto make = [](std::string token) {
    serve::ServerOptions o;
    o.host = "127.0.0.1";
    o.port = 0;
    o.token = std::move(token);
    o.feed = &g->feed;
    o.screens = serve::builtin_screens();
    o.record = serve::RecordControl{[] { return g->recording; }, [](bool on) { g->recording = on; },
                                    "fuzz.flight", [] { return std::string(); }};
    return std::make_unique<serve::Server>(*g->loop, std::move(o));
  };
  g->open = make("");
  g->protected_ = make(std::string(kToken));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string_view http_bytes = rest;
  std::string frames;
  if (const auto mark = rest.find(kFramesMark); mark != std::string_view::npos) {
    http_bytes = rest.substr(0, mark);
    const std::string_view after = rest.substr(mark + kFramesMark.size());
    frames = (mode & 2) != 0 ? std::string(after) : client_frames(after);
  }
  const bool with_token = (mode & 1) != 0;
  serve::Server& server = with_token ? *g->protected_ : *g->open;

  const serve::Server::Exchange ex = server.exchange(http_bytes, frames);

  std::vector<unsigned> statuses;
  for (const auto& r : ex.responses) statuses.push_back(check_response(r));
  if (g_verbose) {
    std::fprintf(stderr, "server %s:", with_token ? "with token" : "open");
    for (unsigned s : statuses) std::fprintf(stderr, " %u", s);
    std::fprintf(stderr, "%s, %zu messages\n", ex.upgraded ? ", upgraded" : "", ex.messages);
  }
  bool too_large = false;
  if (first_request_whole(http_bytes, &too_large) && statuses.empty()) {
    fail("a whole request got no response");
  }
  if (too_large && (statuses.empty() || statuses.front() != 413)) {
    fail("a request beyond the limits was not refused as too large");
  }
  if (ex.upgraded && (statuses.empty() || statuses.back() != 101)) {
    fail("an upgrade without its handshake response");
  }
  if (with_token && rest.find(kToken) == std::string_view::npos) {
    // Without the token: refused, by the token check or one made before it.
    for (std::size_t i = 0; i < statuses.size(); ++i) {
      const unsigned s = statuses[i];
      if (s != 401 && s != 403 && s != 413 && s != 429 && s != 503) {
        fail("a server with a token answered a request without it", ex.responses[i]);
      }
      if (ex.responses[i].find(kToken) != std::string::npos) fail("a response gave the token away");
    }
    if (ex.upgraded) fail("a WebSocket opened without the token");
  }
  // What the requests queued for the panel goes, as the panel thread takes it.
  g->taken.clear();
  g->loop->inputs().take(g->taken);
  return 0;
}
