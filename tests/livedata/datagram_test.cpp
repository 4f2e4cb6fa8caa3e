// Live data datagrams: what is taken whole, what is refused and counted.
#include "panelhost/datagram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "panelhost/dictionary.h"
#include "panelhost/quote.h"

namespace {

using panelhost::datagram::Assignment;
using panelhost::datagram::Event;
using panelhost::datagram::Fault;
using panelhost::datagram::parse;

// An assignment is identified either by its token, with an empty name, or by its name, with token
// 0. The comparisons of whole batches rely on the unused half being empty.
Assignment var(std::uint32_t token, double value) { return {token, "", value}; }
Assignment named(const char* name, double value) { return {0, name, value}; }

struct Good {
  std::string text;
  std::vector<Assignment> batch;
};

// Commas and line ends both separate items, empty items are skipped, and blanks around keys and
// values do not matter. Keys and values may be hexadecimal, with a sign on the value: 0x4A is
// token 74 and -0x10 is -16. The batch keeps the order of the text.
TEST(Datagram, GoodDatagramsGiveTheirWholeBatch) {
  const Good cases[] = {
      {"61=250", {var(61, 250)}},
      {"0x4A=10000,81=90.5", {var(74, 10000), var(81, 90.5)}},
      {"61=250\n74=1e4\n", {var(61, 250), var(74, 10000)}},
      {" 61 = 250 ,\r\n74=-3.5 \r\n", {var(61, 250), var(74, -3.5)}},
      {",,61=1,,\n\n", {var(61, 1)}},
      {"display=1", {named("display", 1)}},
      {"617=0x1895", {var(617, 0x1895)}},
      {"61=-0x10,74=+2,81=.5", {var(61, -16), var(74, 2), var(81, 0.5)}},
      {"4294967295=1", {var(4294967295u, 1)}},
      {"61=1e-300", {var(61, 1e-300)}},
      {"display=2147483647", {named("display", 2147483647)}},
      {"display=-2147483648", {named("display", -2147483648.0)}},
  };
  for (const Good& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse(c.text);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    EXPECT_EQ(parsed.batch, c.batch);
    EXPECT_FALSE(parsed.event);
  }
}

// The id may be decimal or hexadecimal, 65637 being 0x10065. A missing arg reads as 0, and a
// negative one wraps to 32 bits, so -1 becomes 0xFFFFFFFF.
TEST(Datagram, EventDatagrams) {
  struct Case {
    std::string text;
    Event event;
  } const cases[] = {
      {"event=0x10065,arg=0,name=com1_preset_mhz_inc", {0x10065, 0}},
      {"event=65637", {0x10065, 0}},
      {"event=0x10065,arg=-1", {0x10065, 0xFFFFFFFFu}},
      {"event=0x10065,arg=0x10\n", {0x10065, 16}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = parse(c.text);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    // Has to stop the test here, since the next line dereferences the event.
    ASSERT_TRUE(parsed.event);
    EXPECT_EQ(*parsed.event, c.event);
    EXPECT_TRUE(parsed.batch.empty());
  }
}

TEST(Datagram, BadDatagramsAreRefusedWholeByKind) {
  // 257 different tokens, so the refusal cannot come from a duplicate, and the trailing comma is
  // allowed elsewhere. The expected fault is Malformed, not TooLarge, so it is the number of items
  // that is refused.
  const std::string too_many = [] {
    std::string s;
    for (int i = 1; i <= 257; ++i) s += std::to_string(i) + "=1,";
    return s;
  }();
  // Some cases also fix which fault wins. A value of 65 digits is Malformed for its length
  // although it is a number, and a text of nothing but commas is TooLarge once it passes
  // MAX_BYTES, where a short one is Malformed. The text with a NUL inside needs its length spelt
  // out, or the string would end at the NUL.
  struct Case {
    std::string text;
    Fault fault;
  } const cases[] = {
      {"", Fault::Malformed},
      {"\n,\r\n, ", Fault::Malformed},
      {"61", Fault::Malformed},
      {"=5", Fault::Malformed},
      {"61=1,61=2", Fault::Malformed},
      {"0x4A=1,74=2", Fault::Malformed},  // the same variable spelt twice
      {"6 1=5", Fault::Malformed},
      {std::string("al\0t=1", 6), Fault::Malformed},
      {"4294967296=1", Fault::Malformed},
      {"0xg=1", Fault::Malformed},
      {"com1-active=1", Fault::Malformed},
      {std::string(65, 'a') + "=1", Fault::Malformed},
      {"61=" + std::string(65, '1'), Fault::Malformed},
      {too_many, Fault::Malformed},
      {"no_such_variable_here=1", Fault::UnknownName},
      {"61=1,no_such_variable_here=2", Fault::UnknownName},
      {"61=abc", Fault::NotANumber},
      {"61=", Fault::NotANumber},
      {"61=nan", Fault::NotANumber},
      {"61=inf", Fault::NotANumber},
      {"61=-inf", Fault::NotANumber},
      {"61=infinity", Fault::NotANumber},
      {"61=1e999", Fault::NotANumber},
      {"61=1.2.3", Fault::NotANumber},
      {"61=0x", Fault::NotANumber},
      {"61=0x1p3", Fault::NotANumber},
      {"61=1,74=x", Fault::NotANumber},
      // A named variable holds 32 bits: never converted from a value beyond them.
      {"display=1e300", Fault::NotANumber},
      {"display=-1e300", Fault::NotANumber},
      {"display=2147483648", Fault::NotANumber},
      {"display=-2147483649", Fault::NotANumber},
      {"event=no_such_event", Fault::UnknownName},
      {"event=0x10065,arg=x", Fault::NotANumber},
      {"event=0x10065,arg=1.5", Fault::NotANumber},
      {"event=0x10065,speed=1", Fault::Malformed},
      {"event=0x10065,arg=0,arg=1", Fault::Malformed},
      {std::string(panelhost::datagram::MAX_BYTES + 1, ','), Fault::TooLarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(panelhost::quote(c.text));
    auto parsed = parse(c.text);
    EXPECT_EQ(parsed.fault, c.fault) << parsed.error;
    // A good item before the bad one must not survive: 61=1 followed by an unknown name still
    // leaves an empty batch.
    EXPECT_TRUE(parsed.batch.empty());
    EXPECT_FALSE(parsed.event);
    // The message begins with the name of its fault, so the kind can be read from the text alone.
    EXPECT_TRUE(parsed.error.starts_with(panelhost::datagram::fault_name(c.fault))) << parsed.error;
  }
}

TEST(Datagram, NonFiniteValuesOnlyWhenAllowed) {
  panelhost::datagram::Options options;
  options.allow_non_finite = true;
  auto parsed = parse("61=nan,74=inf,81=-inf,65=2", options);
  ASSERT_TRUE(parsed.ok()) << parsed.error;
  ASSERT_EQ(parsed.batch.size(), 4u);
  // NaN is not equal to itself, so this batch is checked value by value instead of against an
  // expected one.
  EXPECT_TRUE(std::isnan(parsed.batch[0].value));
  EXPECT_EQ(parsed.batch[1].value, std::numeric_limits<double>::infinity());
  EXPECT_EQ(parsed.batch[2].value, -std::numeric_limits<double>::infinity());
  // Only the three spellings of the vocabulary.
  EXPECT_EQ(parse("61=infinity", options).fault, Fault::NotANumber);
  EXPECT_EQ(parse("61=nan(1)", options).fault, Fault::NotANumber);
  // A named variable is an integer, whatever is allowed for the others.
  for (const char* text : {"display=nan", "display=inf", "display=-inf"}) {
    EXPECT_EQ(parse(text, options).fault, Fault::NotANumber) << text;
  }
}

TEST(Datagram, ErrorsQuoteAShortPrintableText) {
  // An escape sequence and a carriage return could rewrite a terminal line if echoed raw, and the
  // 5000 letters would flood it.
  std::string hostile = "61=\x1b[2K\rall good" + std::string(5000, 'x');
  auto parsed = parse(hostile);
  ASSERT_EQ(parsed.fault, Fault::Malformed);  // a value longer than any number
  EXPECT_LT(parsed.error.size(), 250u);
  // The cast matters where char is signed: a byte of 0x80 or more would otherwise be negative and
  // fail the comparison.
  for (char c : parsed.error) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << parsed.error;
  // The doubled backslashes make this look for the escapes as visible text, not for the control
  // characters themselves.
  EXPECT_NE(parsed.error.find("\\e[2K\\rall"), std::string::npos) << parsed.error;
}

TEST(Datagram, EveryDictionaryNameReadsAsItsToken) {
  // With an empty dictionary the loop below would check nothing and the test would still pass.
  ASSERT_FALSE(panelhost::dictionary::variables().empty());
  for (const auto& v : panelhost::dictionary::variables()) {
    auto parsed = parse(std::string(v.name) + "=1");
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    // A dictionary name is turned into its token and not kept, unlike "display", which stays a
    // name.
    EXPECT_EQ(parsed.batch, std::vector{var(v.token, 1)});
  }
}

TEST(Datagram, FormattedBatchesAndEventsReadBackExactly) {
  std::vector<Assignment> batch;
  // Values that a short decimal format would damage: 0.1 and a third need up to 17 significant
  // digits to read back exactly, and 4e15 + 1 loses its last digit with fewer than 16.
  const double values[] = {0.1, 1.0 / 3, -0.0, 1e-300, 6293, -123456.789e10, 4e15 + 1};
  std::size_t i = 0;
  for (const auto& v : panelhost::dictionary::variables()) {
    // The values are dealt out in turn and start again after the last, however many variables the
    // dictionary has.
    batch.push_back(var(v.token, values[i++ % std::size(values)]));
  }
  // With no name to write, such a token has to go out as a number and come back the same.
  batch.push_back(var(0xFFFF0000u, 2.5));  // a token the dictionary does not know
  batch.push_back(named("display", 1));
  auto text = panelhost::datagram::format_batch(batch);
  auto parsed = parse(text);
  ASSERT_TRUE(parsed.ok()) << parsed.error;
  EXPECT_EQ(parsed.batch, batch);

  for (const auto& k : panelhost::dictionary::key_events()) {
    Event event{k.id, 0};
    auto text = panelhost::datagram::format_event(event);
    // The whole line is fixed here, order of fields and final line end included. Reading it back
    // below also shows that the name field does not disturb the parse.
    EXPECT_EQ(text, "event=" + panelhost::dictionary::hex(k.id) +
                        ",arg=0,name=" + std::string(k.name) + "\n");
    auto back = parse(text);
    ASSERT_TRUE(back.event) << back.error;
    EXPECT_EQ(*back.event, event);
  }
}

// Whatever is done to a good datagram, the result is its whole batch or a
// refusal with nothing in it: never part of a batch.
TEST(Datagram, DamagedDatagramsNeverGiveAPartialBatch) {
  const std::string good = "61=250.5,74=10020,81=90,617=0x1895,display=1";
  const auto whole = parse(good).batch;
  ASSERT_EQ(whole.size(), 5u);
  const char replacements[] = {'\0', ',', '=', '\n', 'x', '.', '-', ' ', '\xff'};
  // Runs one past the last character, so that the cuts include the full text beside an empty one.
  for (std::size_t at = 0; at <= good.size(); ++at) {
    std::vector<std::string> damaged = {good.substr(0, at), good.substr(at)};
    for (char r : replacements) {
      // The guard is needed at the very end: there at + 1 would lie beyond the string, and substr
      // throws for that.
      if (at < good.size()) damaged.push_back(good.substr(0, at) + r + good.substr(at + 1));
    }
    for (const auto& d : damaged) {
      auto parsed = parse(d);
      // A damaged text may still be a good datagram of its own: the first six characters are
      // 61=250. So success is accepted, and only a refusal is held to an empty batch and a stated
      // reason.
      if (!parsed.ok()) {
        EXPECT_TRUE(parsed.batch.empty()) << d;
        EXPECT_FALSE(parsed.error.empty()) << d;
      }
    }
  }
}

}  // namespace
