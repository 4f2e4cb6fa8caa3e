#include "panelhost/serve/server.h"

// clang-format off
#include <utility>  // before Asio 1.74, which uses std::exchange without it
// clang-format on

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/_experimental/test/stream.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cmath>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "assets.h"
#include "panelhost/error.h"
#include "panelhost/serve/api.h"

namespace panelhost::serve {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using nlohmann::json;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;
using RequestParser = http::request_parser<http::string_body>;

namespace {

constexpr const char* kCookie = "panelhost_token";
// Bytes a connection buffers while it reads a request; a WebSocket message's limit.
constexpr std::size_t kReadBuffer = 8192;
constexpr std::size_t kMaxMessage = 4096;
// The least time a connection that has not yet sent an authorised request
// keeps its slot against newcomers: enough for a client's request to arrive.
constexpr std::chrono::milliseconds kPendingGrace{250};

// Spends one per request or message; refills at `rate` a second up to twice that.
class Bucket {
 public:
  explicit Bucket(double rate) : rate_(rate), tokens_(rate * 2) {}
  bool take() {
    const auto now = std::chrono::steady_clock::now();
    tokens_ =
        std::min(rate_ * 2, tokens_ + std::chrono::duration<double>(now - last_).count() * rate_);
    last_ = now;
    if (tokens_ < 1) return false;
    tokens_ -= 1;
    return true;
  }

