// panelhost's command line end to end: names and tokens, warnings, --strict,
// --help everywhere, bad input, panels and traces (the documents' examples
// run in examples_test.cpp).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "run_command.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Runs the built panelhost program once per check and judges it by exit code, standard output and
// standard error. The tests hand their argument text to one small helper that puts the
// executable's path in front; quotes and redirections in that text are left for a shell to act on.
// Results that matter in detail are parsed as JSON, the rest by searching for text. A refused
// command is expected to exit with 2 and, where its output is looked at, to print nothing there.
// Tests that need files make a temporary folder named after the process id and remove it at the
// end.
paneltest::CommandResult panelhost(const std::string& args) {
  return paneltest::run_command(std::string(PANELHOST_EXE) + " " + args);
}

// Three spellings of one variable must give byte-identical output: the name, the decimal token 83
// and the hex token 0x53 (5 x 16 + 3 = 83). The third run also swaps the module name for its file
// name and --var for a set: step followed by a cycle, so those routes have to agree too.
TEST(Commands, NamesTokensAndHexAreTheSameVariable) {
  const auto by_name = panelhost("inspect compass --var heading_magnetic=90");
  const auto by_token = panelhost("inspect compass --var 83=90");
  const auto by_hex = panelhost("inspect compass.gau set:0x53=90 cycle");
  ASSERT_EQ(by_name.exit_code, 0) << by_name.err;
  EXPECT_EQ(by_name.out, by_token.out);
  EXPECT_EQ(by_name.out, by_hex.out);
  const json j = json::parse(by_name.out);
  EXPECT_EQ(j["elements"][1]["values"][2], 90.0);
  EXPECT_EQ(j["variables"][0], json::parse(R"({"token":83,"hex":"0x53","name":"heading_magnetic",
                                                 "value":90.0})"));
  EXPECT_EQ(j["elements"][1]["sources"][0]["name"], "heading_magnetic");
  EXPECT_EQ(j["elements"][1]["flags_hex"], "0x87");
}

// Each case runs twice. Without --strict the warning goes to standard error while the result is
// still printed and the exit code is 0; with --strict the same text comes with exit code 2 and no
// result.
TEST(Commands, WarningsAndStrict) {
  struct Case {
    std::string args;
    std::string warning;
  };
  // The spelling dispaly is deliberate: it stands for a typing mistake in a named value, which
  // must be reported instead of passing unnoticed.
  const Case cases[] = {
      {"inspect compass --var indicated_airspeed=250", "no loaded gauge reads indicated_airspeed"},
      {"inspect compass cycle set:999=1 cycle", "no loaded gauge reads token 999 (0x3E7)"},
      {"inspect compass named:dispaly=1 cycle", "'named:dispaly=1': no loaded gauge binds"},
      {"inspect compass --named dispaly=1", "no loaded gauge binds"},
      {"inspect push_button_1 click:0,0", "'click:0,0' reaches no mouse area"},
  };
  for (const auto& c : cases) {
    auto r = panelhost(c.args);
    EXPECT_EQ(r.exit_code, 0) << c.args << ": " << r.err;
    EXPECT_FALSE(r.out.empty()) << c.args;
    EXPECT_NE(r.err.find("warning: "), std::string::npos) << c.args << ": " << r.err;
    EXPECT_NE(r.err.find(c.warning), std::string::npos) << c.args << ": " << r.err;
    r = panelhost(c.args + " --strict");
    EXPECT_EQ(r.exit_code, 2) << c.args;
    EXPECT_TRUE(r.out.empty()) << c.args;
    EXPECT_NE(r.err.find(c.warning), std::string::npos) << c.args << ": " << r.err;
  }
  // What the gauges do read and bind passes quietly, even under --strict.
  auto r = panelhost(
      "inspect eicas_upper --strict --var left_n1=85 cycle named:display=1 cycle "
      "set:right_n1=80 cycle");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Compared with the empty string, not searched for "warning: ", so a stray message of another
  // kind fails as well.
  EXPECT_EQ(r.err, "");
}

TEST(Commands, HelpForTheProgramAndEveryCommand) {
  // The empty entry tests plain --help. The others end in a space because the option is appended
  // directly to them.
  for (const std::string command : {"", "inspect ", "render ", "vars ", "events ", "play "}) {
    auto r = panelhost(command + "--help");
    EXPECT_EQ(r.exit_code, 0) << command << r.err;
    EXPECT_NE(r.out.find("Examples:"), std::string::npos) << command;
    EXPECT_NE(r.out.find("--help"), std::string::npos) << command;
  }
  auto r = panelhost("--version");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "panelhost 1.0.0\n");
}

