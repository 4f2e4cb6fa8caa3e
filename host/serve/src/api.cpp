/*
 * Translates between the JSON of the web API and the panel's own types, and makes and compares
 * access tokens. A request body goes through parse_body, then through the function for its kind,
 * which checks it and returns an InputBatch; nothing is applied here. Answers go the other way,
 * built from a Snapshot and the PanelLoop's description of the panel. Input that fails a check is
 * thrown as an ApiError with its HTTP status. The functions share no state, and value_of and
 * number agree on how JSON spells NaN and the infinities.
 */
#include "panelhost/serve/api.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <random>

#include "panelhost/dictionary.h"
#include "panelhost/error.h"

namespace panelhost::serve::api {

using nlohmann::json;

// Differences are gathered in diff instead of returning at the first one, so the time taken does
// not tell how much of the token matched. An empty token matches nothing, not even an empty
// `given`.
bool token_equal(std::string_view given, std::string_view token) {
  // Every byte of the token is looked at whatever `given` holds.
  unsigned diff = given.size() == token.size() ? 0u : 1u;
  // The loop runs over the token's length, and bytes `given` lacks count as 0. Extra bytes in
  // `given` are caught by the length difference already in diff.
  for (std::size_t i = 0; i < token.size(); ++i) {
    const unsigned char a = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
    diff |= a ^ static_cast<unsigned char>(token[i]);
  }
  return diff == 0 && !token.empty();
}

// Four 32-bit words give 16 bytes, written as 32 hex digits.
std::string generate_token() {
  std::random_device random;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (int i = 0; i < 4; ++i) {
    const std::uint32_t word = random();
    for (int j = 0; j < 4; ++j) {
      // Takes the lowest byte first; the shift binds tighter than the mask. The word 0x12345678 is
      // written as 78563412.
      const unsigned byte = word >> (8 * j) & 0xFF;
      token += kHex[byte >> 4];
      token += kHex[byte & 0xF];
    }
  }
  return token;
}

bool is_loopback_host(std::string_view host) {
  return host == "127.0.0.1" || host == "::1" || host == "[::1]" || host == "localhost";
}

// The last argument turns parse exceptions off, so broken or empty text comes back as a discarded
// value and gets the same 400 as an array or a bare number. The functions below look up members by
// key and rely on having an object.
json parse_body(std::string_view body) {
  json j = json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) throw ApiError(400, "the body must be a JSON object");
  return j;
}

namespace {

// JSON has no literal for NaN or infinity, so these three strings stand for them, in exactly this
// spelling. Other strings, true, false and null are refused.
double value_of(const std::string& key, const json& v) {
  if (v.is_number()) {
    const double d = v.get<double>();
    if (!std::isfinite(d)) throw ApiError(400, "'" + key + "': the value must be finite");
    return d;
  }
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    if (s == "nan") return std::numeric_limits<double>::quiet_NaN();
    if (s == "inf") return std::numeric_limits<double>::infinity();
    if (s == "-inf") return -std::numeric_limits<double>::infinity();
  }
  throw ApiError(400, "'" + key + "': the value must be a number, or \"nan\", \"inf\" or \"-inf\"");
}

// Counts the keys of the body, not the variables they end up setting; one key can resolve to
// several.
void check_size(const json& body) {
  if (body.empty()) throw ApiError(400, "nothing to set");
  if (body.size() > kMaxWrites) {
    throw ApiError(413, "at most " + std::to_string(kMaxWrites) + " writes in one request");
  }
}

}  // namespace

// The batch is returned only when every key has passed, so one bad entry means none of the request
// is set. The json type keeps its keys sorted, so the writes are queued in key order, not in the
// order the client wrote them.
InputBatch variable_writes(const json& body) {
  check_size(body);
  InputBatch batch;
  batch.source = InputSource::Api;
  for (const auto& [key, value] : body.items()) {
    const FLOAT64 v = value_of(key, value);
    dictionary::Converted raw;
    try {
      raw = dictionary::resolve_assignment(key, v);  // a derived name in its own unit too
    } catch (const HostError& e) {
      // Turns the dictionary's refusal into a 400 for the client, with its message.
      throw ApiError(400, e.what());
    }
    // One name may stand for raw.count variables, each with its own converted value.
    for (std::size_t i = 0; i < raw.count; ++i) {
      if (raw.raw[i].token == 0) throw ApiError(400, "'" + key + "': token 0 names no variable");
      batch.variables.push_back({raw.raw[i].token, raw.raw[i].value});
    }
  }
  return batch;
}