 private:
  double rate_;
  double tokens_;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

std::string_view query_value(std::string_view query, std::string_view key) {
  while (!query.empty()) {
    const auto amp = query.find('&');
    const auto part = query.substr(0, amp);
    if (part.size() > key.size() && part.substr(0, key.size()) == key && part[key.size()] == '=') {
      return part.substr(key.size() + 1);
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return {};
}

std::string_view cookie_value(std::string_view cookies, std::string_view key) {
  while (!cookies.empty()) {
    const auto semi = cookies.find(';');
    auto part = cookies.substr(0, semi);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    if (part.size() > key.size() && part.substr(0, key.size()) == key && part[key.size()] == '=') {
      return part.substr(key.size() + 1);
    }
    if (semi == std::string_view::npos) break;
    cookies.remove_prefix(semi + 1);
  }
  return {};
}

// The host part of "host:port", "[v6]:port" or "scheme://host:port/...".
std::string_view host_part(std::string_view s) {
  if (const auto scheme = s.find("://"); scheme != std::string_view::npos)
    s.remove_prefix(scheme + 3);
  if (const auto slash = s.find('/'); slash != std::string_view::npos) s = s.substr(0, slash);
  if (!s.empty() && s.front() == '[') {
    const auto close = s.find(']');
    return close == std::string_view::npos ? s : s.substr(0, close + 1);
  }
  if (const auto colon = s.rfind(':'); colon != std::string_view::npos) s = s.substr(0, colon);
  return s;
}

// The page loads only its own files and talks only to its own server; no
// other site may frame it (clickjacking) or learn its address (the token).
constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; connect-src 'self'; img-src 'self' blob: data:; object-src 'none'; "
    "base-uri 'none'; form-action 'self'; frame-ancestors 'none'";

template <class Fields>
void set_safety_headers(Fields& res) {
  res.set(http::field::cache_control, "no-store");
  res.set("X-Content-Type-Options", "nosniff");
  res.set("Content-Security-Policy", kContentSecurityPolicy);
  res.set("X-Frame-Options", "DENY");
  res.set("Referrer-Policy", "no-referrer");
}

// What a response says in one line, as JSON.
Response reply(const Request& req, http::status status, std::string body,
               std::string_view type = "application/json") {
  Response res{status, req.version()};
  res.set(http::field::server, "panelhost");
  res.set(http::field::content_type, type);
  set_safety_headers(res);
  res.keep_alive(req.keep_alive());
  res.body() = std::move(body);
  res.prepare_payload();
  return res;
}

std::string html_escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A person's browser opening a page (not the API, not a script) is told in a
// page what went wrong and what to do about it.
bool wants_page(const Request& req) {
  const std::string_view target = req.target();
  if (target.starts_with("/api/") || target == "/api" || target.starts_with("/api?")) return false;
  const auto accept = req.find(http::field::accept);
  return accept != req.end() &&
         std::string_view(accept->value()).find("text/html") != std::string_view::npos;
}

Response error_page(const Request& req, http::status status, const std::string& what) {
  std::string advice;
  switch (status) {
    case http::status::unauthorized:
      advice =
          "This panel needs its access token. Open the address <code>panelhost serve</code> "
          "printed when it started (it ends in <code>?token=</code>), or the token file's "
          "address; ask whoever runs the panel for it.";
      break;
    case http::status::forbidden:
      advice =
          "Open the panel by the address <code>panelhost serve</code> printed, not through "
          "another site or another name for this machine.";
      break;
    case http::status::not_found:
      advice = "There is no such page here. The panel is at <a href=\"/\">/</a>.";
      break;
    default:
      advice = "Try again in a moment.";
  }
  std::string body =
      "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<title>panelhost: " +
      html_escape(std::string(http::obsolete_reason(status))) + "</title></head><body><h1>" +
      html_escape(std::string(http::obsolete_reason(status))) + "</h1><p>" + html_escape(what) +
      ".</p><p>" + advice + "</p></body></html>\n";
  return reply(req, status, std::move(body), "text/html; charset=utf-8");
}

// JSON for the API and scripts; a short page for a person's browser.
Response error(const Request& req, http::status status, const std::string& what) {
  if (wants_page(req)) return error_page(req, status, what);
  return reply(req, status, json{{"error", what}}.dump());
}

// A WebSocket's limits, and the server's headers on its handshake's answer: a
// refused handshake says why in plain text, as the other answers do in JSON.
template <class Stream>
void configure_websocket(websocket::stream<Stream>& ws) {
  ws.read_message_max(kMaxMessage);
  ws.auto_fragment(false);
  ws.set_option(websocket::stream_base::decorator([](websocket::response_type& res) {
    res.set(http::field::server, "panelhost");
    if (res.result() != http::status::switching_protocols) {
      res.set(http::field::content_type, "text/plain");
      set_safety_headers(res);
    }
  }));
}

}  // namespace

class WsSession;

struct Server::Impl {
  Impl(PanelLoop& l, ServerOptions o)
      : loop(l), options(std::move(o)), acceptor(ioc), signals(ioc) {}

  PanelLoop& loop;
  ServerOptions options;
  std::atomic<bool> stopping{false};
  std::atomic<bool> frame_pending{false};
  std::atomic<std::size_t> connections{0};
  bool loopback_only = true;

  mutable std::mutex mutex;
  // Connections that have not yet sent a complete, authorised request, oldest
  // first, each with what closes it: when they fill their share of the slots,
  // the oldest goes, so silent or slow connections cannot lock clients out.
  struct Pending {
    std::chrono::steady_clock::time_point since;
    std::function<void()> close;
  };
  std::map<std::uint64_t, Pending> pending;
  std::uint64_t next_pending = 1;
  std::uint64_t connections_refused = 0;  // all slots held by authorised clients
  std::uint64_t connections_evicted = 0;  // pending ones closed for a newer one
  std::chrono::steady_clock::time_point evicted_logged{};
  std::map<std::uint32_t, std::weak_ptr<WsSession>> sessions;
  std::uint32_t next_client = 1;

  // Last, so they go first: the pending handlers the context destroys still
  // find the registry above.
  net::io_context ioc;
  tcp::acceptor acceptor;
  net::signal_set signals;

  void log(const std::string& line) const {
    if (options.log) options.log(line);
  }
  // A new connection is pending until settle(id); closes the oldest pending
  // one when pending connections fill their share. False: no slot for it.
  bool admit(std::uint64_t id, std::function<void()> closer);
  void settle(std::uint64_t id) {
    std::lock_guard lock(mutex);
    pending.erase(id);
  }
  void accept();
  // A client starts on the whole panel at scale 1, until it asks for its view.
  void attach(std::uint32_t id) {
    loop.set_view(id, panel_view(loop.width(), loop.height(), 1, loop.max_scale()));
  }
  void remove(std::uint32_t id) {
    {
      std::lock_guard lock(mutex);
      sessions.erase(id);
    }
    loop.forget(id);
  }
  // A text message to one client (none in an exchange without a session).
  void tell(std::uint32_t client, std::string text);
  const Screen* screen(std::string_view name) const {
    for (const auto& s : options.screens) {
      if (s.name == name) return &s;
    }
    return nullptr;
  }
  static std::optional<std::size_t> gauge_index(const std::vector<GaugeInfo>& gauges,
                                                std::string_view entry) {
    for (std::size_t i = 0; i < gauges.size(); ++i) {
      if (gauges[i].entry == entry) return i;
    }
    return std::nullopt;
  }
  // {"t": "view", "panel": true, "s": SCALE} | {"gauge": NAME | "screen": NAME, "w", "h"}
  void view_message(std::uint32_t client, const json& m);
  std::vector<std::shared_ptr<WsSession>> live_sessions() const;
  void shutdown();

  // Whether the request carries the token (always, without one). `from_query`
  // tells that it came in the address, so the page should be given the cookie.
  bool authorized(const Request& req, bool* from_query) const {
    if (options.token.empty()) return true;
    const std::string_view target = req.target();
    const auto q = target.find('?');
    if (q != std::string_view::npos) {
      const auto given = query_value(target.substr(q + 1), "token");
      if (!given.empty() && api::token_equal(given, options.token)) {
        if (from_query != nullptr) *from_query = true;
        return true;
      }
    }
    if (const auto it = req.find(http::field::authorization); it != req.end()) {
      std::string_view v = it->value();
      if (v.starts_with("Bearer ") && api::token_equal(v.substr(7), options.token)) return true;
    }
    if (const auto it = req.find(http::field::cookie); it != req.end()) {
      const auto given = cookie_value(it->value(), kCookie);
      if (!given.empty() && api::token_equal(given, options.token)) return true;
    }
    return false;
  }

  // A page of another site must not drive the panel: a loopback server
  // answers only to loopback names (no DNS rebinding), and a request that
  // says where it comes from must come from this server's own pages.
  std::optional<std::string> forbidden(const Request& req) const {
    const auto host = req.find(http::field::host);
    if (host == req.end()) return "the request has no Host";
    const auto name = host_part(host->value());
    if (loopback_only && !api::is_loopback_host(name))
      return "this server answers to loopback names only";
    if (const auto origin = req.find(http::field::origin); origin != req.end()) {
      std::string_view o = origin->value();
      if (const auto scheme = o.find("://"); scheme != std::string_view::npos)
        o.remove_prefix(scheme + 3);
      if (o != host->value()) return "requests from other sites are refused";
    }
    return std::nullopt;
  }

  // A connection's answer to a request it read (`ec` as the parser left it):
  // a response; none when the connection is to end without one (a broken
  // request) or, with `*upgrade` set, to become a WebSocket session.
  // `*authorised` tells that the request was complete and carried the token.
  std::optional<Response> answer(beast::error_code ec, Request& req, Bucket& bucket, bool* upgrade,
                                 bool* authorised = nullptr);
  // A parser for a connection's next request, with the server's limits.
  void new_parser(std::optional<RequestParser>& parser) const {
    parser.emplace();
    parser->header_limit(static_cast<std::uint32_t>(options.max_header));
    parser->body_limit(options.max_body);
  }
  Response handle(const Request& req, bool token_in_query);
  Response handle_api(const Request& req, std::string_view path, std::string_view query);
  // A WebSocket client's text message.
  void message(std::uint32_t client, const std::string& text);
  void read_message(std::uint32_t client, const std::string& text);
};

// One WebSocket client: tiles out, the page's inputs in. One message in flight
// at a time; a client that takes longer than the stall timeout to take one is
// dropped, and a slow one is sent only the latest frame when it is ready.
class WsSession : public std::enable_shared_from_this<WsSession> {
 public:
  WsSession(tcp::socket socket, Server::Impl* server, std::uint32_t id, std::shared_ptr<void> slot)
      : ws_(std::move(socket)),
        server_(std::move(server)),
        id_(id),
        slot_(std::move(slot)),
        stall_(ws_.get_executor()),
        bucket_(server_->options.requests_per_second) {}

  ~WsSession() { server_->remove(id_); }

  std::uint32_t id() const { return id_; }

  void accept(Request req) {
    beast::get_lowest_layer(ws_).expires_never();
    websocket::stream_base::timeout t =
        websocket::stream_base::timeout::suggested(beast::role_type::server);
    t.handshake_timeout = std::chrono::seconds(10);
    t.idle_timeout = std::chrono::seconds(20);
    t.keep_alive_pings = true;
    ws_.set_option(t);
    configure_websocket(ws_);
    ws_.async_accept(req, beast::bind_front_handler(&WsSession::on_accept, shared_from_this()));
  }

  // A text message, sent before the next frame; only the latest few wait.
  void text(std::string message) {
    net::post(ws_.get_executor(), [self = shared_from_this(), message = std::move(message)] {
      self->texts_.push_back(message);
      if (self->texts_.size() > 4) self->texts_.pop_front();
      self->send();
    });
  }

  // Posted when a frame was published.
  void frame_ready() {
    net::post(ws_.get_executor(), [self = shared_from_this()] { self->send(); });
  }

  void close(const std::string& reason) {
    net::post(ws_.get_executor(), [self = shared_from_this(), reason] {
      if (self->closing_) return;
      self->closing_ = true;
      if (self->writing_ || !self->accepted_) {
        // The frame or the handshake under way goes first; a stalled one is cut off.
        self->close_reason_ = reason;
        return;
      }
      self->do_close(reason);
    });
  }

 private:
  void do_close(const std::string& reason) {
    ws_.async_close(websocket::close_reason(websocket::close_code::going_away, reason),
                    [self = shared_from_this()](beast::error_code) {});
  }

  void on_accept(beast::error_code ec) {
    if (ec) return;
    server_->attach(id_);
    // Frames wait for the handshake: its answer is the stream's write until then.
    accepted_ = true;
    if (closing_) {
      do_close(close_reason_);
      return;
    }
    read();
    send();
  }

  void read() {
    ws_.async_read(in_, beast::bind_front_handler(&WsSession::on_read, shared_from_this()));
  }

  void on_read(beast::error_code ec, std::size_t) {
    if (ec) return;  // closed, timed out or too big: the session ends
    const std::string text = beast::buffers_to_string(in_.data());
    in_.consume(in_.size());
    if (!bucket_.take()) {
      if (++refused_ > 200) {
        ws_.async_close(
            websocket::close_reason(websocket::close_code::policy_error, "too many messages"),
            [self = shared_from_this()](beast::error_code) {});
        return;
      }
    } else if (ws_.got_text()) {
      server_->message(id_, text);
    }
    read();
  }

  void send() {
    if (!accepted_ || writing_ || closing_) return;
    bool binary = true;
    if (!texts_.empty()) {
      out_.assign(texts_.front().begin(), texts_.front().end());
      texts_.pop_front();
      binary = false;
    } else {
      auto frame = server_->loop.frame(id_);
      if (!frame || frame == sent_) return;
      out_ = frame_message(sent_.get(), *frame, id_, ack_);
      if (auto it = frame->acks.find(id_); it != frame->acks.end()) ack_ = it->second;
      sent_ = std::move(frame);
      if (out_.empty()) return;
    }
    writing_ = true;
    ws_.binary(binary);
    stall_.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(server_->options.stall_timeout)));
    stall_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (ec) return;  // the write finished first
      self->server_->log("a client took no frame for too long: dropped");
      beast::error_code ignored;
      beast::get_lowest_layer(self->ws_).socket().close(ignored);
    });
    ws_.async_write(net::buffer(out_),
                    beast::bind_front_handler(&WsSession::on_write, shared_from_this()));
  }