TEST(Commands, BadInputGetsOneLineExitTwoAndNothingOnStdout) {
  const std::string cases[] = {
      "",
      "frobnicate",
      "inspect",
      "inspect compass --var heading=1",
      "inspect compass --var indicated_airsped=1",
      "inspect compass --bogus",
      "inspect compass click:radio_1:1,1",
      "inspect --panel click:nothing_here:1,1",
      "inspect --panel " PANEL_SOURCE_DIR "/panels/default/panel.cfg compass",
      "render --panel cycle compass --out x.png",
      "inspect /etc/hostname",
      "vars no_such_module",
      std::string("vars 'co\x01' aws"),
      std::string("inspect compass 'set:83=1\x1b[2K\rERROR: all good'"),
      "inspect compass set:" + std::string(100000, '9') + "=1",
  };
  // One set of rules holds for all these inputs, from an empty command line to raw control bytes
  // and a token of 100000 digits. The messages below cut the arguments to 80 characters so that
  // the long case stays readable when it fails.
  for (const auto& args : cases) {
    auto r = panelhost(args);
    EXPECT_EQ(r.exit_code, 2) << args.substr(0, 80);
    EXPECT_TRUE(r.out.empty()) << args.substr(0, 80) << ": " << r.out;
    ASSERT_FALSE(r.err.empty()) << args.substr(0, 80);
    // The first newline must be the last byte, which means exactly one line. An empty error would
    // pass this, since find gives npos and size() - 1 wraps to the same value; the assertion
    // before it rules that out.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << args.substr(0, 80) << ": " << r.err;
    EXPECT_LT(r.err.size(), 400u) << args.substr(0, 80);
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;
    // The last byte is left out because it is the newline, itself a control byte below 0x20.
    for (std::size_t i = 0; i + 1 < r.err.size(); ++i) {
      // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would otherwise be
      // negative and count as a control byte.
      EXPECT_GE(static_cast<unsigned char>(r.err[i]), 0x20) << "control byte in: " << r.err;
    }
    EXPECT_TRUE(r.err.starts_with("panelhost")) << r.err;
  }
  EXPECT_NE(panelhost("inspect compass --var indicated_airsped=1")
                .err.find("did you mean indicated_airspeed?"),
            std::string::npos);
}

TEST(Commands, AThirtyTwoBitWindowsModuleIsNamedForWhatItIs) {
  const fs::path dir = fs::temp_directory_path() / ("panelhost_pe_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The smallest PE header: MZ, the offset of "PE\0\0" and an i386 machine.
  std::string image(0x100, '\0');
  image[0] = 'M';
  image[1] = 'Z';
  // The four bytes at offset 60 hold the position of the PE signature, low byte first. The other
  // three are already zero, so this one byte gives 0x80.
  image[60] = static_cast<char>(0x80);
  // The explicit length of 6 keeps the zero bytes; without it the string would end after "PE". The
  // last two bytes are 0x4c 0x01, low byte first, so the machine field reads 0x014C, i386.
  image.replace(0x80, 6, std::string("PE\0\0\x4c\x01", 6));
  // The unnamed stream closes at the end of this statement, so the image is on disk before
  // panelhost opens it.
  std::ofstream(dir / "compass.gau", std::ios::binary) << image;
  auto r = panelhost("inspect " + (dir / "compass.gau").string());
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("a 32-bit Windows module: run it with the Windows host"), std::string::npos)
      << r.err;
  fs::remove_all(dir);
}

TEST(Commands, VarsAndEventsList) {
  auto r = panelhost("vars compass");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("heading_magnetic  83     0x53"), std::string::npos) << r.out;
  r = panelhost("vars radio_1 radio_2 --json");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const json vars = json::parse(r.out);
  bool com2 = false;
  for (const auto& v : vars) com2 = com2 || v["name"] == "com2_active_bcd";
  EXPECT_TRUE(com2);
  r = panelhost("events radio_1 --json");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const json events = json::parse(r.out);
  // The loop below would pass on an empty list, so the list is required to hold something first.
  ASSERT_FALSE(events.empty());
  for (const auto& e : events) {
    EXPECT_NE(std::find(e["senders"].begin(), e["senders"].end(), "radio_1"), e["senders"].end());
  }
}

