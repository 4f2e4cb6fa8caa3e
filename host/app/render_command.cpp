// panelhost render: a gauge or a whole panel after a scenario, as a PNG.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "commands.h"
#include "options.h"
#include "panel_steps.h"
#include "panelhost/compare.h"
#include "panelhost/error.h"
#include "panelhost/host.h"
#include "panelhost/inspect.h"
#include "panelhost/module.h"
#include "panelhost/output.h"
#include "panelhost/panel.h"
#include "panelhost/quote.h"
#include "panelhost/render.h"
#include "panelhost/scenario.h"

namespace {

using panelhost::HostError;
namespace app = panelhost::app;
namespace render = panelhost::render;

// Runs one gauge or a whole panel through scenario steps, draws the final state, and saves the
// picture, compares it with a reference PNG, or both. The callback settles whether a panel was
// asked for and calls run, which checks the options, builds the scenario and sends both kinds of
// subject through the same step-running lambda. The two differ in how they cycle, click and draw,
// and both leave their result in one canvas. The comparison comes before --out is written, and a
// mismatch sets the exit code without throwing, so the picture and the figures still reach the
// user.
struct RenderArgs {
  app::ScenarioArgs scenario;
  // Unset both without --panel and with --panel alone, so `panel` below has to tell the two apart.
  std::optional<std::string> panel_file;
  bool panel = false;
  std::string out;
  // Kept as text so that parse_scale can reject trailing characters and quote the input in its
  // error.
  std::string scale = "1";
  bool night = false;
  std::optional<std::string> background;
  // Checking the picture against a reference.
  std::optional<std::string> expect;
  std::optional<std::string> tolerance;
  std::optional<std::string> threshold;
  bool update = false;
};

// The whole text must be a number: "2x" leaves the end pointer on the x and is refused. Writing
// the test as !(v > 0) also catches NaN, for which every comparison is false; infinity fails the
// upper limit.
double parse_scale(std::string_view text) {
  const std::string s(text);
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (s.empty() || end != s.c_str() + s.size() || !(v > 0) || v > 16) {
    throw HostError("bad --scale " + panelhost::quote(s) +
                    ": expected a number above 0 and at most 16");
  }
  return v;
}

// Reads six hex digits, with or without a leading #, into 0xRRGGBB. Each digit shifts the earlier
// ones up by four bits: "1A" at the front makes 1, then 1 * 16 + 10 = 0x1A.
std::uint32_t parse_colour(std::string_view text) {
  std::string_view digits = text;
  if (digits.starts_with("#")) digits.remove_prefix(1);
  std::uint32_t v = 0;
  bool ok = digits.size() == 6;
  for (char c : digits) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    // A bad character clears ok for good and counts as 0 in the value; the loop goes on, and the
    // error comes once at the end. Text of the wrong length has ok false from the start.
    ok = ok && d >= 0;
    v = v << 4 | static_cast<std::uint32_t>(d < 0 ? 0 : d);
  }
  if (!ok) throw HostError("bad --background " + panelhost::quote(text) + ": expected RRGGBB");
  return v;
}

double parse_tolerance(const std::string& s) {
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  // Both ends are allowed: 0 permits no differing pixel, 1 permits them all. The negated range
  // test refuses NaN as well.
  if (s.empty() || end != s.c_str() + s.size() || !(v >= 0 && v <= 1)) {
    throw HostError("bad --tolerance " + panelhost::quote(s) +
                    ": expected a share of the pixels from 0 to 1 (0.0005 is 0.05 %)");
  }
  return v;
}

// Base 10 is fixed, so "0x10" stops at the x and "24.5" at the point, and both are refused. A
// number too large for long is clamped by strtol to its maximum, which the upper limit then
// rejects.
int parse_threshold(const std::string& s) {
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || end != s.c_str() + s.size() || v < 0 || v > 255) {
    throw HostError("bad --threshold " + panelhost::quote(s) +
                    ": expected a channel difference from 0 to 255");
  }
  return static_cast<int>(v);
}

// REF.png -> REF.<what>.png beside it.
std::filesystem::path beside(const std::filesystem::path& ref, const std::string& what) {
  // "compass.png" with "actual" gives "compass.actual.png". Only the exact ending .png is dropped;
  // "compass.ref" becomes "compass.ref.actual.png", which keeps the names apart from the reference
  // itself.
  std::filesystem::path out = ref;
  if (out.extension() == ".png") out.replace_extension();
  out += "." + what + ".png";
  return out;
}