// As with variable_writes, one bad entry refuses the whole request.
InputBatch named_writes(const json& body) {
  check_size(body);
  InputBatch batch;
  batch.source = InputSource::Api;
  for (const auto& [key, value] : body.items()) {
    // The length is counted in bytes, from 1 to 64.
    if (key.empty() || key.size() > 64) throw ApiError(400, "a named variable needs a short name");
    // A number written with a fraction is a floating-point value to the parser, so 3.0 is refused
    // as well as 3.5.
    if (!value.is_number_integer() && !value.is_number_unsigned()) {
      throw ApiError(400, "'" + key + "': the value must be a whole number");
    }
    const auto v = value.get<std::int64_t>();
    if (v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max()) {
      throw ApiError(400, "'" + key + "': the value must fit in 32 bits");
    }
    batch.named.push_back({key, static_cast<std::int32_t>(v)});
  }
  return batch;
}

// Builds a batch of exactly one click. Without "gauge" the place is given by x and y alone; with
// it the same two numbers are also stored as the place on that gauge.
InputBatch click(const json& body, const PanelLoop& loop) {
  auto coordinate = [&](const char* name) {
    const auto it = body.find(name);
    if (it == body.end() || !it->is_number_integer()) {
      throw ApiError(400, std::string("a click needs a whole-number \"") + name + "\"");
    }
    const auto v = it->get<std::int64_t>();
    if (v < -100000 || v > 100000)
      throw ApiError(400, std::string("\"") + name + "\" is out of range");
    return static_cast<int>(v);
  };
  ClickInput c;
  c.x = coordinate("x");
  c.y = coordinate("y");
  // A click without "button" is a left click.
  const std::string button = body.value("button", std::string("left"));
  if (button == "left") {
    c.kind = Click::Left;
  } else if (button == "right") {
    c.kind = Click::Right;
  } else if (button == "held") {
    c.kind = Click::LeftHeld;
  } else {
    throw ApiError(400, "\"button\" must be \"left\", \"right\" or \"held\"");
  }
  if (const auto it = body.find("gauge"); it != body.end()) {
    if (!it->is_string()) throw ApiError(400, "\"gauge\" must be a module name");
    const auto& name = it->get_ref<const std::string&>();
    bool known = false;
    // Matched against the entry, such as "radio_1", and not the gauge name, so a panel that holds
    // one gauge twice can tell the two apart.
    for (const auto& g : loop.gauges()) known = known || g.entry == name;
    // An unknown gauge is a 404, unlike the 400 for malformed fields. The client's text is cut to
    // 64 bytes to keep the answer short.
    if (!known) throw ApiError(404, "the panel has no gauge '" + name.substr(0, 64) + "'");
    c.gauge = name;
    c.gauge_x = c.x;
    c.gauge_y = c.y;
  }
  InputBatch batch;
  batch.source = InputSource::Api;
  batch.clicks.push_back(std::move(c));
  return batch;
}

namespace {

// The inverse of value_of for NaN and the infinities, which the JSON library would otherwise write
// as null.
json number(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  return v;
}

}  // namespace

// A feed silent this long is shown as stale.
constexpr double kStaleFeedSeconds = 2.0;