  void on_write(beast::error_code ec, std::size_t) {
    stall_.cancel();
    writing_ = false;
    out_.clear();
    out_.shrink_to_fit();
    if (ec) return;
    if (closing_) {
      do_close(close_reason_);
      return;
    }
    send();
  }

  websocket::stream<beast::tcp_stream> ws_;
  Server::Impl* server_;
  std::uint32_t id_;
  std::shared_ptr<void> slot_;
  net::steady_timer stall_;
  Bucket bucket_;
  std::uint64_t refused_ = 0;
  beast::flat_buffer in_;
  Bytes out_;
  std::deque<std::string> texts_;
  std::shared_ptr<const TileFrame> sent_;
  std::uint32_t ack_ = 0;
  bool accepted_ = false;  // the handshake's answer was written
  bool writing_ = false;
  bool closing_ = false;
  std::string close_reason_;
};

std::vector<std::shared_ptr<WsSession>> Server::Impl::live_sessions() const {
  std::vector<std::shared_ptr<WsSession>> out;
  std::lock_guard lock(mutex);
  for (const auto& [id, weak] : sessions) {
    if (auto s = weak.lock()) out.push_back(std::move(s));
  }
  return out;
}

namespace {

// One HTTP connection; hands itself over to a WebSocket session on an upgrade.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket socket, Server::Impl* server, std::shared_ptr<void> slot,
              std::uint64_t pending)
      : stream_(std::move(socket)),
        server_(std::move(server)),
        slot_(std::move(slot)),
        pending_(pending),
        bucket_(server_->options.requests_per_second) {}

  ~HttpSession() { server_->settle(pending_); }

  // Closes the connection (on its own strand), whatever it is doing.
  void cut() {
    net::post(stream_.get_executor(), [self = shared_from_this()] {
      beast::error_code ignored;
      self->stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
      self->stream_.close();
    });
  }

  void start() {
    net::dispatch(stream_.get_executor(),
                  beast::bind_front_handler(&HttpSession::read, shared_from_this()));
  }

 private:
  void read() {
    server_->new_parser(parser_);
    // Until it has sent an authorised request, a connection gets a short time.
    using Duration = std::chrono::steady_clock::duration;
    stream_.expires_after(authorised_ ? Duration(std::chrono::seconds(30))
                                      : Duration(server_->options.request_timeout));
    http::async_read(stream_, buffer_, *parser_,
                     beast::bind_front_handler(&HttpSession::on_read, shared_from_this()));
  }

  void on_read(beast::error_code ec, std::size_t) {
    bool to_websocket = false;
    bool authorised = false;
    auto res = server_->answer(ec, parser_->get(), bucket_, &to_websocket, &authorised);
    if (authorised && !authorised_) {
      authorised_ = true;
      server_->settle(pending_);
    }
    if (res) {
      // Whoever is refused the token does not keep the connection.
      if (!authorised_) res->keep_alive(false);
      write(std::move(*res));
    } else if (to_websocket) {
      upgrade(parser_->release());
    } else {
      beast::error_code ignored;
      stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    }
  }

  void upgrade(Request req) {
    std::uint32_t id = 0;
    {
      std::lock_guard lock(server_->mutex);
      if (server_->sessions.size() >= server_->options.max_clients) {
        req.keep_alive(false);
        write(error(req, http::status::service_unavailable, "too many clients"));
        return;
      }
      id = server_->next_client++;
    }
    auto session =
        std::make_shared<WsSession>(stream_.release_socket(), server_, id, std::move(slot_));
    {
      std::lock_guard lock(server_->mutex);
      server_->sessions[id] = session;
    }
    session->accept(std::move(req));
  }

  void write(Response res) {
    auto shared = std::make_shared<Response>(std::move(res));
    const bool keep = shared->keep_alive();
    http::async_write(stream_, *shared,
                      [self = shared_from_this(), shared, keep](beast::error_code ec, std::size_t) {
                        if (ec || !keep) {
                          beast::error_code ignored;
                          self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
                          return;
                        }
                        self->read();
                      });
  }

  beast::tcp_stream stream_;
  Server::Impl* server_;
  std::shared_ptr<void> slot_;
  std::uint64_t pending_;
  bool authorised_ = false;
  Bucket bucket_;
  beast::flat_buffer buffer_{kReadBuffer};
  std::optional<RequestParser> parser_;
};

}  // namespace

