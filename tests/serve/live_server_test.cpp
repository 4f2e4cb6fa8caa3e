// The live panel end to end over loopback: the panel thread, the server, the
// API and the WebSocket protocol.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <nlohmann/json.hpp>
#include <thread>

#include "live_support.h"
#include "panelhost/dictionary.h"
#include "panelhost/error.h"

namespace {

using live_test::Client;
using live_test::get;
using live_test::header;
using live_test::Live;
using live_test::post;
using live_test::request;
using nlohmann::json;
namespace http = live_test::http;

json state(Live& live) { return json::parse(get(live.port(), "/api/state").body); }

double value_of(Live& live, const std::string& name) {
  const json vars = json::parse(get(live.port(), "/api/variables").body);
  for (const auto& v : vars["variables"]) {
    if (v["name"] == name) return v["value"].get<double>();
  }
  ADD_FAILURE() << name << " is not among the variables";
  return -1;
}

TEST(LiveServer, PageApiAndRoutes) {
  Live live;
  struct Case {
    const char* target;
    int status;
  } cases[] = {{"/", 200},
               {"/app.js", 200},
               {"/style.css", 200},
               {"/gauge/pfd", 200},
               {"/gauge/nope", 404},
               {"/nope", 404},
               {"/../etc/passwd", 404},
               {"/api/", 200},
               {"/api/state", 200},
               {"/api/variables", 200},
               {"/api/events?after=0", 200},
               {"/api/nope", 404},
               {"/api/events?after=x", 400}};
  for (const auto& c : cases) EXPECT_EQ(get(live.port(), c.target).status, c.status) << c.target;

  const json s = state(live);
  const auto config = panelhost::render::default_panel();
  EXPECT_EQ(s["width"], config.windows[0].width);
  EXPECT_EQ(s["rate"], 60.0);
  EXPECT_EQ(s["gauges"].size(), config.windows[0].gauges.size());
  EXPECT_EQ(s["scenario"]["loaded"], false);

  // Writes land between cycles and show in the variables.
  ASSERT_EQ(post(live.port(), "/api/variables", R"({"heading_magnetic": 123.5})").status, 200);
  EXPECT_TRUE(live.wait_for([&] { return value_of(live, "heading_magnetic") == 123.5; }));
  EXPECT_EQ(post(live.port(), "/api/variables", R"({"heading_magnetic": "north"})").status, 400);
  EXPECT_EQ(request(live.port(), http::verb::post, "/api/variables", R"({"heading_magnetic": 1})",
                    {{"Content-Type", "text/plain"}})
                .status,
            415);
  EXPECT_EQ(post(live.port(), "/api/scenario", R"({"action": "play"})").status, 409);
  EXPECT_EQ(post(live.port(), "/api/view", R"({"night": "yes"})").status, 400);
  ASSERT_EQ(post(live.port(), "/api/view", R"({"night": true})").status, 200);
  EXPECT_TRUE(live.wait_for([&] { return state(live)["night"] == true; }));

  // A click on radio_1's power area sends no key event but is taken; an
  // unknown gauge is refused.
  EXPECT_EQ(post(live.port(), "/api/click", R"({"gauge": "radio_9", "x": 1, "y": 1})").status, 404);
  EXPECT_EQ(post(live.port(), "/api/click", R"({"x": 1})").status, 400);
}

TEST(LiveServer, BoundsAndOrigins) {
  Live live;
  const std::string big(100 * 1024, ' ');
  EXPECT_EQ(post(live.port(), "/api/variables", "{" + big + "}").status, 413);
  EXPECT_EQ(
      request(live.port(), http::verb::get, "/api/state", "", {{"Host", "example.com"}}).status,
      403);
  EXPECT_EQ(request(live.port(), http::verb::post, "/api/view", R"({"night": true})",
                    {{"Origin", "http://example.com"}})
                .status,
            403);
  EXPECT_EQ(request(live.port(), http::verb::delete_, "/").status, 405);
}

TEST(LiveServer, OffLoopbackEverythingNeedsTheToken) {
  panelhost::serve::ServerOptions o;
  o.host = "127.0.0.2";  // not 127.0.0.1: treated as any other address
  EXPECT_THROW(Live{o}, panelhost::HostError);
  o.token = "0123456789abcdef0123456789abcdef";
  Live live(o);
  auto at = [&](const std::string& target, std::map<std::string, std::string> headers = {}) {
    return request(live.port(), http::verb::get, target, "", headers, "127.0.0.2");
  };
  EXPECT_EQ(at("/").status, 401);
  EXPECT_EQ(at("/api/state").status, 401);
  EXPECT_EQ(at("/?token=0123456789abcdef0123456789abcdeX").status, 401);
  EXPECT_EQ(at("/api/state", {{"Authorization", "Bearer " + o.token}}).status, 200);
  const auto page = at("/?token=" + o.token);
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.set_cookie.find("panelhost_token=" + o.token), std::string::npos);
  EXPECT_EQ(at("/api/state", {{"Cookie", "panelhost_token=" + o.token}}).status, 200);
  // A WebSocket upgrade without it is refused too.
  EXPECT_EQ(at("/ws", {{"Connection", "Upgrade"},
                       {"Upgrade", "websocket"},
                       {"Sec-WebSocket-Version", "13"},
                       {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="}})
                .status,
            401);
}

TEST(LiveServer, ClientsGetTheWholePictureThenChangesWithTheirAcks) {
  Live live;
  Client client(live.port());
  const auto first = client.frame();
  const auto h = header(first);
  EXPECT_TRUE(h.restart);
  const int w = live.loop().width();
  const int hh = live.loop().height();
  EXPECT_EQ(h.width, w);
  EXPECT_EQ(h.height, hh);
  EXPECT_EQ(h.tiles, ((w + 127) / 128) * ((hh + 127) / 128));

  // A press and release, numbered 1: acknowledged in a later frame.
  client.send(R"({"t": "down", "x": 10, "y": 10, "seq": 1})");
  client.send(R"({"t": "up"})");
  live_test::FrameHeader acked;
  for (int i = 0; i < 100 && acked.ack < 1; ++i) acked = header(client.frame());
  EXPECT_EQ(acked.ack, 1u);
  EXPECT_FALSE(acked.restart);

  // Asking for a bigger picture starts the client over at that size.
  client.send(R"({"t": "scale", "s": 1.4})");
  live_test::FrameHeader bigger;
  for (int i = 0; i < 100 && !bigger.restart; ++i) bigger = header(client.frame());
  EXPECT_EQ(bigger.width, std::lround(w * 1.4));  // the page's own scale, as asked
  EXPECT_EQ(bigger.height, std::lround(hh * 1.4));
}

TEST(LiveServer, AStalledClientIsDroppedAndDoesNotHoldUpAnother) {
  panelhost::serve::ServerOptions o;
  o.stall_timeout = 0.5;
  Live live(o);
  // Never reads, with a tiny receive buffer: the whole first picture does not fit.
  Client stalled(live.port(), "", 2048);
  Client reader(live.port());
  ASSERT_TRUE(header(reader.frame()).restart);
  EXPECT_TRUE(live.wait_for([&] { return live.server().clients() == 2; }));
  // Keep the panel moving; the reader goes on getting frames while the
  // stalled client is cut off.
  int frames = 0;
  for (int i = 0; i < 400 && live.server().clients() > 1; ++i) {
    post(live.port(), "/api/variables", json{{"heading_magnetic", 5 + (i * 10) % 350}}.dump());
    if (header(reader.frame()).frame != 0) ++frames;
  }
  EXPECT_EQ(live.server().clients(), 1u);
  EXPECT_GT(frames, 1);
}

TEST(LiveServer, StopTellsClients) {
  auto live = std::make_unique<Live>();
  Client client(live->port());
  ASSERT_TRUE(header(client.frame()).restart);
  live->server().stop();
  while (!client.frame().empty()) {
  }
  EXPECT_EQ(client.close_reason(), "server stopping");
}

// Clients come and go while frames are published: a frame is never written
// while the handshake's answer is (two writes on one stream, which Beast's
// checks end the process for in the sanitizer build).
TEST(LiveServer, ClientsComingAndGoingWhileFramesArePublished) {
  Live live;
  const auto heading = panelhost::dictionary::resolve_variable("heading_magnetic");
  std::atomic<bool> done{false};
  std::thread mover([&] {
    // A new picture every cycle.
    for (int i = 0; !done.load(); ++i) {
      panelhost::serve::InputBatch b;
      b.source = panelhost::serve::InputSource::Api;
      b.variables = {{heading, static_cast<double>(i % 360)}};
      const auto applied = live.loop().snapshot()->inputs_applied;
      if (live.loop().inputs().push(std::move(b)))
        live.wait_for(
            [&] { return done.load() || live.loop().snapshot()->inputs_applied > applied; });
    }
  });
  for (int i = 0; i < 300; ++i) {
    Client client(live.port());
    if (i % 3 == 0) {
      EXPECT_TRUE(header(client.frame()).restart);
    }
  }
  done = true;
  mover.join();
  EXPECT_TRUE(live.wait_for([&] { return live.server().clients() == 0; }));
  Client last(live.port());
  EXPECT_TRUE(header(last.frame()).restart);
}

// Connections that never send an authorised request (silent, or a request
// head trickling in) do not lock out a client with the token: the oldest of
// them is closed for the newcomer.
TEST(LiveServer, UnauthorisedConnectionsDoNotHoldTheSlots) {
  for (const std::string& opening : {std::string(), std::string("GET / HTTP/1.1\r\nHost: 127")}) {
    SCOPED_TRACE(opening.empty() ? "silent" : "slow head");
    panelhost::serve::ServerOptions o;
    o.max_connections = 8;
    o.token = "secret-token";
    Live live(o);
    live_test::net::io_context io;
    std::vector<live_test::tcp::socket> idle;
    for (int i = 0; i < 20; ++i) {
      idle.emplace_back(io);
      idle.back().connect({live_test::net::ip::make_address("127.0.0.1"), live.port()});
      if (!opening.empty()) live_test::net::write(idle.back(), live_test::net::buffer(opening));
    }
    for (int i = 0; i < 3; ++i) {
      // A newcomer may be turned away while the oldest still has its grace
      // (a quarter second): it tries again, as a page does.
      live_test::Reply r;
      for (int attempt = 0; attempt < 200 && r.status != 200; ++attempt) {
        r = request(live.port(), http::verb::get, "/api/state", "",
                    {{"Authorization", "Bearer secret-token"}});
        if (r.status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      ASSERT_EQ(r.status, 200) << r.body;
      const json s = json::parse(r.body);
      EXPECT_GE(s["connections"]["evicted"].get<int>() + s["connections"]["refused"].get<int>(),
                16);
    }
    // Refused the token: answered, and the connection is not kept.
    EXPECT_EQ(request(live.port(), http::verb::get, "/api/state").status, 401);
  }
}

}  // namespace
