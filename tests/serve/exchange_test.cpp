// The server's reading and answering without the network (what the fuzz
// harness drives): the same answers as a connection gives, in order.
#include <gtest/gtest.h>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <string>
#include <vector>

#include "panelhost/panel.h"
#include "panelhost/serve/panel_loop.h"
#include "panelhost/serve/server.h"

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace serve = panelhost::serve;

constexpr const char* kToken = "0123456789abcdef0123456789abcdef";

// A loaded panel that is not running, served by one server with a token and
// one without.
struct Served {
  serve::PanelLoop loop{[] {
    serve::LoopOptions o;
    o.panel = panelhost::render::default_panel();
    return o;
  }()};
  serve::Server open{loop, options("")};
  serve::Server guarded{loop, options(kToken)};

  static serve::ServerOptions options(std::string token) {
    serve::ServerOptions o;
    o.port = 0;
    o.token = std::move(token);
    return o;
  }
};

http::response<http::string_body> parse(const std::string& bytes) {
  http::response_parser<http::string_body> p;
  p.eager(true);
  beast::error_code ec;
  p.put(boost::asio::buffer(bytes), ec);
  EXPECT_FALSE(ec) << ec.message() << "\n" << bytes;
  EXPECT_TRUE(p.is_done()) << bytes;
  return p.release();
}

std::vector<int> statuses(const serve::Server::Exchange& ex) {
  std::vector<int> out;
  for (const auto& r : ex.responses) out.push_back(static_cast<int>(parse(r).result_int()));
  return out;
}

std::string get(const std::string& target, const std::string& headers = "") {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
}