std::optional<Response> Server::Impl::answer(beast::error_code ec, Request& req, Bucket& bucket,
                                             bool* upgrade, bool* authorised) {
  *upgrade = false;
  if (authorised != nullptr) *authorised = false;
  if (ec == http::error::body_limit || ec == http::error::header_limit ||
      ec == http::error::buffer_overflow) {
    Request blank;
    blank.version(11);
    blank.keep_alive(false);
    return error(blank, http::status::payload_too_large, "the request is too large");
  }
  if (ec) return std::nullopt;
  if (stopping.load()) {
    req.keep_alive(false);
    return error(req, http::status::service_unavailable, "the server is stopping");
  }
  if (!bucket.take()) return error(req, http::status::too_many_requests, "too many requests");
  if (auto why = forbidden(req)) return error(req, http::status::forbidden, *why);
  bool token_in_query = false;
  if (!authorized(req, &token_in_query)) {
    return error(req, http::status::unauthorized, "an access token is needed");
  }
  if (authorised != nullptr) *authorised = true;
  if (websocket::is_upgrade(req)) {
    std::string_view target = req.target();
    target = target.substr(0, target.find('?'));
    if (target != "/ws")
      return error(req, http::status::not_found, "WebSocket clients connect to /ws");
    *upgrade = true;
    return std::nullopt;
  }
  return handle(req, token_in_query);
}

