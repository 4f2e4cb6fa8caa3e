// panelhost render: a gauge or a whole panel after a scenario, as a PNG.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "commands.h"
#include "panelhost/error.h"
#include "panelhost/host.h"
#include "panelhost/module.h"
#include "panelhost/panel.h"
#include "panelhost/render.h"
#include "panelhost/scenario.h"

namespace {

using panelhost::HostError;

constexpr const char* kUsage =
    "nothing to render: give a MODULE or --panel [FILE] (usage: panelhost render MODULE|--panel "
    "[FILE] [--var TOKEN=VALUE]... [--named NAME=VALUE]... [STEP]... --out FILE.png [--scale N] "
    "[--night] [--background RRGGBB])";

struct Options {
  std::string module;
  bool panel = false;
  std::optional<std::string> panel_file;
  std::string out;
  double scale = 1.0;
  bool night = false;
  std::optional<std::uint32_t> background;
  panelhost::Scenario scenario;
};

bool is_step(std::string_view arg) {
  return arg == "cycle" || arg.starts_with("click:") || arg.starts_with("set:") ||
         arg.starts_with("named:");
}

double parse_scale(std::string_view text) {
  const std::string s(text);
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (s.empty() || end != s.c_str() + s.size() || !(v > 0) || v > 16) {
    throw HostError("bad --scale '" + s + "': expected a number above 0 and at most 16");
  }
  return v;
}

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
    ok = ok && d >= 0;
    v = v << 4 | static_cast<std::uint32_t>(d < 0 ? 0 : d);
  }
  if (!ok) throw HostError("bad --background '" + std::string(text) + "': expected RRGGBB");
  return v;
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto value = [&](std::string_view option) -> std::string_view {
      if (auto eq = arg.find('='); eq != std::string_view::npos) return arg.substr(eq + 1);
      if (i + 1 >= argc) throw HostError(std::string(option) + " needs a value");
      return argv[++i];
    };
    auto is = [&](std::string_view option) {
      return arg == option ||
             (arg.starts_with(option) && arg.size() > option.size() && arg[option.size()] == '=');
    };
    if (is("--var")) {
      o.scenario.vars.push_back(panelhost::parse_var_assignment(value("--var")));
    } else if (is("--named")) {
      o.scenario.named.push_back(panelhost::parse_named_assignment(value("--named")));
    } else if (is("--out")) {
      o.out = std::string(value("--out"));
      if (o.out.empty()) throw HostError("--out needs a file name");
    } else if (is("--scale")) {
      o.scale = parse_scale(value("--scale"));
    } else if (is("--background")) {
      o.background = parse_colour(value("--background"));
    } else if (arg == "--night") {
      o.night = true;
    } else if (arg == "--panel" || arg.starts_with("--panel=")) {
      if (o.panel) throw HostError("--panel given twice");
      o.panel = true;
      if (arg.starts_with("--panel=")) {
        o.panel_file = std::string(arg.substr(8));
      } else if (i + 1 < argc && !std::string_view(argv[i + 1]).starts_with("-") &&
                 !is_step(argv[i + 1])) {
        o.panel_file = std::string(argv[++i]);
      }
    } else if (arg.starts_with("-") && arg.size() > 1) {
      throw HostError("unknown option '" + std::string(arg) + "'");
    } else if (!o.panel && o.module.empty()) {
      o.module = std::string(arg);
    } else {
      o.scenario.steps.push_back(panelhost::parse_step(arg));
    }
  }
  if (o.panel && !o.module.empty()) {
    throw HostError("give either a MODULE or --panel, not both");
  }
  if (!o.panel && o.module.empty()) throw HostError(kUsage);
  if (o.out.empty()) throw HostError("--out FILE.png is required");
  if (o.panel && o.background) throw HostError("--background is for single gauges");
  return o;
}

// A gauge is always drawn after at least one cycle: steps without a cycle get
// one at the end.
void finish_steps(panelhost::Scenario& s) {
  if (s.steps.empty()) return;
  for (const auto& step : s.steps) {
    if (step.kind == panelhost::Step::Kind::Cycle) return;
  }
  s.steps.push_back(panelhost::Step{});
}

}  // namespace

int render_main(int argc, char** argv) {
  try {
    Options o = parse(argc, argv);
    finish_steps(o.scenario);
    panelhost::Host host;
    panelhost::render::DrawOptions draw;
    draw.night = o.night;
    std::optional<panelhost::render::Canvas> picture;
    if (o.panel) {
      const auto config = o.panel_file ? panelhost::render::read_panel(*o.panel_file)
                                       : panelhost::render::default_panel();
      panelhost::render::Panel panel(host, config);
      panelhost::apply_initial(host, o.scenario);
      panel.run_steps(o.scenario.steps);
      picture = panel.render(draw, o.scale);
    } else {
      auto gauge = host.load(panelhost::resolve_module(o.module));
      panelhost::apply_initial(host, o.scenario);
      panelhost::run_steps(host, *gauge, o.scenario.steps);
      if (gauge->width() <= 0 || gauge->height() <= 0) {
        throw HostError("gauge of module '" + o.module + "' has no background bitmap to size it");
      }
      picture.emplace(static_cast<int>(std::lround(gauge->width() * o.scale)),
                      static_cast<int>(std::lround(gauge->height() * o.scale)));
      if (o.background) {
        std::uint32_t c = *o.background;
        if (o.night) {
          auto ch = [](std::uint32_t v) {
            return static_cast<std::uint32_t>(std::lround(v * panelhost::render::NIGHT_DIM_FACTOR));
          };
          c = ch(c >> 16 & 0xFF) << 16 | ch(c >> 8 & 0xFF) << 8 | ch(c & 0xFF);
        }
        picture->fill(c);
      }
      panelhost::render::GaugeRenderer renderer(
          [&gauge](std::uint32_t id) { return gauge->module().bitmap(id); });
      renderer.draw(*picture, gauge->elements(), gauge->width(), gauge->height(),
                    {0, 0, o.scale, o.scale}, draw);
    }
    picture->write_png(o.out);
    std::printf("%s\n", std::filesystem::absolute(o.out).string().c_str());
    return 0;
  } catch (const HostError& e) {
    std::fprintf(stderr, "panelhost render: %s\n", e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "panelhost render: %s\n", e.what());
    return 2;
  }
}
