// `panelhost inspect` end to end, as tools call it.
#include "panelhost/inspect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "panelhost/dictionary.h"
#include "panelhost/module.h"
#include "run_command.h"

namespace {

using nlohmann::json;

// The arguments are appended to the command line as they stand, so one string can hold the module,
// the options and several steps.
paneltest::CommandResult inspect(const std::string& args) {
  return paneltest::run_command(std::string(PANELHOST_EXE) + " inspect " + args);
}

TEST(Inspect, ReportsTheGaugeAfterItsSteps) {
  auto r = inspect("push_button_2 click:0,0 cycle");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(r.err.empty());
  json j = json::parse(r.out);
  EXPECT_EQ(j["module"], "TARVELO.gau");
  EXPECT_EQ(j["gauge"], "TARVELO");
  // The JSON library turns a braced list of pairs that start with a string into an object, so this
  // compares with an object holding display, not with an array.
  EXPECT_EQ(j["named"], json({{"display", 0}}));
  ASSERT_EQ(j["elements"].size(), 1u);
  const json& e = j["elements"][0];
  EXPECT_EQ(e["index"], 0);
  EXPECT_EQ(e["name"], "button_face");
  EXPECT_EQ(e["kind"], "static_image");
  EXPECT_EQ(e["bitmap"], 256);
  EXPECT_EQ(e["position"], json({0, 0}));
  EXPECT_EQ(e["flags"], 131);
  EXPECT_EQ(e["hidden"], false);
  // An element without sources still has a values key, holding an empty array, and its text is
  // null rather than missing.
  EXPECT_EQ(e["values"], json::array());
  EXPECT_TRUE(e["text"].is_null());
  EXPECT_EQ(j["key_events"],
            json::parse(R"([{"id": 65909, "hex": "0x10175", "name": "push_button_2_pressed",
                             "arg": 0, "action": ""}])"));
  EXPECT_EQ(j["sounds"], json::array());
}

TEST(Inspect, VariablesStepsAndNonFiniteValues) {
  // Options apply before the steps, and the steps run from left to right. Token 0x4A is 74 in
  // hexadecimal, so its 12345 is there for the first cycle and set:74=nan replaces it before the
  // second.
  auto r = inspect(
      "standby_combi --var 0x4A=12345 --var 75=1013.2 --named display=4 cycle set:74=nan "
      "set:76=29.92 cycle click:20,170");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  json j = json::parse(r.out);
  EXPECT_EQ(j["module"], "tarvelo.gau");
  EXPECT_EQ(j["named"]["display"], 4);
  const json& els = j["elements"];
  // JSON has no number for NaN or infinity, so such values are written as strings.
  EXPECT_EQ(els[3]["values"], json({"nan"}));
  // No cycle follows the click, so the readouts still show 1013 and 29.92, while the event's own
  // record below already gives the changed setting, 1014.
  EXPECT_EQ(els[5]["text"], "1013");
  EXPECT_EQ(els[6]["text"], "29.92");
  ASSERT_EQ(j["key_events"].size(), 1u);
  EXPECT_EQ(j["key_events"][0]["id"], 65883);
  EXPECT_EQ(j["key_events"][0]["hex"], "0x1015B");
  EXPECT_EQ(j["key_events"][0]["name"], "altimeter_setting_inc");
  EXPECT_EQ(j["key_events"][0]["changed"]["altimeter_setting_mb"], 1014.0);
  EXPECT_EQ(els[2]["kind"], "moving_image");
  EXPECT_EQ(els[2]["values"].size(), 2u);
}

TEST(Inspect, NoStepMeansOneCycle) {
  auto r = inspect("compass --var 83=inf");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  json j = json::parse(r.out);
  // The infinity can only reach the element through a cycle, which shows that one ran although no
  // step was given. The other two sources were not set and read 0.
  EXPECT_EQ(j["elements"][1]["values"], json({0.0, 0.0, "inf"}));
}

TEST(Inspect, BadInputGetsOneLineAndNothingOnStdout) {
  // The cases cover a missing or unusable module, malformed tokens, values and clicks, and unknown
  // steps and options. The token 99999999999 is well-formed but does not fit in 32 bits, and 1.2.3
  // starts like a number but has text left over.
  const char* cases[] = {
      "",
      "no_such_module",
      "/etc/hostname",
      "compass --var 0xZZ=1",
      "compass --var 83=abc",
      "compass --var 83",
      "compass --var 99999999999=1",
      "compass --named display=1.2.3",
      "compass wiggle",
      "compass click:1",
      "compass click:1,2:double",
      "compass set:83=",
      "compass --frobnicate",
  };
  for (const char* args : cases) {
    auto r = inspect(args);
    EXPECT_NE(r.exit_code, 0) << args;
    EXPECT_TRUE(r.out.empty()) << args << ": " << r.out;
    // This must stop the test on empty output: find would then return npos, which equals size() -
    // 1 after unsigned wrap-around, and the check below would pass.
    ASSERT_FALSE(r.err.empty()) << args;
    // The first newline must be the last character, which means exactly one line, properly ended.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << args << ": " << r.err;
  }
}

}  // namespace