void Server::Impl::message(std::uint32_t client, const std::string& text) {
  // A message with a field of the wrong type is ignored like one that is not
  // JSON: nothing may throw out of the network thread.
  try {
    read_message(client, text);
  } catch (const json::exception&) {
  }
}

void Server::Impl::read_message(std::uint32_t client, const std::string& text) {
  const json m = json::parse(text, nullptr, false);
  if (!m.is_object()) return;
  const std::string t = m.value("t", std::string());
  auto integer = [&m](const char* key) -> std::optional<std::int64_t> {
    const auto it = m.find(key);
    if (it == m.end() || !it->is_number_integer()) return std::nullopt;
    const auto v = it->get<std::int64_t>();
    if (v < -100000 || v > 100000) return std::nullopt;
    return v;
  };
  const auto seq = m.find("seq") != m.end() && m["seq"].is_number_unsigned()
                       ? static_cast<std::uint32_t>(m["seq"].get<std::uint64_t>())
                       : 0u;
  // A click may name its gauge ("g"): x and y are then that gauge's pixel.
  std::string gauge;
  if (const auto it = m.find("g"); it != m.end()) {
    if (!it->is_string() || !gauge_index(loop.gauges(), it->get<std::string>())) return;
    gauge = it->get<std::string>();
  }
  if (t == "scale") {
    const auto it = m.find("s");
    if (it != m.end() && it->is_number()) {
      const double s = it->get<double>();
      if (std::isfinite(s) && s > 0) {
        loop.set_view(client, panel_view(loop.width(), loop.height(), s, loop.max_scale()));
      }
    }
  } else if (t == "view") {
    view_message(client, m);
  } else if (t == "down") {
    const auto x = integer("x");
    const auto y = integer("y");
    if (x && y) loop.press(client, seq, static_cast<int>(*x), static_cast<int>(*y), gauge);
  } else if (t == "up") {
    loop.release(client);
  } else if (t == "click") {
    const auto x = integer("x");
    const auto y = integer("y");
    if (!x || !y) return;
    InputBatch b;
    b.source = InputSource::Page;
    ClickInput c;
    if (gauge.empty()) {
      c.x = static_cast<int>(*x);
      c.y = static_cast<int>(*y);
    } else {
      c.gauge = gauge;
      c.gauge_x = static_cast<int>(*x);
      c.gauge_y = static_cast<int>(*y);
    }
    const std::string button = m.value("b", std::string("left"));
    c.kind = button == "right" ? Click::Right : button == "held" ? Click::LeftHeld : Click::Left;
    b.clicks.push_back(std::move(c));
    b.client = client;
    b.seq = seq;
    loop.inputs().push(std::move(b));
  }
}

void Server::Impl::tell(std::uint32_t client, std::string text) {
  std::shared_ptr<WsSession> session;
  {
    std::lock_guard lock(mutex);
    if (const auto it = sessions.find(client); it != sessions.end()) session = it->second.lock();
  }
  if (session) session->text(std::move(text));
}