std::string figures(const render::Comparison& c, int threshold) {
  char share[32];
  // The share is a fraction and is printed as a percentage: 0.0005 appears as 0.0500 %.
  std::snprintf(share, sizeof share, "%.4f", 100.0 * c.differing_share());
  return std::to_string(c.differing) + " of " + std::to_string(c.pixels) +
         " pixels differ by more than " + std::to_string(threshold) + " (" + share +
         " %, worst channel " + std::to_string(c.worst_channel) + "; at most " +
         std::to_string(c.allowed) + " may)";
}

std::string size_of(const render::Picture& p) {
  return std::to_string(p.width) + "x" + std::to_string(p.height);
}

// --expect: compares the picture with the reference; writes the reference
// under --update; on a difference writes REF.actual.png and REF.diff.png and
// sets exit code 1. Returns what to print.
std::string check_reference(const RenderArgs& a, const render::Canvas& picture) {
  namespace fs = std::filesystem;
  const fs::path ref = *a.expect;
  const fs::path actual_file = beside(ref, "actual");
  const fs::path diff_file = beside(ref, "diff");
  // Keeps its built-in limits for whichever of the two options was not given.
  render::CompareLimits limits;
  if (a.tolerance) limits.tolerance = parse_tolerance(*a.tolerance);
  if (a.threshold) limits.channel_threshold = parse_threshold(*a.threshold);
  const render::Picture actual = render::picture_of(picture);
  std::error_code ec;
  std::optional<render::Picture> expected;
  // With --update a missing or unreadable reference is no error: expected stays empty, there is
  // nothing to compare, and the reference is written below.
  if (a.update && fs::exists(ref, ec)) {
    try {
      expected = render::read_picture(ref);
    } catch (const HostError&) {
      // An unreadable reference is written anew.
    }
  } else if (!a.update) {
    // Without --update there must be a reference. This either fills expected or throws, which is
    // why the code after the update branch can use c and expected without testing them.
    try {
      expected = render::read_picture(ref);
    } catch (const HostError& e) {
      throw HostError(std::string(e.what()) +
                      " (the reference of --expect; --update writes it from this picture)");
    }
  }
  std::optional<render::Comparison> c;
  if (expected) c = render::compare_pictures(actual, *expected, limits);
  const std::string ref_text = fs::absolute(ref).string();
  if (a.update) {
    // A match within the limits leaves the file untouched, so small permitted differences do not
    // rewrite a stored reference.
    if (c && c->matches) return ref_text + ": reference kept, the picture matches it\n";
    picture.write_png(ref);
    // These pictures belonged to the old reference. The error code is ignored, as the files
    // usually do not exist.
    fs::remove(actual_file, ec);
    fs::remove(diff_file, ec);
    return ref_text + ": reference written\n";
  }
  if (c->matches) {
    // Left from an earlier failure, they would describe a difference that is gone.
    fs::remove(actual_file, ec);
    fs::remove(diff_file, ec);
    return ref_text + ": matches: " + figures(*c, limits.channel_threshold) + "\n";
  }
  picture.write_png(actual_file);
  render::difference_picture(actual, *expected, limits.channel_threshold).write_png(diff_file);
  // Sets the exit code instead of throwing, so the caller goes on to write --out and print the
  // report.
  panelhost::app::set_exit_code(1);
  std::string out = ref_text + ": DIFFERS: ";
  if (!c->same_size) {
    out += "the picture is " + size_of(actual) + ", the reference " + size_of(*expected) + "; ";
  }
  return out + figures(*c, limits.channel_threshold) +
         "\n  actual:     " + fs::absolute(actual_file).string() +
         "\n  difference: " + fs::absolute(diff_file).string() + " (red: differs)\n";
}

// A gauge is always drawn after at least one cycle: steps without a cycle get
// one at the end.
void finish_steps(panelhost::Scenario& s) {
  // An empty list is left alone because run_scenario runs one cycle by itself in that case.
  if (s.steps.empty()) return;
  for (const auto& step : s.steps) {
    // One cycle anywhere is enough: "cycle, click" stays as it is, while a lone click gets a cycle
    // after it so that its effect can show.
    if (step.kind == panelhost::Step::Kind::Cycle) return;
  }
  // Relies on a default-constructed Step being a cycle.
  s.steps.push_back(panelhost::Step{});
}