namespace probing {

namespace dict = panelhost::dictionary;

std::string fixture(const std::string& name) {
  return std::string(PANEL_BINARY_DIR) + "/test_modules/" + name + ".gau";
}

// A gauge of someone else's reads a variable and sends an event our
// dictionary lacks: the tools show both by number.
TEST(Probe, AGaugesOwnVariablesAndEventsAreListedByNumber) {
  // The probe finds what a module uses without a test driving it: tokens read, events sent and
  // named variables are gathered into sets, whatever the dictionary knows about them.
  const auto use = panelhost::probe_module(fixture("fixture_unknown"));
  EXPECT_TRUE(use.reads.count(900001)) << "its module-variable table";
  EXPECT_TRUE(use.reads.count(9)) << "its needle's source";
  EXPECT_TRUE(use.sends.count(0x7A5A01)) << "its left click";
  EXPECT_TRUE(use.named.count("display"));

  auto r =
      paneltest::run_command(std::string(PANELHOST_EXE) + " vars " + fixture("fixture_unknown"));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("900001 (not in the dictionary)"), std::string::npos) << r.out;
  r = paneltest::run_command(std::string(PANELHOST_EXE) + " events " + fixture("fixture_unknown"));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The list prints the id in decimal, so the text searched for starts with 8018433.
  EXPECT_NE(r.out.find(std::to_string(0x7A5A01) + " (not in the dictionary)"), std::string::npos)
      << r.out;
  r = paneltest::run_command(std::string(PANELHOST_EXE) + " vars --json " +
                             fixture("fixture_unknown"));
  ASSERT_EQ(r.exit_code, 0) << r.err;
  bool listed = false;
  for (const auto& v : json::parse(r.out)) {
    if (v["token"] == 900001) {
      // The JSON form keeps the entry but sets its name to null, so a tool can tell an unknown
      // token from a named one.
      listed = v["name"].is_null() && v["description"] == "not in the dictionary";
    }
  }
  EXPECT_TRUE(listed) << r.out;
  // inspect, after a cycle and a click on the left area (gauge pixel 2,2).
  r = paneltest::run_command(std::string(PANELHOST_EXE) + " inspect " + fixture("fixture_unknown") +
                             " cycle click:2,2 cycle");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const json j = json::parse(r.out);
  bool variable = false;
  for (const auto& v : j["variables"]) {
    // The flag stays true once an entry matches, wherever it stands in the list. The events loop
    // below works the same way.
    variable = variable || (v["token"] == 900001 && v["note"] == "not in the dictionary");
  }
  EXPECT_TRUE(variable) << r.out;
  bool event = false;
  for (const auto& k : j["key_events"]) {
    event = event || (k["id"] == 0x7A5A01 && k["note"] == "not in the dictionary");
  }
  EXPECT_TRUE(event) << r.out;
}

// Our gauges: what the probe finds is all in the dictionary, under the
// gauge's own name, so the tools show their dictionary names and units.
TEST(Probe, OurGaugesDoNothingTheDictionaryLacks) {
  const auto names = panelhost::available_modules();
  // With no modules found the loop would check nothing and the test would pass.
  ASSERT_FALSE(names.empty());
  for (const auto& name : names) {
    // Adds the gauge's name to each failure inside this round, since the messages below mostly
    // give only tokens and names.
    SCOPED_TRACE(name);
    const auto use = panelhost::probe_module(panelhost::resolve_module(name));
    for (std::uint32_t token : use.reads) {
      const auto* v = dict::find_variable(token);
      // Stops the test before the null pointer is used on the next line.
      ASSERT_NE(v, nullptr) << token << " not in the dictionary";
      EXPECT_TRUE(std::find(v->readers.begin(), v->readers.end(), name) != v->readers.end())
          << v->name << " does not list " << name;
    }
    // Events get the same two checks as variables: the id must be known, and its list of senders
    // must include this gauge.
    for (ID32 id : use.sends) {
      const auto* k = dict::find_key_event(id);
      ASSERT_NE(k, nullptr) << id << " not in the dictionary";
      EXPECT_TRUE(std::find(k->senders.begin(), k->senders.end(), name) != k->senders.end())
          << k->name << " does not list " << name;
    }
    // And every variable the dictionary says it reads is seen read.
    for (const auto& v : dict::variables()) {
      // Variables that do not list this gauge are skipped. Together with the first loop this makes
      // the two agree in both directions: a token is read by the gauge exactly when the dictionary
      // names the gauge as a reader.
      if (std::find(v.readers.begin(), v.readers.end(), name) == v.readers.end()) continue;
      EXPECT_TRUE(use.reads.count(v.token)) << v.name;
    }
  }
}

}  // namespace probing