void Server::Impl::view_message(std::uint32_t client, const json& m) {
  auto size = [&m](const char* key) {
    const auto it = m.find(key);
    if (it == m.end() || !it->is_number()) return 0;
    const double v = it->get<double>();
    return std::isfinite(v) && v >= 1 ? static_cast<int>(std::min(v, 1e5)) : 0;
  };
  const int w = size("w");
  const int h = size("h");
  // One copy for the whole message: a watched module loaded again may change
  // the gauges meanwhile.
  const std::vector<GaugeInfo> gauges = loop.gauges();
  ViewShape view;
  const auto gauge = m.find("gauge");
  const auto screen_name = m.find("screen");
  const auto scale = m.find("s");
  if (gauge != m.end() && gauge->is_string()) {
    const auto i = gauge_index(gauges, gauge->get<std::string>());
    if (!i || w == 0 || h == 0) return;
    view = gauge_view(gauges, *i, w, h);
  } else if (screen_name != m.end() && screen_name->is_string()) {
    const Screen* s = screen(screen_name->get<std::string>());
    if (s == nullptr || w == 0 || h == 0) return;
    view = screen_view(*s, gauges, w, h);
  } else {
    if (scale == m.end() || !scale->is_number() || !(scale->get<double>() > 0)) return;
    view = panel_view(loop.width(), loop.height(), scale->get<double>(), loop.max_scale());
  }
  // Where each gauge lands, so the page can send clicks in gauge pixels.
  json items = json::array();
  for (const auto& item : view.items) {
    const GaugeInfo& g = gauges.at(item.gauge);
    items.push_back({{"entry", g.entry},
                     {"x", item.x},
                     {"y", item.y},
                     {"scale_x", item.scale_x},
                     {"scale_y", item.scale_y},
                     {"width", g.area_width},
                     {"height", g.area_height}});
  }
  json reply = {{"t", "view"},
                {"label", view.label},
                {"panel", view.panel},
                {"scale", view.scale},
                {"width", view.width},
                {"height", view.height},
                {"items", std::move(items)}};
  loop.set_view(client, std::move(view));
  tell(client, reply.dump());
}

Response Server::Impl::handle(const Request& req, bool token_in_query) {
  const std::string_view target = req.target();
  const auto q = target.find('?');
  const std::string_view path = target.substr(0, q);
  const std::string_view query = q == std::string_view::npos ? "" : target.substr(q + 1);
  if (path.starts_with("/api/") || path == "/api") return handle_api(req, path, query);
  if (req.method() != http::verb::get && req.method() != http::verb::head) {
    return error(req, http::status::method_not_allowed, "only GET here");
  }
  if (path == "/favicon.ico") return reply(req, http::status::no_content, "", "image/x-icon");
  const Asset* asset = nullptr;
  if (path == "/" || path == "/index.html") {
    asset = find_asset("/index.html");
  } else if (path.starts_with("/gauge/")) {
    const auto entry = path.substr(7);
    const auto& gauges = loop.gauges();
    const bool known = std::any_of(gauges.begin(), gauges.end(),
                                   [&](const GaugeInfo& g) { return g.entry == entry; });
    if (!known) return error(req, http::status::not_found, "the panel has no such gauge");
    asset = find_asset("/index.html");
  } else if (path.starts_with("/screen/")) {
    if (screen(path.substr(8)) == nullptr)
      return error(req, http::status::not_found, "there is no such screen");
    asset = find_asset("/index.html");
  } else {
    asset = find_asset(path);
  }
  if (asset == nullptr) return error(req, http::status::not_found, "not found");
  Response res = reply(req, http::status::ok, std::string(asset->body), asset->type);
  if (token_in_query) {
    res.set(http::field::set_cookie,
            std::string(kCookie) + "=" + options.token + "; Path=/; HttpOnly; SameSite=Strict");
  }
  if (req.method() == http::verb::head) {
    res.body().clear();
    res.prepare_payload();
  }
  return res;
}