// Fixed facts such as size and gauges come from the loop, what changes with each cycle from the
// snapshot, and the feed's counts from `feed`, which may be null.
json state(const PanelLoop& loop, const Snapshot& snap, const FeedStatus* feed) {
  // Started as an array so that a panel without gauges gives [] and not null.
  json gauges = json::array();
  for (const auto& g : loop.gauges()) {
    gauges.push_back({{"entry", g.entry},
                      {"gauge", g.gauge},
                      {"x", g.x},
                      {"y", g.y},
                      {"width", g.width},
                      {"height", g.height},
                      {"scale_x", g.scale_x},
                      {"scale_y", g.scale_y}});
  }
  // A cycle that takes long publishes nothing meanwhile: the rate measured
  // before it would go on being reported. Said as it is instead.
  double stalled = 0;
  // Frame 0 is left out, so no stall is reported before a frame has been published.
  if (snap.frame > 0) {
    stalled =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - snap.published).count();
    // Gaps under one second count as no stall, and the measured rate stands.
    if (stalled < 1) stalled = 0;
  }
  // With a measured rate of 20 and nothing published for 4 s, the rate reported is 1/4 = 0.25. The
  // minimum keeps a rate that was already lower from being raised.
  const double cycle_rate = stalled > 0 ? std::min(snap.cycle_rate, 1 / stalled) : snap.cycle_rate;
  json j = {{"frame", snap.frame},
            {"time", snap.time},
            {"rate", loop.rate()},
            {"cycle_rate", cycle_rate},
            {"stalled_s", stalled},
            {"work_ms", snap.work_ms},
            {"late_cycles", snap.late},
            {"early_cycles", snap.early},
            {"width", loop.width()},
            {"height", loop.height()},
            {"scale", snap.scale},
            {"max_scale", loop.max_scale()},
            {"night", snap.night},
            {"gauges", gauges},
            {"events_total", snap.events_total},
            {"inputs",
             {{"applied", snap.inputs_applied},
              {"dropped", snap.inputs_dropped},
              {"writes_refused", snap.writes_refused}}},
            {"reloads", snap.reloads},
            {"watch",
             {{"reloads", snap.watch_reloads}, {"notice", snap.notice}, {"notices", snap.notices}}},
            {"load_error", snap.load_error},
            {"throttled", snap.throttled},
            {"scenario",
             {{"loaded", snap.scenario.loaded},
              {"name", snap.scenario.name},
              {"duration", snap.scenario.duration},
              {"time", snap.scenario.time},
              {"playing", snap.scenario.playing},
              {"seeking", snap.scenario.seeking}}}};
  // An object keyed by name, {} when there are none; variables() gives the same values as a list.
  json named = json::object();
  for (const auto& [name, value] : snap.named) named[name] = value;
  j["named"] = named;
  // The pictures drawn for the pages: each view once, however many show it.
  json views = json::array();
  for (const auto& v : snap.views) {
    views.push_back({{"label", v.label},
                     {"width", v.width},
                     {"height", v.height},
                     {"clients", v.clients},
                     {"work_ms", v.work_ms},
                     {"draw_ms", v.draw_ms},
                     {"cpu_ms", v.cpu_ms},
                     {"frames", v.frames}});
  }
  j["views"] = std::move(views);
  j["cycle_ms"] = snap.cycle_ms;
  // The "feed" key is present either way: null tells the page there is no active feed.
  if (feed != nullptr && feed->active()) {
    const FeedCounts c = feed->snapshot();
    j["feed"] = {{"datagrams", c.datagrams},      {"applied", c.applied},
                 {"malformed", c.malformed},      {"unknown_names", c.unknown_names},
                 {"not_numbers", c.not_numbers},  {"dropped", c.dropped},
                 {"last_problem", c.last_problem}};
    // Silence: the page shows "no data for N s" over the panel from 2 s on.
    const double age = feed->seconds_since_datagram(std::chrono::steady_clock::now());
    // Rounded to a tenth for display only. Staleness uses the exact age, so 1.96 s is shown as 2
    // while "stale" is still false.
    j["feed"]["last_datagram_age"] = std::round(age * 10) / 10;
    j["feed"]["stale"] = age >= kStaleFeedSeconds;
  } else {
    j["feed"] = nullptr;
  }
  return j;
}

// The descriptions from the loop and the values in the snapshot are matched by index, so both must
// keep the same order.
json variables(const PanelLoop& loop, const Snapshot& snap) {
  json vars = json::array();
  const auto& info = loop.variables();
  for (std::size_t i = 0; i < info.size(); ++i) {
    const auto& v = info[i];
    // A snapshot with fewer values than the panel has variables reports 0 for the rest.
    vars.push_back({{"name", v.name},
                    {"token", v.token},
                    {"hex", dictionary::hex(v.token)},
                    {"unit", v.unit},
                    {"min", v.min},
                    {"max", v.max},
                    {"description", v.description},
                    {"value", number(i < snap.values.size() ? snap.values[i] : 0)}});
  }
  json named = json::array();
  for (const auto& [name, value] : snap.named) named.push_back({{"name", name}, {"value", value}});
  return {{"frame", snap.frame}, {"variables", vars}, {"named", named}};
}

// `after` is the last sequence number the client has seen: with events 5, 6 and 7 held, after=6
// gives only 7. "total" is the snapshot's own count, not the length of this list.
json events(const Snapshot& snap, std::uint64_t after) {
  json list = json::array();
  for (const auto& e : snap.events) {
    if (e.seq <= after) continue;
    list.push_back({{"seq", e.seq},
                    {"time", e.time},
                    {"id", dictionary::hex(e.id)},
                    {"arg", e.arg},
                    {"name", e.name}});
  }
  return {{"total", snap.events_total}, {"events", list}};
}

// Plain text for a reader of the API. Nothing ties it to the code that answers the requests, so a
// changed route or field must be changed here by hand.
json index() {
  return {{"GET /api/state", "frame, rates, view, scenario, gauges, named variables, feed counts"},
          {"GET /api/variables", "every variable the panel reads, with its value and range"},
          {"POST /api/variables", "{\"name\": value, ...} set together between two cycles"},
          {"POST /api/named", "{\"name\": integer, ...}"},
          {"POST /api/click", "{\"x\", \"y\", \"button\": left|right|held [, \"gauge\"]}"},
          {"GET /api/events?after=N", "the key events after sequence number N"},
          {"POST /api/scenario", "{\"action\": play|pause|restart|seek [, \"time\"]}"},
          {"POST /api/view", "{\"night\": bool}"},
          {"POST /api/record", "{\"recording\": bool}"}};
}

}  // namespace panelhost::serve::api
