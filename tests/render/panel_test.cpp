// panel.cfg parsing, panels of built modules, and `panelhost render`.
#include "panelhost/panel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "panelhost/error.h"
#include "panelhost/module.h"
#include "run_command.h"

namespace {

using panelhost::HostError;
using panelhost::render::DrawOptions;
using panelhost::render::Panel;
using panelhost::render::parse_panel;

std::string error_of(const std::string& text) {
  try {
    parse_panel(text, "test.cfg");
  } catch (const HostError& e) {
    return e.what();
  }
  return "";
}

TEST(PanelConfig, MalformedLinesAreReportedWithFileAndLine) {
  const std::string window = "[Window00]\nsize_mm=100,100\n";
  struct Case {
    std::string text;
    std::string where;
    std::string what;
  } cases[] = {
      {"gauge00=compass!TARVELO, 1, 2\n", "test.cfg:1: ", "before any [section]"},
      {"[Window00\n", "test.cfg:1: ", "malformed section header"},
      {"[Window00]\nsize_mm=100\n", "test.cfg:2: ", "malformed size_mm"},
      {"[Window00]\nsize_mm=0,10\n", "test.cfg:2: ", "malformed size_mm"},
      {"[Window00]\nbackground_color=1,2\nsize_mm=1,1\n", "test.cfg:2: ", "background_color"},
      {window + "just words\n", "test.cfg:3: ", "expected KEY=VALUE"},
      {window + "gauge00=compass TARVELO, 1, 2\n", "test.cfg:3: ", "malformed gauge line"},
      {window + "gauge00=compass!, 1, 2\n", "test.cfg:3: ", "malformed gauge line"},
      {window + "gauge00=compass!TARVELO, 1\n", "test.cfg:3: ", "malformed gauge line"},
      {window + "gauge00=compass!TARVELO, one, 2\n", "test.cfg:3: ", "gauge position"},
      {window + "gauge00=compass!TARVELO, 1, 2, 0\n", "test.cfg:3: ", "gauge size"},
      {window + "gauge00=compass!TARVELO, 1, 2, 3, 4, 5\n", "test.cfg:3: ", "malformed gauge"},
      {window + "gaugeX=compass!TARVELO, 1, 2\n", "test.cfg:3: ", "gaugeNN"},
      {window + "gauge00=a!b, 1, 2\n\ngauge00=a!b, 3, 4\n", "test.cfg:5: ", "twice"},
      {window + "[Window00]\n", "test.cfg:3: ", "twice"},
      {"\n[Window01]\ngauge00=a!b, 1, 2\n", "test.cfg:2: ", "no size_mm"},
      {"[Fonts]\nx=1\n", "test.cfg: ", "no [WindowNN]"},
      // Backgrounds are files inside the panel's folder, as modules are.
      {window + "file=/etc/passwd\n", "test.cfg:3: ", "outside the panel's folder"},
      {window + "file=../other/bg.bmp\n", "test.cfg:3: ", "outside the panel's folder"},
      {window + "file_1024=art\\..\\..\\bg.bmp\n", "test.cfg:3: ", "outside the panel's folder"},
      {window + "file=C:\\panel\\bg.bmp\n", "test.cfg:3: ", "outside the panel's folder"},
  };
  for (const auto& c : cases) {
    const std::string error = error_of(c.text);
    EXPECT_TRUE(error.starts_with(c.where)) << error << "\nfor:\n" << c.text;
    EXPECT_NE(error.find(c.what), std::string::npos) << error << "\nfor:\n" << c.text;
  }
  EXPECT_EQ(parse_panel(window + "file=art/bg.bmp\n", "test.cfg").windows[0].background_file,
            "art/bg.bmp");
}

// What a panel file holds reaches the terminal only quoted: escaped and cut short.
TEST(PanelConfig, ErrorsQuoteTheFileBoundedAndEscaped) {
  const std::string window = "[Window00]\nsize_mm=100,100\n";
  const std::string lines[] = {
      window + "\x1b[2J\x1b[Hwrote panel.png\n",
      window + std::string(100'000, 'x') + "\n",
      "[Window00\x1b[2J\n",
      window + "gauge00=a!b\x1b[2J, 1\n",
      window + "size_mm=\x1b[2J\n",
  };
  for (const auto& text : lines) {
    const std::string error = error_of(text);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find('\x1b'), std::string::npos) << error;
    EXPECT_LT(error.size(), 300u);
  }
}

TEST(PanelConfig, ReadsWindowsAndGaugesInNumberOrder) {
  const auto config = parse_panel(
      "// a panel\n"
      "[Window Titles]\n"
      "Window00=Main\n"
      "[Window00]\n"
      "size_mm=640,480   // in panel pixels\n"
      "background_color=10,20,30\n"
      "visible=1\n"
      "gauge02=standby_combi!tarvelo, 300, 20, 95\n"
      "gauge00=compass!TARVELO, -5, 7\n"
      "; a comment\n"
      "gauge01=stall_warning!TARVELO,1,2,30,40\n"
      "[Vcockpit01]\n"
      "anything=goes\n",
      "p.cfg");
  ASSERT_EQ(config.windows.size(), 1u);
  const auto& w = config.windows[0];
  EXPECT_EQ(w.title, "Main");
  EXPECT_EQ(w.width, 640);
  EXPECT_EQ(w.height, 480);
  EXPECT_EQ(w.background, 0x0A141Eu);
  ASSERT_EQ(w.gauges.size(), 3u);
  EXPECT_EQ(w.gauges[0].module, "compass");
  EXPECT_EQ(w.gauges[0].gauge, "TARVELO");
  EXPECT_EQ(w.gauges[0].x, -5);
  EXPECT_EQ(w.gauges[0].line, 9);
  EXPECT_FALSE(w.gauges[0].width);
  EXPECT_EQ(*w.gauges[1].width, 30);
  EXPECT_EQ(*w.gauges[1].height, 40);
  EXPECT_EQ(w.gauges[2].module, "standby_combi");
  EXPECT_EQ(*w.gauges[2].width, 95);
  EXPECT_FALSE(w.gauges[2].height);
}

std::string load_error(const std::string& text) {
  panelhost::Host host;
  try {
    Panel panel(host, parse_panel(text, "test.cfg"));
  } catch (const HostError& e) {
    return e.what();
  }
  return "";
}

TEST(Panel, MissingModuleOrWrongGaugeNameNamesFileAndLine) {
  const std::string head = "[Window00]\nsize_mm=400,300\ngauge00=compass!TARVELO, 0, 0\n";
  std::string e = load_error(head + "gauge01=no_such_module!TARVELO, 0, 0\n");
  EXPECT_TRUE(e.starts_with("test.cfg:4: ")) << e;
  EXPECT_NE(e.find("no_such_module"), std::string::npos) << e;
  e = load_error(head + "gauge01=standby_combi!SOMETHING, 0, 0\n");
  EXPECT_TRUE(e.starts_with("test.cfg:4: ")) << e;
  EXPECT_NE(e.find("'tarvelo'"), std::string::npos) << e;
  // Gauge names match without regard to case.
  EXPECT_EQ(load_error(head + "gauge01=standby_combi!TARVELO, 200, 0\n"), "");
}

TEST(Panel, ClicksGoToTheGaugeUnderThemAtItsOwnPixels) {
  panelhost::Host host;
  // standby_combi twice as large at (200, 100); its baro-up area is gauge
  // pixels 16..32 x 164..186, its baro-down area 0..13 x 165..187.
  Panel panel(host, parse_panel("[Window00]\nsize_mm=600,600\n"
                                "gauge00=compass!TARVELO, 0, 0\n"
                                "gauge01=standby_combi!tarvelo, 200, 100, 380, 380\n",
                                "test.cfg"));
  panel.cycle();
  EXPECT_TRUE(panel.click(200 + 20 * 2, 100 + 170 * 2, panelhost::Click::Left));
  EXPECT_TRUE(panel.click(200 + 5 * 2 + 1, 100 + 170 * 2 + 1, panelhost::Click::Left));
  EXPECT_FALSE(panel.click(599, 599, panelhost::Click::Left));  // no gauge there
  EXPECT_FALSE(panel.click(10, 10, panelhost::Click::Left));    // compass: no areas
  ASSERT_EQ(host.key_events().size(), 2u);
  EXPECT_EQ(host.key_events()[0].id, 0x1015Bu);
  EXPECT_EQ(host.key_events()[1].id, 0x1015Cu);
}

TEST(Panel, CachedLayerFollowsChangingValues) {
  const auto config = parse_panel(
      "[Window00]\nsize_mm=300,200\n"
      "gauge00=stall_warning!TARVELO, 10, 10\n"
      "gauge01=compass!TARVELO, 100, 10\n",
      "test.cfg");
  auto fresh = [&](double lamp, double heading, bool night) {
    panelhost::Host host;
    Panel panel(host, config);
    host.set_var(67, lamp);
    host.set_var(83, heading);
    panel.cycle();
    return panel.render(DrawOptions{.night = night}).png();
  };
  struct State {
    double lamp, heading;
    bool night;
  } states[] = {{0, 0, false}, {1, 0, false},  {1, 45, false}, {1, 45, false},
                {0, 45, true}, {0, 45, false}, {0, 90, false}, {0, 90, false}};
  // One panel through every state, its cached layer and last frame kept
  // between renders into one canvas...
  std::vector<std::vector<std::uint8_t>> kept;
  {
    panelhost::Host host;
    Panel panel(host, config);
    panelhost::render::Canvas canvas(panel.width(), panel.height());
    for (const auto& s : states) {
      host.set_var(67, s.lamp);
      host.set_var(83, s.heading);
      panel.cycle();
      panel.render(canvas, DrawOptions{.night = s.night});
      kept.push_back(canvas.png());
    }
  }
  // ...draws what a new panel draws straight through for each state.
  for (std::size_t i = 0; i < std::size(states); ++i) {
    const auto& s = states[i];
    EXPECT_EQ(kept[i], fresh(s.lamp, s.heading, s.night))
        << "lamp " << s.lamp << " heading " << s.heading << " night " << s.night;
  }
}

TEST(Panel, DefaultPanelLoadsEveryModuleAndRendersTheSameTwice) {
  auto once = [] {
    panelhost::Host host;
    Panel panel(host, panelhost::render::default_panel());
    host.set_named("display", 1);
    host.set_var(74, 5280);
    host.set_var(83, 135);
    panel.cycle();
    return panel.render(DrawOptions{}).png();
  };
  EXPECT_EQ(once(), once());
  panelhost::Host host;
  // Every built module has its place on the panel (a new deliverable gets its
  // gaugeNN line in panels/default/panel.cfg).
  Panel panel(host, panelhost::render::default_panel());
  std::vector<std::string> modules;
  for (std::size_t i = 0; i < panel.size(); ++i) modules.push_back(panel.entry(i).module);
  for (const std::string& built : panelhost::available_modules()) {
    EXPECT_NE(std::find(modules.begin(), modules.end(), built), modules.end())
        << built << " is built but not on the default panel";
  }
}

// panelhost render ----------------------------------------------------------------

class RenderCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("render_cmd_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string out(const std::string& name) const { return (dir_ / name).string(); }
  std::filesystem::path dir_;
};

bool is_png(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  char sig[8] = {};
  in.read(sig, 8);
  return in && std::string(sig, 8) == "\x89PNG\r\n\x1a\n";
}

TEST_F(RenderCommand, WritesThePngAndPrintsWhere) {
  const std::string png = out("combi.png");
  auto r = paneltest::run_command(std::string(PANELHOST_EXE) +
                                  " render standby_combi --var 74=1234 set:61=80 cycle --scale 2 "
                                  "--night --out " +
                                  png);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(is_png(png));
  EXPECT_NE(r.out.find(png), std::string::npos);
  const std::string panel_png = out("panel.png");
  r = paneltest::run_command(std::string(PANELHOST_EXE) + " render --panel --named display=1 " +
                             "click:300,50 cycle --out " + panel_png);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(is_png(panel_png));
}

TEST_F(RenderCommand, BadArgumentsGiveOneErrorLineAndWriteNothing) {
  const std::string png = out("bad.png");
  const std::string cfg = out("broken.cfg");
  std::ofstream(cfg) << "[Window00]\nsize_mm=10,10\ngauge00=compass TARVELO, 0, 0\n";
  const std::string cases[] = {
      "render standby_combi",
      "render --out " + png,
      "render standby_combi --bogus --out " + png,
      "render standby_combi jump --out " + png,
      "render standby_combi --var 74 --out " + png,
      "render standby_combi --scale 0 --out " + png,
      "render standby_combi --scale x --out " + png,
      "render no_such_module --out " + png,
      "render compass --panel --out " + png,
      "render --panel " + out("missing.cfg") + " --out " + png,
      "render --panel " + cfg + " --out " + png,
  };
  for (const auto& args : cases) {
    auto r = paneltest::run_command(std::string(PANELHOST_EXE) + " " + args);
    EXPECT_NE(r.exit_code, 0) << args;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args << "\n" << r.err;
    EXPECT_FALSE(std::filesystem::exists(png)) << args;
  }
  auto r = paneltest::run_command(std::string(PANELHOST_EXE) + " render --panel " + cfg +
                                  " --out " + png);
  EXPECT_NE(r.err.find("broken.cfg:3: "), std::string::npos) << r.err;
}

}  // namespace