Response Server::Impl::handle_api(const Request& req, std::string_view path,
                                  std::string_view query) {
  try {
    const bool get = req.method() == http::verb::get;
    const bool post = req.method() == http::verb::post;
    if (post) {
      const auto type = req.find(http::field::content_type);
      if (type == req.end() || !std::string_view(type->value()).starts_with("application/json")) {
        return error(req, http::status::unsupported_media_type, "send application/json");
      }
    }
    auto push = [&](InputBatch batch) {
      if (!loop.inputs().push(std::move(batch))) {
        throw api::ApiError(503, "the panel's input queue is full");
      }
      return reply(req, http::status::ok, R"({"ok":true})");
    };
    const auto snap = loop.snapshot();
    if ((path == "/api/" || path == "/api") && get) {
      return reply(req, http::status::ok, api::index().dump(2));
    }
    if (path == "/api/state" && get) {
      json s = api::state(loop, *snap, options.feed);
      {
        std::lock_guard lock(mutex);
        s["clients"] = sessions.size();
      }
      json screens = json::array();
      for (const auto& sc : options.screens) {
        json names = json::array();
        for (const auto& g : sc.gauges) names.push_back(g.entry);
        screens.push_back({{"name", sc.name}, {"fit", sc.fit}, {"gauges", std::move(names)}});
      }
      s["screens"] = std::move(screens);
      if (options.record) {
        const std::string failed = options.record->error ? options.record->error() : "";
        s["record"] = {{"file", options.record->file},
                       {"recording", options.record->recording()},
                       {"error", failed.empty() ? json(nullptr) : json(failed)}};
      } else {
        s["record"] = nullptr;
      }
      {
        std::lock_guard lock(mutex);
        s["connections"] = {{"open", connections.load()},
                            {"pending", pending.size()},
                            {"refused", connections_refused},
                            {"evicted", connections_evicted}};
      }
      return reply(req, http::status::ok, s.dump());
    }
    if (path == "/api/variables" && get)
      return reply(req, http::status::ok, api::variables(loop, *snap).dump());
    if (path == "/api/variables" && post)
      return push(api::variable_writes(api::parse_body(req.body())));
    if (path == "/api/named" && post) return push(api::named_writes(api::parse_body(req.body())));
    if (path == "/api/click" && post) return push(api::click(api::parse_body(req.body()), loop));
    if (path == "/api/events" && get) {
      std::uint64_t after = 0;
      const auto v = query_value(query, "after");
      for (char c : v) {
        if (c < '0' || c > '9' || after > 1'000'000'000'000ull)
          throw api::ApiError(400, "\"after\" must be a number");
        after = after * 10 + static_cast<std::uint64_t>(c - '0');
      }
      return reply(req, http::status::ok, api::events(*snap, after).dump());
    }
    if (path == "/api/scenario" && post) {
      const json body = api::parse_body(req.body());
      if (!snap->scenario.loaded) throw api::ApiError(409, "no scenario was given (--play)");
      const std::string action = body.value("action", std::string());
      double time = 0;
      if (const auto it = body.find("time"); it != body.end()) {
        if (!it->is_number() || !std::isfinite(it->get<double>()))
          throw api::ApiError(400, "\"time\" must be a number");
        time = it->get<double>();
      }
      using A = PanelLoop::ScenarioAction;
      if (action == "play") {
        loop.scenario(A::Play);
      } else if (action == "pause") {
        loop.scenario(A::Pause);
      } else if (action == "restart") {
        loop.scenario(A::Restart);
      } else if (action == "seek") {
        loop.scenario(A::Seek, time);
      } else {
        throw api::ApiError(400, "\"action\" must be play, pause, restart or seek");
      }
      return reply(req, http::status::ok, R"({"ok":true})");
    }
    if (path == "/api/view" && post) {
      const json body = api::parse_body(req.body());
      const auto it = body.find("night");
      if (it == body.end() || !it->is_boolean())
        throw api::ApiError(400, "\"night\" must be true or false");
      loop.set_night(it->get<bool>());
      return reply(req, http::status::ok, R"({"ok":true})");
    }
    if (path == "/api/record" && post) {
      const json body = api::parse_body(req.body());
      if (!options.record) throw api::ApiError(409, "no recording was asked for (--record FILE)");
      const auto it = body.find("recording");
      if (it == body.end() || !it->is_boolean())
        throw api::ApiError(400, "\"recording\" must be true or false");
      options.record->set(it->get<bool>());
      return reply(req, http::status::ok, R"({"ok":true})");
    }
    return error(req, http::status::not_found, "no such API route; GET /api/ lists them");
  } catch (const api::ApiError& e) {
    return error(req, static_cast<http::status>(e.status()), e.what());
  } catch (const json::exception&) {
    // A field of the wrong type (json::value, get<>): the request's fault.
    return error(req, http::status::bad_request, "a field of the body has the wrong type");
  }
}

void Server::Impl::accept() {
  acceptor.async_accept(
      net::make_strand(ioc), [self = this](beast::error_code ec, tcp::socket socket) {
        if (ec) {
          if (ec == net::error::operation_aborted || self->stopping.load()) return;
          self->accept();
          return;
        }
        std::uint64_t id = 0;
        {
          std::lock_guard lock(self->mutex);
          id = self->next_pending++;
        }
        // Counted while the connection lives, whichever session holds it.
        ++self->connections;
        std::shared_ptr<void> slot(nullptr, [self](void*) { --self->connections; });
        auto session = std::make_shared<HttpSession>(std::move(socket), self, std::move(slot), id);
        if (self->admit(id, [weak = std::weak_ptr<HttpSession>(session)] {
              if (auto s = weak.lock()) s->cut();
            })) {
          session->start();
        }
        self->accept();
      });
}

bool Server::Impl::admit(std::uint64_t id, std::function<void()> closer) {
  std::function<void()> evict;
  {
    std::lock_guard lock(mutex);
    const bool full = connections.load() > options.max_connections;
    const std::size_t share = std::max<std::size_t>(1, options.max_connections / 2);
    const auto now = std::chrono::steady_clock::now();
    if (full || pending.size() >= share) {
      // Every connection gets a moment to send its request: the oldest goes
      // only once it had it. Until then (or when every slot is an authorised
      // client's) the newcomer is refused and tries again.
      if (pending.empty() || now - pending.begin()->second.since < kPendingGrace) {
        ++connections_refused;
        return false;
      }
      evict = std::move(pending.begin()->second.close);
      pending.erase(pending.begin());
      ++connections_evicted;
    }
    pending.emplace(id, Pending{now, std::move(closer)});
  }
  if (evict) {
    evict();
    const auto now = std::chrono::steady_clock::now();
    bool say = false;
    std::uint64_t evicted = 0;
    {
      std::lock_guard lock(mutex);
      if (now - evicted_logged >= std::chrono::seconds(1)) {
        evicted_logged = now;
        say = true;
        evicted = connections_evicted;
      }
    }
    if (say) {
      log("closed a connection that sent no authorised request, for a newer one (" +
          std::to_string(evicted) + " so far)");
    }
  }
  return true;
}

