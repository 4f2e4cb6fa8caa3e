/*
 * Turns numeric key events into changes of host variables: a table pairs an event id with a
 * description and an action, and find_key_action looks ids up in it. Each action is a template
 * instance that reads its tokens from the Host, steps or exchanges the values and writes them
 * back, so no state is kept here between calls. Stepped frequencies and digits pass through the
 * BCD helpers at the end, which work on the low 16 bits of a FLOAT64 as four decimal digits. The
 * pressure actions work on plain numbers instead.
 */
#include "panelhost/key_events.h"

#include <cmath>

#include "panelhost/host.h"

namespace panelhost {

namespace {

// Host tokens the actions work on.
constexpr std::uint32_t kCom1Active = 23, kCom1Preset = 617;
constexpr std::uint32_t kCom2Active = 870, kCom2Preset = 871;
constexpr std::uint32_t kNav1Active = 24, kNav1Preset = 872;
constexpr std::uint32_t kNav2Active = 27, kNav2Preset = 873;
constexpr std::uint32_t kAdf = 16;       // hundreds, tens, units in BCD
constexpr std::uint32_t kAdfExtra = 18;  // thousands in bits 8-11, tenths in bits 0-3
constexpr std::uint32_t kTransponder = 38;
constexpr std::uint32_t kBaroMb = 75;
constexpr std::uint32_t kBaroInHg = 76;

// 1013.25 mb times this factor is about 29.92 inHg.
constexpr double kInHgPerMb = 0.0295299830714;

int wrap(int v, int lo, int hi) {
  const int span = hi - lo + 1;
  // In C++ % keeps the sign of the dividend, so the span is added before the second %. For
  // wrap(117, 118, 136) the span is 19, -1 % 19 is -1, and -1 + 19 = 18 gives 136.
  return lo + ((v - lo) % span + span) % span;
}

// A frequency held as four BCD digits 1AB.CD: whole megahertz 1AB, hundredths CD.
struct Frequency {
  int mhz;
  int hundredths;
};

Frequency frequency_of(FLOAT64 value) {
  const std::uint32_t bcd = bcd_of(value);
  // The leading 1 of the frequency is not stored and is added back here: 0x2345 reads as 123 and
  // 45.
  return {100 + bcd_digit(bcd, 3) * 10 + bcd_digit(bcd, 2),
          bcd_digit(bcd, 1) * 10 + bcd_digit(bcd, 0)};
}

FLOAT64 value_of(Frequency f) {
  // Inverse of frequency_of: 123.45 becomes 0x2345, stored as the number 9029. It needs mhz in
  // 100-199 and hundredths in 0-99, or a digit would spill into its neighbour.
  const int tens_units = f.mhz - 100;
  const std::uint32_t bcd =
      static_cast<std::uint32_t>((tens_units / 10) << 12 | (tens_units % 10) << 8 |
                                 (f.hundredths / 10) << 4 | f.hundredths % 10);
  return static_cast<FLOAT64>(bcd);
}

// The radios are tuned on their preset frequency (the framed one on the radio
// panels); the swap events make it the active one.
// Whole megahertz step within the band, hundredths in 0.05 steps within the
// megahertz (as the radio knobs do: no carry into the whole part).
template <std::uint32_t Token, int Step, int Low, int High>
void step_mhz(Host& host) {
  Frequency f = frequency_of(host.var(Token));
  // A frequency outside the band starts again from the band's lower end.
  f.mhz = f.mhz < Low || f.mhz > High ? Low : wrap(f.mhz + Step, Low, High);
  host.set_var(Token, value_of(f));
}
template <std::uint32_t Token, int Step>
void step_hundredths(Host& host) {
  Frequency f = frequency_of(host.var(Token));
  // Counts in twenty steps of 0.05. The division drops a remainder, so 12 steps up to 15, while 95
  // is step 19 and wraps to 0.
  f.hundredths = wrap(f.hundredths / 5 + Step, 0, 19) * 5;
  host.set_var(Token, value_of(f));
}
template <std::uint32_t Active, std::uint32_t Preset>
void swap(Host& host) {
  // Held aside because the next line overwrites the active token. The values move as they are,
  // without a pass through BCD.
  const FLOAT64 a = host.var(Active);
  host.set_var(Active, host.var(Preset));
  host.set_var(Preset, a);
}

// One digit of a BCD value stepped up, wrapping at `base`.
template <std::uint32_t Token, int Position, int Base>
void digit_up(Host& host) {
  const std::uint32_t bcd = bcd_of(host.var(Token));
  // Neighbouring digits get no carry. Base 8 keeps the transponder octal, so 7 goes to 0; in
  // kAdfExtra a step of the tenths leaves the thousands in bits 8-11 alone.
  const int d = (bcd_digit(bcd, Position) + 1) % Base;
  host.set_var(Token, static_cast<FLOAT64>(with_bcd_digit(bcd, Position, d)));
}

template <int Step>
void baro(Host& host) {
  double mb = host.var(kBaroMb);
  // A NaN or infinity would survive the rounding and the step, so standard pressure takes its
  // place; one step up from there gives 1014.
  if (!std::isfinite(mb)) mb = 1013.25;
  mb = std::round(mb) + Step;
  host.set_var(kBaroMb, mb);
  // Derived from the same mb value, so the two units agree after each step.
  host.set_var(kBaroInHg, mb * kInHgPerMb);
}

// The ids are not in ascending order (0x1039E stands among the ADF entries), so the table has to
// be searched from the front, not by halving. Of two entries with the same id only the first would
// be found.
constexpr KeyAction kActions[] = {
    {0x10064, "COM1 preset megahertz down", step_mhz<kCom1Preset, -1, 118, 136>},
    {0x10065, "COM1 preset megahertz up", step_mhz<kCom1Preset, +1, 118, 136>},
    {0x10066, "COM1 preset kilohertz down", step_hundredths<kCom1Preset, -1>},
    {0x10067, "COM1 preset kilohertz up", step_hundredths<kCom1Preset, +1>},
    {0x10068, "NAV1 preset megahertz down", step_mhz<kNav1Preset, -1, 108, 117>},
    {0x10069, "NAV1 preset megahertz up", step_mhz<kNav1Preset, +1, 108, 117>},
    {0x1006A, "NAV1 preset kilohertz down", step_hundredths<kNav1Preset, -1>},
    {0x1006B, "NAV1 preset kilohertz up", step_hundredths<kNav1Preset, +1>},
    {0x1006C, "NAV2 preset megahertz down", step_mhz<kNav2Preset, -1, 108, 117>},
    {0x1006D, "NAV2 preset megahertz up", step_mhz<kNav2Preset, +1, 108, 117>},
    {0x1006E, "NAV2 preset kilohertz down", step_hundredths<kNav2Preset, -1>},
    {0x1006F, "NAV2 preset kilohertz up", step_hundredths<kNav2Preset, +1>},
    {0x10070, "ADF hundreds up", digit_up<kAdf, 2, 10>},
    {0x10071, "ADF tens up", digit_up<kAdf, 1, 10>},
    {0x10072, "ADF units up", digit_up<kAdf, 0, 10>},
    {0x1039E, "ADF tenths up", digit_up<kAdfExtra, 0, 10>},
    {0x10073, "transponder thousands up", digit_up<kTransponder, 3, 8>},
    {0x10074, "transponder hundreds up", digit_up<kTransponder, 2, 8>},
    {0x10075, "transponder tens up", digit_up<kTransponder, 1, 8>},
    {0x10076, "transponder units up", digit_up<kTransponder, 0, 8>},
    {0x1015B, "barometric setting up", baro<+1>},
    {0x1015C, "barometric setting down", baro<-1>},
    {0x10344, "COM1 active and preset swapped", swap<kCom1Active, kCom1Preset>},
    {0x10390, "NAV1 active and preset swapped", swap<kNav1Active, kNav1Preset>},
    {0x10384, "COM2 preset megahertz down", step_mhz<kCom2Preset, -1, 118, 136>},
    {0x10385, "COM2 preset megahertz up", step_mhz<kCom2Preset, +1, 118, 136>},
    {0x10386, "COM2 preset kilohertz down", step_hundredths<kCom2Preset, -1>},
    {0x10388, "COM2 preset kilohertz up", step_hundredths<kCom2Preset, +1>},
    {0x1038C, "COM2 active and preset swapped", swap<kCom2Active, kCom2Preset>},
    {0x10394, "NAV2 active and preset swapped", swap<kNav2Active, kNav2Preset>},
};

}  // namespace

std::uint32_t bcd_of(FLOAT64 value) {
  if (!std::isfinite(value)) return 0;
  // The reduction to 16 bits is done on the double, since converting an out-of-range double to an
  // integer is undefined. A negative value wraps as in two's complement: -1 becomes 0xFFFF.
  const double low = std::fmod(std::trunc(value), 65536.0);
  return static_cast<std::uint32_t>(low < 0 ? low + 65536.0 : low);
}

int bcd_digit(std::uint32_t bcd, int position) {
  const int d = static_cast<int>((bcd >> (4 * position)) & 0xF);
  // Nibbles A to F are not decimal digits and read as 9, which keeps results in 0-9. Position 0 is
  // the units digit.
  return d > 9 ? 9 : d;
}

std::uint32_t with_bcd_digit(std::uint32_t bcd, int position, int digit) {
  // Clears just the chosen nibble. The digit itself is not masked, so it must fit in four bits.
  const std::uint32_t mask = 0xFu << (4 * position);
  return (bcd & ~mask) | (static_cast<std::uint32_t>(digit) << (4 * position));
}

std::span<const KeyAction> key_actions() { return kActions; }

// The result points into the static table and stays valid for the whole run; an unknown id gives
// null.
const KeyAction* find_key_action(ID32 id) {
  for (const KeyAction& a : kActions) {
    if (a.id == id) return &a;
  }
  return nullptr;
}

}  // namespace panelhost
