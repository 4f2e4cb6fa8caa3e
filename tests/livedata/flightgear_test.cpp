// The FlightGear protocol file: read as FlightGear reads a generic output
// protocol, its output for a sample of FlightGear's properties goes through the
// UDP feed into the gauges, which show the values in their own units.
#include <gtest/gtest.h>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <chrono>
#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "gauge_fixture.h"
#include "panelhost/datagram.h"
#include "panelhost/dictionary.h"
#include "panelhost/livedata/udp.h"

namespace {

namespace pt = boost::property_tree;

const char* const PROTOCOL = PANEL_SOURCE_DIR "/contrib/flightgear/panelhost.xml";

struct Chunk {
  std::string name;
  std::string type;
  std::string node;
  std::string format;
  double factor = 1;
  double offset = 0;
};

struct Protocol {
  std::string line_separator;
  std::string var_separator;
  std::vector<Chunk> chunks;
};

std::string separator(const std::string& s) {
  if (s == "newline") return "\n";
  if (s == "tab") return "\t";
  if (s == "carriagereturn") return "\r";
  return s;
}

Protocol read_protocol() {
  pt::ptree tree;
  pt::read_xml(PROTOCOL, tree);
  const pt::ptree& output = tree.get_child("PropertyList.generic.output");
  Protocol p;
  EXPECT_EQ(output.get<std::string>("binary_mode", "false"), "false");
  p.line_separator = separator(output.get<std::string>("line_separator", ""));
  p.var_separator = separator(output.get<std::string>("var_separator", ""));
  for (const auto& [key, child] : output) {
    if (key != "chunk") continue;
    Chunk c;
    c.name = child.get<std::string>("name");
    c.type = child.get<std::string>("type", "int");
    c.node = child.get<std::string>("node", "");  // none: a constant text
    c.format = child.get<std::string>("format");
    c.factor = child.get<double>("factor", 1.0);
    c.offset = child.get<double>("offset", 0.0);
    p.chunks.push_back(c);
  }
  return p;
}

// What FlightGear's generic output writes for a chunk: the property times the
// factor plus the offset, formatted as its type says.
std::string format_chunk(const Chunk& c, double property) {
  if (c.node.empty()) return c.format;
  const double v = property * c.factor + c.offset;
  char buf[256];
  if (c.type == "float" || c.type == "double") {
    std::snprintf(buf, sizeof buf, c.format.c_str(), v);
  } else if (c.type == "bool") {
    std::snprintf(buf, sizeof buf, c.format.c_str(), v != 0 ? 1 : 0);
  } else {
    std::snprintf(buf, sizeof buf, c.format.c_str(), static_cast<int>(v));
  }
  return buf;
}

TEST(FlightGear, TheProtocolWritesDatagramsOfDictionaryVariables) {
  const Protocol p = read_protocol();
  EXPECT_EQ(p.line_separator, "\n");
  EXPECT_EQ(p.var_separator, ",");
  ASSERT_GE(p.chunks.size(), 20u);
  const std::regex one_number(R"(([a-z0-9_]+)=%[-+ #0]*[0-9]*(\.[0-9]+)?([dif]))");
  const std::regex constant(R"(([a-z0-9_]+)=-?[0-9]+(\.[0-9]+)?)");
  std::set<std::uint32_t> tokens;
  for (const Chunk& c : p.chunks) {
    SCOPED_TRACE(c.name);
    std::smatch m;
    if (c.node.empty()) {
      ASSERT_TRUE(std::regex_match(c.format, m, constant)) << c.format;
    } else {
      ASSERT_TRUE(std::regex_match(c.format, m, one_number)) << c.format;
    }
    // The format names the variable; the chunk's name says the same.
    EXPECT_EQ(m[1].str(), c.name);
    if (c.name == "display") continue;
    // A dictionary name, or a derived name in FlightGear's own unit.
    const auto* v = panelhost::dictionary::find_variable(c.name);
    const auto* d = panelhost::dictionary::find_derived(c.name);
    ASSERT_TRUE(v != nullptr || d != nullptr) << "not a dictionary name";
    EXPECT_TRUE(tokens.insert(v != nullptr ? v->token : d->token).second) << "sent twice";
    if (c.node.empty()) continue;
    // The conversion matches the type FlightGear passes to it.
    const bool floating = c.type == "float" || c.type == "double";
    EXPECT_TRUE(floating || c.type == "int" || c.type == "bool") << c.type;
    EXPECT_EQ(m[3].str() == "f", floating) << c.format;
    EXPECT_TRUE(c.node.starts_with("/")) << c.node;
  }
}

// A moment of a climb, as FlightGear's properties have it.
const std::map<std::string, double> SAMPLE = {
    {"/instrumentation/airspeed-indicator/indicated-speed-kt", 251.4},
    {"/instrumentation/altimeter/indicated-altitude-ft", 10020},
    {"/engines/engine[0]/n1", 85},
    {"/engines/engine[1]/n1", 84.5},
    {"/engines/engine[0]/egt-degf", 1292},
    {"/engines/engine[0]/oil-pressure-psi", 60},
    {"/engines/engine[1]/oil-pressure-psi", 15},
    {"/engines/engine[0]/oil-temperature-degf", 185},
    {"/engines/engine[0]/fuel-flow_pph", 1100},
    {"/gear/gear[0]/position-norm", 1},
    {"/position/latitude-deg", 47.45758333},     // N47 27.455'
    {"/position/longitude-deg", -122.30858333},  // W122 18.515'
    {"/position/altitude-ft", 3000},
    {"/position/ground-elev-ft", 328},
    {"/orientation/roll-deg", 19.9},  // right wing down
    {"/instrumentation/nav[0]/heading-needle-deflection-norm", 0.575},  // fly right
    {"/instrumentation/nav[0]/gs-needle-deflection-norm", -0.28},       // above: fly down
    {"/instrumentation/comm[0]/frequencies/selected-mhz", 118.85},
    {"/instrumentation/comm[0]/frequencies/standby-mhz", 119.3},
    {"/instrumentation/comm[1]/frequencies/selected-mhz", 128.3},
    {"/instrumentation/comm[1]/frequencies/standby-mhz", 121.9},
    {"/instrumentation/nav[0]/frequencies/selected-mhz", 111.7},
    {"/instrumentation/nav[0]/frequencies/standby-mhz", 108.5},
    {"/instrumentation/nav[1]/frequencies/selected-mhz", 112.4},
    {"/instrumentation/nav[1]/frequencies/standby-mhz", 113.6},
    {"/instrumentation/adf[0]/frequencies/selected-khz", 379},
    {"/instrumentation/transponder/id-code", 7700},
};

TEST(FlightGear, ASampleOfItsOutputReachesTheGaugesThroughTheFeed) {
  const Protocol p = read_protocol();
  std::string line;
  for (const Chunk& c : p.chunks) {
    if (!line.empty()) line += p.var_separator;
    auto at = SAMPLE.find(c.node);
    line += format_chunk(c, at == SAMPLE.end() ? 0.0 : at->second);
  }
  line += p.line_separator;
  for (const auto& [node, value] : SAMPLE) {
    bool used = false;
    for (const Chunk& c : p.chunks) used |= c.node == node;
    EXPECT_TRUE(used) << node << " is not in the protocol";
  }

  // Through the UDP path, as FlightGear sends it: one line, one datagram.
  boost::asio::io_context io;
  std::vector<panelhost::datagram::Parsed> got;
  panelhost::livedata::UdpReceiver receiver(io, {"127.0.0.1", 0},
                                            [&](panelhost::datagram::Parsed&& d) {
                                              if (d.ok()) got.push_back(std::move(d));
                                            });
  panelhost::livedata::EventSender sim({"127.0.0.1", receiver.port()});
  ASSERT_TRUE(sim.send_text(line));
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (receiver.counts().received == 0 && std::chrono::steady_clock::now() < give_up) {
    io.run_one_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ(got.size(), 1u) << receiver.counts().last_error << "\n" << line;
  // One variable a chunk, the ADF frequency two.
  ASSERT_EQ(got[0].batch.size(), p.chunks.size() + 1);

  {
    paneltest::LoadedGauge eicas("eicas_upper");
    for (const auto& a : got[0].batch) eicas.host.set_var(a.token, a.value);
    eicas.host.set_named("display", 1);
    eicas.gauge->cycle();
    EXPECT_EQ(eicas.text("left_n1_readout"), "85.0");
    EXPECT_EQ(eicas.text("right_n1_readout"), "84.5");
    EXPECT_EQ(eicas.text("left_itt_readout"), "700");       // 1292 F, in Rankine, shown in C
    EXPECT_EQ(eicas.text("left_oil_temp_readout"), " 85");  // 185 F
    EXPECT_EQ(eicas.text("left_oil_press_readout"), "60");  // psi, sent as psf
    EXPECT_FALSE(eicas.hidden("left_oil_press_readout"));
    EXPECT_TRUE(eicas.hidden("right_oil_press_readout"));  // 15 psi: the red low readout
    EXPECT_FALSE(eicas.hidden("right_oil_press_low_readout"));
    EXPECT_EQ(eicas.text("left_fuel_flow_readout"), "1100");
    EXPECT_EQ(eicas.host.var(332), 16383);  // gear down
    EXPECT_DOUBLE_EQ(eicas.host.var(74), 10020);
    // In the panel's signs and encodings.
    EXPECT_DOUBLE_EQ(eicas.host.var(80), -19.9);          // bank: left wing down positive
    EXPECT_NEAR(eicas.host.var(40), -0.575 * 127, 0.05);  // bar right of the course
    EXPECT_NEAR(eicas.host.var(41), 0.28 * 127, 0.05);    // diamond down
    EXPECT_EQ(eicas.host.var(23), 0x1885);
    EXPECT_EQ(eicas.host.var(617), 0x1930);
    EXPECT_EQ(eicas.host.var(870), 0x2830);
    EXPECT_EQ(eicas.host.var(873), 0x1360);
    EXPECT_EQ(eicas.host.var(16), 0x379);
    EXPECT_EQ(eicas.host.var(18), 0);
    EXPECT_EQ(eicas.host.var(38), 0x7700);
    EXPECT_EQ(eicas.host.var(67), 1);   // the stall lamp dark
    EXPECT_EQ(eicas.host.var(868), 2);  // no door message
    EXPECT_NEAR(eicas.host.var(61), 251.4, 1e-9);
  }

  paneltest::LoadedGauge position("position_display");
  for (const auto& a : got[0].batch) position.host.set_var(a.token, a.value);
  position.gauge->cycle();
  auto readout = [&](const char* prefix) {
    std::string s;
    for (const char* part : {"_degrees", "_minutes", "_hundredths"}) {
      s += position.text(std::string(prefix) + part) + " ";
    }
    return s;
  };
  EXPECT_EQ(readout("pos_lat"), "47 27 .45' ");
  EXPECT_FALSE(position.hidden("pos_lat_north_label"));
  EXPECT_EQ(readout("pos_lon"), "122 18 .51' ");
  EXPECT_FALSE(position.hidden("pos_lon_west_label"));
  EXPECT_EQ(position.text("height_above_ground_line"), "ALT F. GND   2672 FT");
}

// Every variable a gauge reads goes out, or is one of the few left out on
// purpose (hidden elements, unknown roles).
TEST(FlightGear, TheProtocolSendsEveryVariableTheGaugesRead) {
  const Protocol p = read_protocol();
  std::set<std::uint32_t> sent;
  for (const Chunk& c : p.chunks) {
    if (const auto* v = panelhost::dictionary::find_variable(c.name)) sent.insert(v->token);
    if (const auto* d = panelhost::dictionary::find_derived(c.name)) {
      panelhost::dictionary::Converted raw;
      std::string why;
      ASSERT_TRUE(panelhost::dictionary::to_raw(*d, d->min, raw, why));
      for (std::size_t i = 0; i < raw.count; ++i) sent.insert(raw.raw[i].token);
    }
  }
  const std::set<std::string> left_out = {"flight_director_pitch", "flight_director_bank",
                                          "selected_mach"};
  for (const auto& v : panelhost::dictionary::variables()) {
    if (sent.count(v.token) || left_out.count(std::string(v.name)) ||
        v.name.starts_with("unknown_")) {
      continue;
    }
    ADD_FAILURE() << v.name << " is not sent";
  }
}

struct InputProtocol {
  std::string line_separator;
  std::string var_separator;
  std::vector<Chunk> chunks;
};

InputProtocol read_input_protocol() {
  pt::ptree tree;
  pt::read_xml(PANEL_SOURCE_DIR "/contrib/flightgear/panelhost-events.xml", tree);
  const pt::ptree& input = tree.get_child("PropertyList.generic.input");
  InputProtocol p;
  p.line_separator = separator(input.get<std::string>("line_separator", ""));
  p.var_separator = separator(input.get<std::string>("var_separator", ""));
  for (const auto& [key, child] : input) {
    if (key != "chunk") continue;
    Chunk c;
    c.name = child.get<std::string>("name");
    c.type = child.get<std::string>("type", "int");
    c.node = child.get<std::string>("node");
    p.chunks.push_back(c);
  }
  return p;
}

std::vector<std::string> split(const std::string& text, const std::string& by) {
  std::vector<std::string> out;
  std::size_t from = 0;
  while (true) {
    const auto at = text.find(by, from);
    out.push_back(text.substr(from, at - from));
    if (at == std::string::npos) return out;
    from = at + by.size();
  }
}

std::string read_text(const char* path) {
  std::string text;
  if (FILE* f = std::fopen(path, "rb")) {
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
  }
  return text;
}

// What the panel sends back, read as FlightGear's generic input reads it:
// lines at the line separator, fields at the field separator, each field into
// the property of its chunk. Every key event becomes exactly one line whose
// name lands where the add-on listens, and the add-on has an action for every
// event the host itself carries out.
TEST(FlightGear, TheKeyEventsParseUnderTheInputProtocol) {
  const InputProtocol p = read_input_protocol();
  ASSERT_EQ(p.line_separator, "\n");
  ASSERT_EQ(p.var_separator, ",");
  ASSERT_EQ(p.chunks.size(), 3u);
  const std::string addon = read_text(PANEL_SOURCE_DIR "/contrib/flightgear/addon/addon-main.nas");
  ASSERT_NE(addon.find("setlistener(\"" + p.chunks.back().node + "\""), std::string::npos)
      << "the add-on listens elsewhere than the last field's property";

  // Two events back to back, as a stream reader may see them, stay two.
  std::string stream;
  int acted = 0;
  for (const auto& k : panelhost::dictionary::key_events()) {
    const std::string text = panelhost::datagram::format_event({k.id, 0});
    stream += text;
    const auto lines = split(text, p.line_separator);
    ASSERT_EQ(lines.size(), 2u) << text;
    EXPECT_EQ(lines[1], "") << text;
    const auto fields = split(lines[0], p.var_separator);
    ASSERT_EQ(fields.size(), p.chunks.size()) << text;
    std::map<std::string, std::string> props;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      EXPECT_EQ(p.chunks[i].type, "string");
      props[p.chunks[i].node] = fields[i];
    }
    EXPECT_EQ(props["/panelhost/key-event/id"], "event=" + panelhost::dictionary::hex(k.id));
    EXPECT_EQ(props["/panelhost/key-event/arg"], "arg=0");
    EXPECT_EQ(props["/panelhost/key-event/name"], "name=" + std::string(k.name));
    if (k.action.empty()) continue;  // the push buttons: only logged
    ++acted;
    EXPECT_NE(addon.find("\n  " + std::string(k.name) + ": func {"), std::string::npos)
        << k.name << " has no action in the add-on";
  }
  EXPECT_EQ(acted, 30);
  EXPECT_EQ(split(stream, p.line_separator).size(), panelhost::dictionary::key_events().size() + 1);
}

}  // namespace