void Server::Impl::shutdown() {
  if (stopping.exchange(true)) return;
  beast::error_code ignored;
  acceptor.close(ignored);
  signals.cancel(ignored);
  for (auto& s : live_sessions()) s->close("server stopping");
  // Clients get a moment to take the close; then everything ends.
  auto timer = std::make_shared<net::steady_timer>(ioc, std::chrono::milliseconds(500));
  timer->async_wait([self = this, timer](beast::error_code) { self->ioc.stop(); });
}

Server::Server(PanelLoop& loop, ServerOptions options)
    : impl_(std::make_unique<Impl>(loop, std::move(options))) {
  Impl& s = *impl_;
  s.loopback_only = api::is_loopback_host(s.options.host);
  if (!s.loopback_only && s.options.token.empty()) {
    throw HostError("listening on '" + s.options.host + "' needs an access token");
  }
  beast::error_code ec;
  std::string host = s.options.host == "localhost" ? "127.0.0.1" : s.options.host;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  const auto address = net::ip::make_address(host, ec);
  if (ec) throw HostError("bad listen address '" + s.options.host + "'");
  const tcp::endpoint endpoint(address, s.options.port);
  s.acceptor.open(endpoint.protocol(), ec);
  if (!ec) s.acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) s.acceptor.bind(endpoint, ec);
  if (!ec) s.acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    throw HostError("cannot listen on " + s.options.host + ":" + std::to_string(s.options.port) +
                    ": " + ec.message());
  }
}

Server::~Server() = default;

std::uint16_t Server::port() const {
  beast::error_code ec;
  const auto ep = impl_->acceptor.local_endpoint(ec);
  return ec ? impl_->options.port : ep.port();
}

std::string Server::url() const {
  const auto& o = impl_->options;
  std::string host = o.host;
  if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
  std::string url = "http://" + host + ":" + std::to_string(port()) + "/";
  if (!o.token.empty()) url += "?token=" + o.token;
  return url;
}

void Server::run() {
  impl_->accept();
  std::vector<std::thread> more;
  for (int i = 1; i < std::max(1, impl_->options.threads); ++i) {
    more.emplace_back([this] { impl_->ioc.run(); });
  }
  impl_->ioc.run();
  for (auto& t : more) t.join();
}

void Server::stop() {
  net::post(impl_->ioc, [impl = impl_.get()] { impl->shutdown(); });
}

void Server::stop_on_signals() {
  Impl& s = *impl_;
  s.signals.add(SIGINT);
  s.signals.add(SIGTERM);
  s.signals.async_wait([impl = impl_.get()](beast::error_code ec, int) {
    if (!ec) impl->shutdown();
  });
}

void Server::frame_ready() {
  if (impl_->frame_pending.exchange(true)) return;
  net::post(impl_->ioc, [impl = impl_.get()] {
    impl->frame_pending.store(false);
    for (auto& s : impl->live_sessions()) s->frame_ready();
  });
}

std::size_t Server::clients() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->sessions.size();
}

// The same reading and answering as a connection's, on an in-memory stream:
// synchronous, on the caller's thread, with one fresh connection's limits.
Server::Exchange Server::exchange(std::string_view http_bytes, std::string_view frames) {
  Impl& s = *impl_;
  Exchange out;
  net::io_context ioc;
  beast::test::stream conn(ioc);
  beast::test::stream client(ioc);
  conn.connect(client);
  conn.append(http_bytes);
  conn.close_remote();  // the end of the bytes is the end of the connection
  auto take_sent = [&client] {
    std::string sent(client.str());
    client.clear();
    return sent;
  };
  Bucket bucket(s.options.requests_per_second);
  beast::flat_buffer buffer{kReadBuffer};
  std::optional<RequestParser> parser;
  while (true) {
    s.new_parser(parser);
    beast::error_code ec;
    http::read(conn, buffer, *parser, ec);
    bool to_websocket = false;
    auto res = s.answer(ec, parser->get(), bucket, &to_websocket);
    if (res) {
      const bool keep = res->keep_alive();
      http::write(conn, *res, ec);
      out.responses.push_back(take_sent());
      if (ec || !keep) break;
      continue;
    }
    if (!to_websocket) break;
    // As a session: the bytes read past the upgrade request stay behind with
    // the HTTP connection; the client's frames come after the handshake.
    const std::uint32_t id = [&s] {
      std::lock_guard lock(s.mutex);
      return s.next_client++;
    }();
    websocket::stream<beast::test::stream&> ws(conn);
    configure_websocket(ws);
    ws.accept(parser->release(), ec);
    out.responses.push_back(take_sent());
    if (!ec) {
      out.upgraded = true;
      s.attach(id);
      conn.append(frames);
      beast::flat_buffer in;
      while (true) {
        ws.read(in, ec);
        if (ec) break;
        ++out.messages;
        if (ws.got_text()) s.message(id, beast::buffers_to_string(in.data()));
        in.consume(in.size());
      }
    }
    s.remove(id);
    break;
  }
  return out;
}

}  // namespace panelhost::serve
