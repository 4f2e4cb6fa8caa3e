// `panelhost inspect` end to end, as tools call it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "run_command.h"

namespace {

using nlohmann::json;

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
  EXPECT_EQ(e["values"], json::array());
  EXPECT_TRUE(e["text"].is_null());
  EXPECT_EQ(j["key_events"],
            json::parse(R"([{"id": 65909, "hex": "0x10175", "name": "push_button_2_pressed",
                             "arg": 0, "action": ""}])"));
  EXPECT_EQ(j["sounds"], json::array());
}

TEST(Inspect, VariablesStepsAndNonFiniteValues) {
  auto r = inspect(
      "standby_combi --var 0x4A=12345 --var 75=1013.2 --named display=4 cycle set:74=nan "
      "set:76=29.92 cycle click:20,170");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  json j = json::parse(r.out);
  EXPECT_EQ(j["module"], "tarvelo.gau");
  EXPECT_EQ(j["named"]["display"], 4);
  const json& els = j["elements"];
  EXPECT_EQ(els[3]["values"], json({"nan"}));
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
  EXPECT_EQ(j["elements"][1]["values"], json({0.0, 0.0, "inf"}));
}

TEST(Inspect, BadInputGetsOneLineAndNothingOnStdout) {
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
    ASSERT_FALSE(r.err.empty()) << args;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << args << ": " << r.err;
  }
}

}  // namespace
