// The frame against a services table of the test's own.
#include "frame/frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// The fake services are plain functions with no context argument, so what they see has to pass
// through this one global. The test that uses it assigns an empty Recorder first, so nothing is
// left over from earlier calls.
struct Recorder {
  std::vector<std::uint32_t> lookups;
  std::vector<std::string> bindings;
  std::int32_t* bind_to = nullptr;
} rec;

// Ten times the token makes each refreshed slot recognisable by its value: token 650 must end up
// as 6500.
void FSAPI fake_lookup(MODULE_VAR* v) {
  rec.lookups.push_back(v->token);
  v->value = v->token * 10.0;
}
// Hands out whatever storage the test has put in bind_to, so the test can watch and change the
// bound variable directly.
void FSAPI fake_bind(MODULE_VAR* v, const char* name) {
  rec.bindings.emplace_back(name);
  v->value_ptr = rec.bind_to;
}

// The braces zero the whole table first, so the two services set here are the only ones a dispatch
// can call.
PANELS fake_services() {
  PANELS p{};
  p.lookup_var = fake_lookup;
  p.initialize_var_by_name = fake_bind;
  return p;
}

TEST(FrameDispatch, ServiceSequenceOfADisplayModule) {
  PANELS services = fake_services();
  ImportTable.panels.ptr = &services;
  // Starts at a value other than 0, so that a zeroing by one of the ids without an entry would
  // show.
  std::int32_t display_storage = 7;
  rec = {};
  // Has to come after the reset above, which sets bind_to back to null.
  rec.bind_to = &display_storage;
  // Token 0 in the middle is the placeholder; it must neither end the refresh nor be skipped by
  // it.
  MODULE_VAR table[] = {frame::var(631), frame::var(0), frame::var(650)};
  MODULE_VAR display = {};
  // The count is given by hand and has to match the length of the table.
  const frame::GaugeBehaviour behaviour = {table, 3, &display, nullptr, nullptr};

  // Ids without an entry change nothing.
  for (std::int32_t id : {0, 1, 2, 3, 5, 7, 8, 9, 11, 12, 13, 100, -1}) {
    frame::dispatch(behaviour, id);
  }
  EXPECT_TRUE(rec.lookups.empty());
  EXPECT_TRUE(rec.bindings.empty());
  EXPECT_EQ(display_storage, 7);
  // The flag is asked for without naming a behaviour, so this holds only as long as nothing in the
  // same process has drawn before.
  EXPECT_EQ(frame::first_draw_done(), 0);

  frame::dispatch(behaviour, PANEL_SERVICE_PRE_INITIALIZE);
  ASSERT_EQ(rec.bindings, std::vector<std::string>{"display"});
  // The display counts as on because the bound storage still holds 7; binding alone must not clear
  // it.
  EXPECT_TRUE(frame::display_on(display));

  // The placeholder is refreshed in its place.
  frame::dispatch(behaviour, PANEL_SERVICE_PRE_UPDATE);
  EXPECT_EQ(rec.lookups, (std::vector<std::uint32_t>{631, 0, 650}));
  EXPECT_EQ(table[2].value, 6500.0);

  // The first draw zeroes "display" once; later draws leave it alone.
  frame::dispatch(behaviour, PANEL_SERVICE_PRE_DRAW);
  EXPECT_EQ(display_storage, 0);
  EXPECT_EQ(frame::first_draw_done(), 1);
  // A non-zero value again, so that a second zeroing by the next draw would be seen.
  display_storage = 1;
  frame::dispatch(behaviour, PANEL_SERVICE_PRE_DRAW);
  EXPECT_EQ(display_storage, 1);
  ImportTable.panels.ptr = nullptr;
}

// The overlay is the picture of the dark screen, so it is hidden exactly when the display value is
// not 0. The case -1 shows that the test is for non-zero, not for positive.
TEST(FrameDisplay, OverlayFollowsTheDisplayValue) {
  std::int32_t storage = 0;
  MODULE_VAR bound = {};
  bound.value_ptr = &storage;
  MODULE_VAR unbound = {};
  ELEMENT_ICON overlay = {};
  overlay.header.image_flags = IMAGE_FLAGS_AT_LOAD;

  struct Case {
    std::int32_t value;
    bool hidden;
  };
  // One overlay goes through all the cases, so the hidden flag has to be set and cleared again,
  // not only set on a fresh element.
  for (Case c : {Case{0, false}, Case{1, true}, Case{5, true}, Case{-1, true}}) {
    storage = c.value;
    frame::screen_off_overlay(&overlay, bound);
    EXPECT_EQ(frame::is_hidden(overlay.header), c.hidden) << c.value;
    EXPECT_FALSE(frame::is_bright(overlay.header));
  }
  // No storage reads as 0: the overlay shows.
  frame::screen_off_overlay(&overlay, unbound);
  EXPECT_FALSE(frame::is_hidden(overlay.header));
}