// Takes the arguments by non-const reference because choose_subject may change panel_file: a word
// such as "cycle" after --panel is a step and not a file. The file must therefore not be read from
// the arguments before that call.
void run(RenderArgs& a) {
  app::set_strict(a.scenario.strict);
  const app::Subject subject =
      app::choose_subject(a.scenario, a.panel, a.panel_file, "nothing to render");
  const std::string& module = subject.module;
  const std::vector<std::string>& words = subject.steps;
  if (a.out.empty() && !a.expect)
    throw HostError("--out FILE.png (or --expect REF.png) is required");
  if (!a.expect && (a.tolerance || a.threshold || a.update)) {
    throw HostError("--tolerance, --threshold and --update go with --expect REF.png");
  }
  // Bad figures are refused before the gauge runs.
  if (a.tolerance) parse_tolerance(*a.tolerance);
  // The results are dropped here; check_reference parses the same texts again when it needs the
  // values.
  if (a.threshold) parse_threshold(*a.threshold);
  const double scale = parse_scale(a.scale);
  std::optional<std::uint32_t> background;
  if (a.background) background = parse_colour(*a.background);
  if (a.panel && background) throw HostError("--background is for single gauges");

  panelhost::Scenario scenario = app::parse_scenario(a.scenario, words);
  finish_steps(scenario);
  panelhost::Host host;
  // Attached to the host before any gauge loads, so that warn_unused can later tell which
  // variables and names the gauges used.
  panelhost::Watch watch(host);
  render::DrawOptions draw;
  draw.night = a.night;
  std::optional<render::Canvas> picture;
  // Shared by both branches, which pass their own cycle and click. It has to wait until the gauges
  // are loaded, because the clicks that switch screens on depend on which gauges there are. Those
  // steps are added first, then the initial values are applied, then the steps run, and the
  // warnings come last, when it is known what was read.
  auto run_steps = [&](const std::vector<panelhost::InspectedGauge>& gauges, auto&& cycle,
                       auto&& click) {
    if (a.scenario.screens_on || start_powered(app::start_state_of(a.scenario.start))) {
      app::add_screens_on(scenario, gauges, a.panel);
    }
    panelhost::apply_initial(host, scenario);
    app::StepTarget target{gauges, cycle, click};
    app::run_scenario(host, scenario, target);
    app::warn_unused(scenario, watch);
  };
  if (a.panel) {
    const auto config = a.panel_file ? render::read_panel(*a.panel_file) : render::default_panel();
    render::Panel panel(host, config);
    // Holds pointers into the panel, so the panel has to outlive the steps.
    const auto gauges = app::panel_gauges(panel);
    run_steps(
        gauges, [&] { panel.cycle(); },
        [&](const panelhost::Step& s) { return app::click_panel(panel, s); });
    picture = panel.render(draw, scale);
  } else {
    const auto path = app::module_path(module);
    auto gauge = host.load(path);
    run_steps(
        {{"", app::deliverable_of(path), gauge.get()}}, [&] { gauge->cycle(); },
        [&](const panelhost::Step& s) {
          if (!s.gauge.empty()) {
            throw HostError("click:GAUGE:X,Y is for panels; a single gauge takes click:X,Y");
          }
          return gauge->click(s.x, s.y, s.click);
        });
    // Checked before the canvas is made, since the picture's size is derived from these two
    // numbers.
    if (gauge->width() <= 0 || gauge->height() <= 0) {
      throw HostError("gauge of module " + panelhost::quote(module) +
                      " has no background bitmap to size it");
    }
    // Rounds to the nearest pixel: a width of 81 at scale 1.5 is 121.5 and becomes 122.
    picture.emplace(static_cast<int>(std::lround(gauge->width() * scale)),
                    static_cast<int>(std::lround(gauge->height() * scale)));
    if (background) {
      std::uint32_t c = *background;
      // The fill does not go through the draw options, so night dimming is applied to it by hand.
      // The colour is split into its three 8-bit channels, each is scaled and rounded, and they
      // are packed again; scaling the packed number would let one channel spill into the next.
      if (a.night) {
        auto ch = [](std::uint32_t v) {
          return static_cast<std::uint32_t>(std::lround(v * render::NIGHT_DIM_FACTOR));
        };
        c = ch(c >> 16 & 0xFF) << 16 | ch(c >> 8 & 0xFF) << 8 | ch(c & 0xFF);
      }
      // Must come before the renderer, or it would cover the gauge.
      picture->fill(c);
    }
    render::GaugeRenderer renderer(
        [&gauge](std::uint32_t id) { return gauge->module().bitmap(id); });
    renderer.draw(*picture, gauge->elements(), gauge->width(), gauge->height(),
                  {0, 0, scale, scale}, draw);
  }
  // The reference first: a bad one is an error before any file is written.
  std::string checked;
  if (a.expect) checked = check_reference(a, *picture);
  std::string printed;
  // Reached on a mismatch too, but not when check_reference throws. The path is printed ahead of
  // the comparison's report although the comparison ran first.
  if (!a.out.empty()) {
    picture->write_png(a.out);
    printed = std::filesystem::absolute(a.out).string() + "\n";
  }
  panelhost::write_stdout(printed + checked);
}

}  // namespace

