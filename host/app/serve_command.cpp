// panelhost serve: the panel live in a browser.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "options.h"
#include "panelhost/error.h"
#include "panelhost/flight.h"
#include "panelhost/livedata/session.h"
#include "panelhost/panel.h"
#include "panelhost/quote.h"
#include "panelhost/serve/api.h"
#include "panelhost/serve/flight_scenario.h"
#include "panelhost/serve/panel_loop.h"
#include "panelhost/serve/qr.h"
#include "panelhost/serve/server.h"
#include "panelhost/start_state.h"

namespace {

using panelhost::HostError;

// Runs a panel loop and a web server side by side until the server stops, with an optional
// live-data session feeding the loop. The command line fills the options, and run_serve turns them
// into a listen address, an access token, loop options and server options. The session, the loop
// and the server refer to one another through references and callbacks, so the order in which they
// are made, started and stopped matters. Input batches go from the session to the loop through an
// atomic pointer, and the loop tells the server when a frame is ready.
struct ServeOptions {
  std::string panel;
  bool watch = false;  // --watch
  std::string listen = "127.0.0.1:8080";
  double rate = 18;
  double scale = 2;
  std::string play;
  std::string screens;
  std::string token;
  std::string token_file;
  std::size_t max_clients = 16;
  std::string start;  // --start; "" is quiet, or zero with --play
  bool cold = false;
  std::string qr = "auto";            // --qr: auto, always or never
  panelhost::livedata::Options data;  // --udp, --send, --no-act, --record
};

// HOST:PORT, [V6]:PORT or PORT alone (on 127.0.0.1).
std::pair<std::string, std::uint16_t> split_listen(const std::string& text) {
  std::string host = "127.0.0.1";
  std::string port = text;
  // Splits at the last colon, since an IPv6 address has colons of its own: "[::1]:8080" gives
  // "[::1]" and "8080".
  if (const auto colon = text.rfind(':'); colon != std::string::npos) {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  // The brackets belong to the written form only, so "[::1]" becomes "::1". An empty "[]" is left
  // as it is.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  // end must land on the end of the text, which turns away "80x". A number too large for long
  // comes back as LONG_MAX and fails the 65535 test. Port 0 is accepted, and ":8080" is refused
  // for its empty host.
  char* end = nullptr;
  const long p = std::strtol(port.c_str(), &end, 10);
  if (host.empty() || port.empty() || end != port.c_str() + port.size() || p < 0 || p > 65535) {
    throw HostError("bad --listen '" + text + "': expected HOST:PORT");
  }
  return {host, static_cast<std::uint16_t>(p)};
}

// Whether an address can be opened from another machine: not loopback.
bool off_this_machine(const std::string& url) {
  const auto start = url.find("//");
  const std::string rest = start == std::string::npos ? url : url.substr(start + 2);
  return rest.rfind("127.", 0) != 0 && rest.rfind("[::1]", 0) != 0 &&
         rest.rfind("localhost", 0) != 0;
}

// The addresses to open, then (--qr) a QR code of the first that another
// machine can open, for a tablet's camera.
void print_addresses(const std::vector<std::string>& urls, const std::string& qr) {
  for (const auto& url : urls) std::printf("%s\n", url.c_str());
  // With auto, output that goes to a file or a pipe gets the addresses alone.
  if (qr == "never" || (qr == "auto" && ::isatty(STDOUT_FILENO) == 0)) return;
  for (const auto& url : urls) {
    // Loopback addresses are passed over because a tablet could not open them. The first other
    // address ends the search, even when terminal_qr gives back nothing for it.
    if (!off_this_machine(url)) continue;
    const std::string code = panelhost::serve::terminal_qr(url);
    if (!code.empty()) std::printf("\n%s(the QR code opens %s)\n", code.c_str(), url.c_str());
    return;
  }
  // Reached only when each address is loopback. With always, the first one is drawn anyway,
  // without the line naming it, as it was printed above.
  if (qr == "always" && !urls.empty()) {
    const std::string code = panelhost::serve::terminal_qr(urls.front());
    if (!code.empty()) std::printf("\n%s", code.c_str());
  }
}

// Goes to stderr, so stdout carries just the addresses and the QR code.
void log_line(const std::string& line) {
  std::fprintf(stderr, "panelhost serve: %s\n", line.c_str());
}

// The access token: --token, else $PANELHOST_TOKEN, else the token file's
// (made there on the first start), else one made up when off loopback.
std::string access_token(const ServeOptions& o, const std::string& host) {
  namespace api = panelhost::serve::api;
  std::string token = o.token;
  const char* from_env = std::getenv("PANELHOST_TOKEN");
  const char* given = "--token";
  // An empty PANELHOST_TOKEN counts as unset. given remembers where the token came from, so the
  // error below names the right source.
  if (token.empty() && from_env != nullptr && *from_env != '\0') {
    token = from_env;
    given = "PANELHOST_TOKEN";
  }
  if (!token.empty()) {
    if (!api::valid_token(token)) {
      throw HostError(std::string(given) +
                      ": a token is 16 to 128 letters, digits, '-', '_', '.' or '~'");
    }
    return token;
  }
  // A token file applies on loopback too. Without one, a loopback host gets an empty token and any
  // other host a fresh one on each start.
  if (!o.token_file.empty()) return api::token_from_file(o.token_file);
  return api::is_loopback_host(host) ? std::string() : api::generate_token();
}

void run_serve(const ServeOptions& o) {
  namespace serve = panelhost::serve;
  // The host is needed first, because access_token decides by it whether a token has to be made
  // up.
  const auto [host, port] = split_listen(o.listen);
  const std::string token = access_token(o, host);
  serve::LoopOptions loop_options;
  loop_options.panel =
      o.panel.empty() ? panelhost::render::default_panel() : panelhost::render::read_panel(o.panel);
  loop_options.rate = o.rate;
  if (o.watch) {
    loop_options.watch = true;
    // With the built-in panel there is no file to watch, so panel_file stays unset.
    if (!o.panel.empty()) {
      // With an error code is_directory does not throw; a path it cannot examine counts as a file
      // and is used as given.
      std::error_code ec;
      loop_options.panel_file = std::filesystem::is_directory(o.panel, ec)
                                    ? std::filesystem::path(o.panel) / "panel.cfg"
                                    : std::filesystem::path(o.panel);
    }
  }
  loop_options.max_scale = o.scale;
  loop_options.log = log_line;
  // Powered and quiet unless asked otherwise; a flight starts from its own
  // state (every variable 0: it powers the aircraft up itself).
  if (o.cold && !o.start.empty()) throw HostError("give either --cold or --start, not both");
  // An explicit state wins over the one --play implies: --play flight --start cold starts cold,
  // while --play flight alone starts at zero.
  if (o.cold) {
    loop_options.start = panelhost::StartState::Cold;
  } else if (!o.start.empty()) {
    loop_options.start = panelhost::app::start_state_of(o.start);
  } else {
    loop_options.start =
        o.play.empty() ? panelhost::StartState::Quiet : panelhost::StartState::Zero;
  }
  loop_options.own_view = false;  // every page has its own view
  // The screens: a layout file, or the example one of the built-in panel.
  std::vector<serve::Screen> screens;
  // Tells check_screens below where the layout came from. A --panel given without --screens leaves
  // both the list and this name empty.
  std::string screens_file;
  if (!o.screens.empty()) {
    screens = serve::read_screens(o.screens);
    screens_file = o.screens;
  } else if (o.panel.empty()) {
    screens = serve::builtin_screens();
    screens_file = "panels/default/screens.cfg (built in)";
  }
  if (!o.play.empty()) {
    panelhost::Flight flight = panelhost::load_flight(o.play);
    // The name has to be read before the next line moves the flight away.
    loop_options.scenario_name = flight.name;
    loop_options.scenario = serve::flight_scenario(std::move(flight), log_line);
  }

  // Live data: opened before the panel runs, finished after it stopped.
  std::atomic<serve::PanelLoop*> panel_loop{nullptr};
  serve::FeedStatus feed;
  panelhost::livedata::Session data(
      o.data, o.rate,
      [&panel_loop](serve::InputBatch batch) {
        // The session is built before the loop exists, so it reaches the loop through this
        // pointer. While it is null, before the loop is made and after it has stopped, a batch is
        // turned down with false.
        serve::PanelLoop* l = panel_loop.load();
        return l != nullptr && l->inputs().push(std::move(batch));
      },
      &feed, log_line);
  // This and the hooks must be set before loop_options is moved into the loop below.
  loop_options.act_on_key_events = data.act_on_key_events();
  data.install(loop_options.hooks);

  serve::PanelLoop loop(std::move(loop_options));
  // From here on the session's batches reach the loop's input queue.
  panel_loop.store(&loop);
  // Needs the gauges of the constructed loop, and must come before screens is moved into the
  // server options.
  serve::check_screens(screens, loop.gauges(), screens_file);

  serve::ServerOptions server_options;
  server_options.host = host;
  server_options.port = port;
  server_options.max_clients = o.max_clients;
  server_options.log = log_line;
  server_options.screens = std::move(screens);
  // The server gets a feed status only with --udp. It points at the local above, which outlives
  // the server.
  if (!o.data.udp.empty()) server_options.feed = &feed;
  if (!o.data.record.empty()) {
    // These lambdas hold data by reference. data is declared before the server and so is destroyed
    // after it, which keeps them valid for the server's whole life.
    server_options.record = serve::RecordControl{
        [&data] { return data.recording(); }, [&data](bool on) { data.set_recording(on); },
        o.data.record, [&data] { return data.record_error(); }};
  }
  server_options.token = token;
  serve::Server server(loop, std::move(server_options));
  server.stop_on_signals();
  // The callback refers to server, so the server must exist before the loop starts, and the loop
  // must be stopped before the server is destroyed.
  loop.start([&server] { server.frame_ready(); });
  // The addresses once, token included; nothing else ever prints the token.
  print_addresses(serve::api::open_addresses(host, server.port(), token), o.qr);
  // stdout is fully buffered when it is not a terminal. Without this flush a script reading the
  // address would see nothing while run() blocks.
  std::fflush(stdout);
  server.run();
  // Shutdown order: the loop stops first, so no more frames are announced; the pointer is cleared,
  // so late batches are refused; then the session finishes, once the loop no longer uses its
  // hooks.
  loop.stop();
  panel_loop.store(nullptr);
  data.finish();
}

}  // namespace

void add_serve_command(CLI::App& app) {
  // Shared with the callback at the end, because parsing fills these fields after this function
  // has returned.
  auto o = std::make_shared<ServeOptions>();
  CLI::App* cmd =
      app.add_subcommand("serve", "Run the panel live: a web page on the panel, clicks back");
  cmd->add_option("--panel", o->panel,
                  "panel.cfg, or a folder holding one (default: the built-in panel)");
  cmd->add_flag("--watch", o->watch,
                "reload a module whose file changes (a rebuild) and a changed --panel file, "
                "keeping the variables; a load that fails leaves the running panel as it is");
  cmd->add_option("--listen", o->listen, "HOST:PORT to serve on (default 127.0.0.1:8080)");
  // The range is checked while parsing, so run_serve passes the rate on without testing it again.
  cmd->add_option("--rate", o->rate, "panel cycles a second (default 18, at most 60)")
      ->check(CLI::Range(1.0, 60.0));
  cmd->add_option("--scale", o->scale,
                  "the largest picture scale a page gets (default 2; lowered to what keeps the "
                  "picture within 8 megapixels)")
      ->check(CLI::Range(0.25, 4.0));
  cmd->add_option("--start", o->start,
                  "the panel's state at start: quiet (powered: lamps out, no cautions, screens "
                  "and radios on; the default), cold or zero (every variable 0; the default with "
                  "--play)")
      ->type_name("STATE");
  cmd->add_flag("--cold", o->cold, "start cold and dark: --start cold");
  cmd->add_option("--play", o->play,
                  "a scenario file to play, or a built-in flight (flight, abnormal); the "
                  "page's toolbar and POST /api/scenario play, pause, restart and seek it");
  cmd->add_option("--screens", o->screens,
                  "a layout file of screens served as /screen/NAME (default, with the built-in "
                  "panel: flight, engines, radios; docs/live-panel.md)");
  cmd->add_option("--token", o->token,
                  "access token (needed off loopback; one is made up when not given). Other "
                  "users can read a command line: prefer PANELHOST_TOKEN or --token-file");
  cmd->add_option("--token-file", o->token_file,
                  "keep the access token in FILE: read when it exists, else made up and written "
                  "there (readable by you alone), so bookmarks keep working across restarts");
  // The three words allowed here are the ones print_addresses tells apart, so it needs no branch
  // for anything else.
  cmd->add_option("--qr", o->qr,
                  "print a QR code of the address another machine opens, for a tablet's "
                  "camera: auto (when printing to a terminal and listening off loopback; the "
                  "default), always or never")
      ->check(CLI::IsMember({"auto", "always", "never"}))
      ->type_name("WHEN");
  cmd->add_option("--max-clients", o->max_clients, "pages connected at once (default 16)")
      ->check(CLI::Range(1, 256));
  // Adds the live-data options to this same command; they fill o->data, which run_serve hands to
  // the session.
  panelhost::livedata::add_options(*cmd, o->data);
  panelhost::app::set_footer(
      cmd, "panelhost serve [--play FLIGHT|flight|abnormal] [--listen HOST:PORT] [OPTIONS]",
      "Prints the address to open (one per interface for 0.0.0.0), then serves until\n"
      "Ctrl-C. The page and the JSON API (GET /api/ lists it) are in docs/live-panel.md.\n"
      "The token can also come from $PANELHOST_TOKEN.\n"
      "\n"
      "Limits (docs/live-panel.md): pictures of at most 8 Mi pixels (--scale is lowered to\n"
      "fit); 64 connections, at most 32 of them not yet authorised, each given 5 s to send\n"
      "its request; writes only to variables the gauges read; a new scale or a reload (a\n"
      "seek back) at most every 0.25 s; a seek runs 25 ms of cycles a cycle; flights of at\n"
      "most a day, lines of at most 64 KiB, 100,000 events a second; a flight file of any\n"
      "length plays (a long recording is read as it plays). Refusals are counted in\n"
      "GET /api/state.\n"
      "\n"
      "Examples:\n"
      "  panelhost serve --play flight\n"
      "  panelhost serve --play scenarios/abnormal.csv --rate 30 --record session.csv\n"
      "  panelhost serve --listen 0.0.0.0:8080 --udp 49000\n"
      "  panelhost serve --panel my_panel --watch   # rebuild a gauge, see it on the page\n"
      "  curl -s -d '{\"action\": \"seek\", \"time\": 120}' -H 'Content-Type: "
      "application/json' \\\n"
      "       http://127.0.0.1:8080/api/scenario\n");
  cmd->callback(panelhost::app::command_callback("serve", [o] { run_serve(*o); }));
}