std::string post(const std::string& target, const std::string& body) {
  return "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

const std::string kUpgrade =
    "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
    "Sec-WebSocket-Version: 13\r\n";

std::string text_frame(const std::string& text) {
  std::string f = {static_cast<char>(0x81), static_cast<char>(0x80 | text.size())};
  f += std::string(4, '\0');  // a zero mask leaves the text as it is
  return f + text;
}

TEST(Exchange, AnswersEachRequestInTurnAsAConnectionDoes) {
  Served s;
  struct Case {
    std::string bytes;
    std::vector<int> statuses;
  } cases[] = {
      {get("/api/state") + get("/nowhere") + get("/gauge/radio_1"), {200, 404, 200}},
      {get("/api/state", "Connection: close\r\n") + get("/"), {200}},  // closed after the first
      {get("/api/state") + "GET /api/state HTTP/1.1\r\nHo", {200}},    // the second never ends
      {"GET /api/state HTTP/1.1\r\nHost: evil.example\r\n\r\n", {403}},
      {get("/api/state", "Origin: http://evil.example\r\n"), {403}},
      {"POST /api/named HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
       "Content-Length: 100000\r\n\r\n{",
       {413}},
      {"garbage\r\n\r\n", {}},
      // A field of the wrong type is the request's fault, and the connection goes on.
      {post("/api/click", R"({"x":1,"y":1,"button":5})") + get("/api/state"), {400, 200}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(statuses(s.open.exchange(c.bytes)), c.statuses) << c.bytes;
  }
}

TEST(Exchange, WithATokenEverythingElseIsRefused) {
  Served s;
  EXPECT_EQ(statuses(s.guarded.exchange(get("/") + get("/api/state"))),
            (std::vector<int>{401, 401}));
  EXPECT_EQ(statuses(s.guarded.exchange(kUpgrade +
                                        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n")),
            std::vector<int>{401});
  const auto ok = s.guarded.exchange(
      get("/api/state", "Authorization: Bearer " + std::string(kToken) + "\r\n"));
  EXPECT_EQ(statuses(ok), std::vector<int>{200});
}

TEST(Exchange, AWebSocketsMessagesReachThePanel) {
  Served s;
  const auto ex = s.open.exchange(kUpgrade + "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n",
                                  text_frame(R"({"t":"click","x":3,"y":4})") + text_frame("[1,2"));
  EXPECT_EQ(statuses(ex), std::vector<int>{101});
  EXPECT_TRUE(ex.upgraded);
  EXPECT_EQ(ex.messages, 2u);
  std::vector<serve::InputBatch> queued;
  s.loop.inputs().take(queued);
  ASSERT_EQ(queued.size(), 1u);
  ASSERT_EQ(queued[0].clicks.size(), 1u);
  EXPECT_EQ(queued[0].clicks[0].x, 3);
  EXPECT_EQ(queued[0].source, serve::InputSource::Page);
}

// Messages whose fields have the wrong types are ignored; they used to throw
// out of the network thread and end the server.
TEST(Exchange, AWebSocketMessageWithFieldsOfTheWrongTypeIsIgnored) {
  Served s;
  const auto ex =
      s.open.exchange(kUpgrade + "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n",
                      text_frame(R"({"t":9})") + text_frame(R"({"t":"click","x":3,"y":4,"b":9})") +
                          text_frame(R"({"t":"click","x":5,"y":6})"));
  EXPECT_TRUE(ex.upgraded);
  EXPECT_EQ(ex.messages, 3u);
  std::vector<serve::InputBatch> queued;
  s.loop.inputs().take(queued);
  ASSERT_FALSE(queued.empty());
  EXPECT_EQ(queued.back().clicks.back().x, 5);
}

// A refused handshake is answered by the WebSocket layer; it carried neither
// a type nor the server's other headers.
TEST(Exchange, ARefusedHandshakeSaysWhatItIsAsTheOtherAnswersDo) {
  Served s;
  const std::string upgrade =
      "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n";
  const std::string key = "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
  struct Case {
    std::string head;
    unsigned status;
  } cases[] = {
      {upgrade + "Sec-WebSocket-Key: " + std::string(40, 'A') + "\r\nSec-WebSocket-Version: 13\r\n",
       400},
      {upgrade + key, 400},                                    // no version
      {upgrade + key + "Sec-WebSocket-Version: 12\r\n", 426},  // another version
  };
  for (const auto& c : cases) {
    const auto ex = s.open.exchange(c.head + "\r\n");
    ASSERT_EQ(ex.responses.size(), 1u) << c.head;
    EXPECT_FALSE(ex.upgraded);
    const auto res = parse(ex.responses[0]);
    EXPECT_EQ(res.result_int(), c.status) << c.head;
    EXPECT_EQ(res[http::field::content_type], "text/plain") << c.head;
    EXPECT_EQ(res["X-Content-Type-Options"], "nosniff") << c.head;
    EXPECT_EQ(res[http::field::server], "panelhost") << c.head;
  }
}

// Every answer carries the headers that keep the page from being framed by
// another site or its files from being read as something else; a person's
// browser is told in a short page what went wrong, the API in JSON.
TEST(Exchange, EveryAnswerCarriesTheSafetyHeadersAndBrowsersGetAPage) {
  Served s;
  const std::string html = "Accept: text/html,application/xhtml+xml\r\n";
  const std::string bearer = std::string("Authorization: Bearer ") + kToken + "\r\n";
  struct Case {
    std::string request;
    unsigned status;
    std::string type;
  } cases[] = {
      {get("/", bearer), 200, "text/html"},
      {get("/app.js", bearer), 200, "text/javascript"},
      {get("/api/state", bearer), 200, "application/json"},
      {get("/", html), 401, "text/html"},
      {get("/api/state", html), 401, "application/json"},
      {get("/nope", html + bearer), 404, "text/html"},
      {get("/nope", bearer), 404, "application/json"},
      {get("/api/nope", html + bearer), 404, "application/json"},
      {get("/", html + bearer + "Origin: http://evil.example\r\n"), 403, "text/html"},
      // A handshake refused by the WebSocket layer (no version).
      {"GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" +
           bearer + "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n",
       400, "text/plain"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    const auto ex = s.guarded.exchange(c.request);
    ASSERT_FALSE(ex.responses.empty());
    const auto res = parse(ex.responses[0]);
    EXPECT_EQ(res.result_int(), c.status);
    EXPECT_TRUE(std::string(res[http::field::content_type]).starts_with(c.type))
        << res[http::field::content_type];
    const std::string csp(res["Content-Security-Policy"]);
    EXPECT_NE(csp.find("frame-ancestors 'none'"), std::string::npos) << csp;
    EXPECT_NE(csp.find("default-src 'self'"), std::string::npos) << csp;
    EXPECT_NE(csp.find("connect-src 'self'"), std::string::npos) << csp;
    EXPECT_EQ(res["X-Frame-Options"], "DENY");
    EXPECT_EQ(res["X-Content-Type-Options"], "nosniff");
    if (c.status == 401 && c.type == "text/html") {
      EXPECT_NE(res.body().find("access token"), std::string::npos) << res.body();
    }
  }
}

}  // namespace