void add_render_command(CLI::App& app) {
  // Options are bound to its fields and read when the callback runs, after this function has
  // returned; the callback's copy keeps the object alive.
  auto args = std::make_shared<RenderArgs>();
  CLI::App* cmd =
      app.add_subcommand("render", "Run a gauge or a panel through steps and draw it as a PNG");
  app::add_scenario_options(*cmd, args->scenario, "MODULE (unless --panel), then the STEPs");
  cmd->add_option("--panel", args->panel_file,
                  "Draw a whole panel: a panel.cfg (or a folder holding one); without FILE the "
                  "built-in default panel")
      ->expected(0, 1)
      ->type_name("[FILE]");
  cmd->add_option("--out", args->out, "The PNG to write (written whole or not at all)")
      ->type_name("FILE.png");
  cmd->add_option("--scale", args->scale, "Pixels per gauge pixel, above 0 and at most 16")
      ->type_name("N");
  cmd->add_flag("--night", args->night, "Night lighting: elements without the bright flag dimmed");
  cmd->add_option("--background", args->background,
                  "Fill behind a single gauge with this colour (transparent otherwise)")
      ->type_name("RRGGBB");
  cmd->add_option("--expect", args->expect,
                  "Compare the picture with this reference PNG: exit 0 when they match, 1 when "
                  "they differ (REF.actual.png and REF.diff.png are written beside it), 2 when "
                  "the reference cannot be read")
      ->type_name("REF.png");
  cmd->add_option("--tolerance", args->tolerance,
                  "With --expect: the share of pixels that may differ, 0 to 1 (default 0.0005)")
      ->type_name("SHARE");
  cmd->add_option("--threshold", args->threshold,
                  "With --expect: a pixel differs when a channel (alpha too) is off by more "
                  "than this, 0 to 255 (default 24)")
      ->type_name("CHANNEL");
  cmd->add_flag("--update", args->update,
                "With --expect: write the reference from this picture (kept when it matches)");
  app::set_footer(
      cmd,
      "panelhost render MODULE [OPTIONS] [STEP]... --out FILE.png\n"
      "       panelhost render --panel [FILE] [OPTIONS] [STEP]... --out FILE.png\n"
      "       panelhost render ... --expect REF.png [--tolerance SHARE] [--threshold CHANNEL] "
      "[--update]",
      std::string(app::STEPS_HELP) +
          "\nPrints the absolute path of the PNG.\n"
          "\nPicture tests: --expect REF.png compares the picture with REF.png the way the\n"
          "project's own picture suite does (the share of pixels whose worst channel is off\n"
          "by more than CHANNEL, at most SHARE; pictures of different sizes differ), prints\n"
          "the figures and exits 0 (match), 1 (differs: REF.actual.png and REF.diff.png, the\n"
          "differing pixels in red, are written beside REF.png) or 2 (an error, such as a\n"
          "missing reference). --update writes REF.png from the picture.\n"
          "\nExamples:\n"
          "  panelhost render compass --var heading_magnetic=90 --out compass.png --scale 3\n"
          "  panelhost render --panel --screens-on --out panel.png\n"
          "  panelhost render --panel --night --out night.png\n"
          "  panelhost render --panel my_panel.cfg --out mine.png\n"
          "  panelhost render compass --var heading_magnetic=90 --expect compass_90.png\n");
  cmd->callback(app::command_callback("render", [cmd, args] {
    // Decided by whether the option occurred, not by its value, because --panel is valid without a
    // FILE.
    args->panel = cmd->get_option("--panel")->count() > 0;
    // --panel without FILE leaves an empty value.
    if (args->panel_file && args->panel_file->empty()) args->panel_file.reset();
    run(*args);
  }));
}