// The result is the double nearest to what a float can hold. A value such as 85.05 has no exact
// binary form, so its float and double versions differ and the expected values are written through
// float.
TEST(FrameNumbers, RoundSingle) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(frame::round_single(85.05), static_cast<double>(85.05f));
  EXPECT_EQ(frame::round_single(0.1), static_cast<double>(0.1f));
  // 1e300 is far above the largest float, about 3.4e38. A bare cast is undefined there in C++, so
  // infinity has to be a deliberate result.
  EXPECT_EQ(frame::round_single(1e300), inf);
  EXPECT_EQ(frame::round_single(-1e300), -inf);
  EXPECT_EQ(frame::round_single(inf), inf);
  EXPECT_TRUE(std::isnan(frame::round_single(std::nan(""))));
  // Just above the largest float still rounds down to it.
  const double max = std::numeric_limits<float>::max();
  // Floats next to the maximum are 2^104 apart, so a value rounds up only from 2^103 above it.
  // 2^102 is a quarter of a step and falls back to the maximum.
  EXPECT_EQ(frame::round_single(max + 0x1p102), max);
}

// Both conversions drop the fraction towards zero. to_int32 then stops at the ends of its range,
// while low_bits_u32 wraps modulo 2^32: -1.9 becomes -1 and so 0xFFFFFFFF, and -2147483649 plus
// 4294967296 gives 2147483647. NaN gives 0 in both.
TEST(FrameNumbers, IntegerConversionsAreDefinedEverywhere) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double in;
    std::int32_t i32;
    std::uint32_t u32;
  };
  const Case cases[] = {
      {0.0, 0, 0u},
      {1.9, 1, 1u},
      {-1.9, -1, 0xFFFFFFFFu},
      {0x1895, 0x1895, 0x1895u},
      {2147483647.0, 2147483647, 2147483647u},
      {2147483648.0, 2147483647, 2147483648u},
      {-2147483649.0, INT32_MIN, 2147483647u},
      {4294967296.0 + 0x1095, 2147483647, 0x1095u},
      {1e300, 2147483647, 0u},
      {inf, 2147483647, 0u},
      {-inf, INT32_MIN, 0u},
      {nan, 0, 0u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(frame::to_int32(c.in), c.i32) << c.in;
    EXPECT_EQ(frame::low_bits_u32(c.in), c.u32) << c.in;
  }
}

TEST(FrameText, WritesAreBoundedByTheHostBuffer) {
  // The last 8 bytes lie beyond the capacity told to the frame and serve as a guard: they must
  // still be 'Z' after the long write.
  char buffer[64 + 8];
  std::memset(buffer, 'Z', sizeof buffer);
  ELEMENT_STRING s = {};
  s.text = buffer;
  s.text_capacity = 64;
  // 1e300 prints as 301 digits. The capacity of 64 includes the terminator, so 63 characters fit,
  // and the return value is the count written, not the length snprintf would report.
  int n = frame::write_text(&s, "%.0f", 1e300);
  EXPECT_EQ(n, 63);
  EXPECT_EQ(std::strlen(buffer), 63u);
  for (std::size_t i = 64; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 'Z');

  EXPECT_EQ(frame::write_label(&s, "GEAR"), 4);
  EXPECT_STREQ(buffer, "GEAR");

  // No buffer from the host: nothing is written, nothing breaks.
  ELEMENT_STRING none = {};
  EXPECT_EQ(frame::write_text(&none, "%d", 5), 0);
}

// The arguments are few but cover sign, width, left alignment, precision and prefix. %f is not a
// wsprintf conversion: the percent sign is dropped and the letter is printed as it stands.
TEST(FrameText, WsprintfStandInFormatsLikeWindows) {
  struct Case {
    const char* format;
    int arg;
    const char* expected;
  };
  const Case cases[] = {
      {"%d", -42, "-42"}, {"%04d", 7, "0007"},   {"%-4d|", 7, "7   |"},    {"%x", 0x1895, "1895"},
      {"%X", 0xab, "AB"}, {"%#x", 255, "0xff"},  {"%u", -1, "4294967295"}, {"%.3d", 5, "005"},
      {"%c", 'Q', "Q"},   {"%5d", 123, "  123"}, {"%%%d", 1, "%1"},        {"%f", 1, "f"},
  };
  char out[frame::WSPRINTF_MAX];
  for (const Case& c : cases) {
    int n = wsprintfA(out, c.format, c.arg);
    EXPECT_STREQ(out, c.expected) << c.format;
    EXPECT_EQ(n, static_cast<int>(std::strlen(c.expected)));
  }
  EXPECT_EQ(wsprintfA(out, "%s-%s", "ab", "cd"), 5);
  EXPECT_STREQ(out, "ab-cd");
  // Output stops at 1024 bytes, terminator included.
  std::string big(3000, 'x');
  // The two strings ask for 6000 characters, and the returned count is that of the characters
  // kept, without the terminator.
  EXPECT_EQ(wsprintfA(out, "%s%s", big.c_str(), big.c_str()), frame::WSPRINTF_MAX - 1);
  EXPECT_EQ(std::strlen(out), static_cast<std::size_t>(frame::WSPRINTF_MAX - 1));
}

}  // namespace
