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
    c.node = child.get<std::string>("node");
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
  std::set<std::uint32_t> tokens;
  for (const Chunk& c : p.chunks) {
    SCOPED_TRACE(c.name);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(c.format, m, one_number)) << c.format;
    // The format names the variable; the chunk's name says the same.
    EXPECT_EQ(m[1].str(), c.name);
    const auto* v = panelhost::dictionary::find_variable(c.name);
    ASSERT_NE(v, nullptr) << "not a dictionary name";
    EXPECT_TRUE(tokens.insert(v->token).second) << "sent twice";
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
    {"/position/ground-elev-m", 100},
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
  ASSERT_EQ(got[0].batch.size(), p.chunks.size());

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
  EXPECT_EQ(position.text("height_above_ground_line"), "ALT F. GND   2671 FT");
}

}  // namespace
