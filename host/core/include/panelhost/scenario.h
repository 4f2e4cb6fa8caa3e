#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frame/host_records.h"
#include "panelhost/host.h"

namespace panelhost {

// The command-line vocabulary shared by `inspect` and `render`. Every parser
// throws HostError with a message that names the offending text.

// TOKEN: decimal or 0x-hex, 0 to 4294967295.
std::uint32_t parse_token(std::string_view text);
// A variable: a dictionary name (indicated_airspeed) or a TOKEN (not a
// derived name: those only set, through parse_var_assignments).
std::uint32_t parse_variable(std::string_view text);
// VALUE: a decimal number, a 0x-hex integer, nan, inf or -inf.
FLOAT64 parse_value(std::string_view text);
// A named variable's 32-bit value from a VALUE: truncated toward zero,
// saturated to the 32-bit range, NaN as 0.
std::int32_t named_value(FLOAT64 value);

struct Step {
  enum class Kind { Cycle, Click, Set, Named };
  Kind kind = Kind::Cycle;
  int x = 0;
  int y = 0;
  Click click = Click::Left;
  std::uint32_t token = 0;
  FLOAT64 value = 0;
  // Set: further variables the same setting writes (a derived name whose
  // encoding takes two variables, adf_frequency_khz).
  std::vector<std::pair<std::uint32_t, FLOAT64>> more_sets;
  std::string name;
  std::string gauge;  // click:GAUGE:X,Y on a panel: that gauge's own pixel
  std::string text;   // the step as written (or the option that made it)
};

// `cycle`, `click:[GAUGE:]X,Y`, `click:[GAUGE:]X,Y:held`,
// `click:[GAUGE:]X,Y:right`, `set:VARIABLE=VALUE`, `named:NAME=VALUE`.
// VARIABLE is a dictionary name or a TOKEN.
Step parse_step(std::string_view text);
// `VARIABLE=VALUE` for --var: the first variable it sets.
std::pair<std::uint32_t, FLOAT64> parse_var_assignment(std::string_view text);
// `VARIABLE=VALUE` for --var and set:, where VARIABLE may be a derived name
// (`com1_active_mhz=121.5`): every variable it sets, in the platform's encoding.
std::vector<std::pair<std::uint32_t, FLOAT64>> parse_var_assignments(std::string_view text);
// `NAME=VALUE` for --named.
std::pair<std::string, std::int32_t> parse_named_assignment(std::string_view text);

struct Scenario {
  std::vector<std::pair<std::uint32_t, FLOAT64>> vars;
  std::vector<std::pair<std::string, std::int32_t>> named;
  std::vector<Step> steps;  // empty means one cycle
  // As written, for messages: vars[i] came from var_texts[i], and so on.
  std::vector<std::string> var_texts;
  std::vector<std::string> named_texts;
};

// Sets the --var and --named values on the host.
void apply_initial(Host& host, const Scenario& scenario);

}  // namespace panelhost