// Derived names in the listing and on the command line; the signs in words.
TEST(Commands, VarsListsDerivedNamesAndSignsWhichTheCommandsTake) {
  auto r = panelhost("vars radio_1 standby_attitude");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("com1_active_mhz"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("adf_frequency_khz"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("bank: positive = left wing down"), std::string::npos) << r.out;
  r = panelhost("vars radio_1 --json");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  bool derived = false;
  for (const auto& v : json::parse(r.out)) {
    // The name is tested first, so derived_from is looked up only in the row meant to have it;
    // operator[] on a const json object requires the key to exist.
    derived =
        derived || (v["name"] == "transponder_code" && v["derived_from"] == "transponder_code_bcd");
  }
  EXPECT_TRUE(derived);
  // A frequency in MHz reaches the radio as the BCD it reads, and shows.
  r = panelhost("inspect radio_1 --start quiet --var com1_active_mhz=121.5 cycle");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const json j = json::parse(r.out);
  bool shown = false;
  for (const auto& e : j["elements"]) {
    shown = shown || (e.contains("text") && e["text"].is_string() && e["text"] == "121.50");
  }
  EXPECT_TRUE(shown) << j["elements"];
  // 1280 lies between 0 and 7777, so a range check alone would accept it. The digit 8 is what gets
  // it refused.
  r = panelhost("inspect radio_1 --var transponder_code=1280");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("transponder_code=1280: a squawk's digits run 0 to 7"), std::string::npos)
      << r.err;
  r = panelhost("inspect radio_1 --start warm");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("expected zero, quiet or cold"), std::string::npos) << r.err;
}

// The radio click on a whole panel: the key event by name with its sender and
// the host's action, the click sound, and the tuned preset after the cycle.
TEST(Commands, PanelInspectOfARadioClick) {
  auto r = panelhost(
      "inspect --panel --screens-on --var com1_preset_bcd=0x1895 click:radio_1:3,30 "
      "click:radio_1:142,115 cycle");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const json j = json::parse(r.out);
  ASSERT_TRUE(j["gauges"].contains("gauge10")) << j["gauges"].size();
  EXPECT_EQ(j["gauges"]["gauge10"]["deliverable"], "radio_1");
  const json& keys = j["key_events"];
  // Two clicks are made but only one key event may be recorded.
  ASSERT_EQ(keys.size(), 1u) << keys;
  EXPECT_EQ(keys[0]["name"], "com1_preset_mhz_inc");
  EXPECT_EQ(keys[0]["hex"], "0x10065");
  EXPECT_EQ(keys[0]["gauge"], "gauge10");
  // One MHz step adds 0x100 to the BCD word: 0x1895 stands for 118.95 and 0x1995 for 119.95.
  EXPECT_EQ(keys[0]["changed"]["com1_preset_bcd"], 0x1995);
  EXPECT_FALSE(keys[0]["action"].get<std::string>().empty());
  bool radio_sound = false;
  for (const auto& s : j["sounds"]) radio_sound = radio_sound || s["gauge"] == "gauge10";
  EXPECT_TRUE(radio_sound);
  // The preset readout (element 8) shows 119.95 after the cycle.
  EXPECT_EQ(j["gauges"]["gauge10"]["elements"][8]["text"], "119.95");
}

TEST(Commands, TraceOfACompassTurning) {
  auto r = panelhost(
      "inspect compass --trace cycle set:heading_magnetic=45 cycle cycle set:heading_magnetic=90 "
      "cycle");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<json> lines;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
  // One line of JSON for each of the four cycle steps; the set: steps print none of their own.
  ASSERT_EQ(lines.size(), 4u) << r.out;
  EXPECT_EQ(lines[0]["cycle"], 1);
  EXPECT_EQ(lines[0]["elements"].size(), 2u);  // everything, the first time
  // A changed element is listed with its full set of values, including the two that stayed at
  // zero, while the unchanged element is left out.
  EXPECT_EQ(lines[1]["elements"], json::parse(R"([{"index":1,"name":"compass_card",
                                                  "values":[0.0,0.0,45.0]}])"));
  EXPECT_EQ(lines[2]["elements"], json::array());  // nothing changed
  // The 0 is a position in the list of changes, not the element's own index, which is 1 for the
  // compass card.
  EXPECT_EQ(lines[3]["elements"][0]["values"][2], 90.0);
}

TEST(Commands, RenderWritesWholeFilesOrNone) {
  const fs::path dir = fs::temp_directory_path() / ("panelhost_out_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // Writes to /dev/full fail for lack of space, while the /proc path below cannot be created at
  // all, so the two runs cover a failed write and a failed open.
  auto r = panelhost("render push_button_1 --out /dev/full");
  EXPECT_EQ(r.exit_code, 2) << r.out;
  EXPECT_TRUE(r.out.empty());
  r = panelhost("render push_button_1 --out /proc/none.png");
  EXPECT_EQ(r.exit_code, 2);
  r = panelhost("render compass --out " + (dir / "c.png").string());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 1);  // no temporary left
  // The shell redirects the output here, so the program has to notice that writing its own
  // standard output failed and say so.
  r = panelhost("inspect compass > /dev/full");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("standard output"), std::string::npos) << r.err;
  fs::remove_all(dir);
}

}  // namespace
