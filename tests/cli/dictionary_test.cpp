// The variable dictionary against the built gauges: every token a gauge reads
// and every key event it sends is in the dictionary, and every reader and
// sender the dictionary names really reads or sends it.
#include "panelhost/dictionary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "panelhost/error.h"
#include "panelhost/host.h"
#include "panelhost/module.h"

namespace {

namespace dict = panelhost::dictionary;

// Holds the dictionary to what the built gauges really do. One long run loads each available
// module into a host of its own, drives it through many states and clicks, and records by module
// name which tokens were read and which key events were sent. The first two tests share that
// recording and compare it with the dictionary in both directions, so an unlisted use and an
// unused entry both fail. The other tests need no module: they check the records themselves, the
// lookup of names and numbers, and the text of refusals.
struct Seen {
  std::map<std::uint32_t, std::set<std::string>> reads;
  std::map<ID32, std::set<std::string>> sends;
};

// Loads each built module and runs it through its states: cycles with the
// displays off and on, every variable at several points of its range, and a
// click of every kind at the middle of every mouse area.
const Seen& seen() {
  // A static local is filled on the first call only, so the costly run happens at most once per
  // process, whichever test asks first.
  static const Seen result = [] {
    Seen s;
    for (const std::string& name : panelhost::available_modules()) {
      // A fresh host for each module keeps its variables and key events from being credited to the
      // next one.
      panelhost::Host host;
      // Set before the module is loaded, so reads made during loading would be recorded too.
      host.on_read = [&](std::uint32_t token) { s.reads[token].insert(name); };
      auto gauge = host.load(panelhost::resolve_module(name));
      auto run = [&] {
        for (int i = 0; i < 2; ++i) gauge->cycle();
      };
      run();
      host.set_named("display", 1);
      run();
      // For a range of 0 to 360 this gives 0, 180, 360 and 90. Ending on a quarter leaves the
      // variables inside their ranges for the clicks that follow, not at a limit.
      for (double f : {0.0, 0.5, 1.0, 0.25}) {
        for (const auto& v : dict::variables()) host.set_var(v.token, v.min + f * (v.max - v.min));
        run();
      }
      host.set_named("display", 0);
      run();
      host.set_named("display", 1);
      // A long pseudo-random walk of clicks over the mouse areas: which event
      // an area sends depends on what earlier clicks selected, and some areas
      // send different events by where they are clicked.
      std::vector<PIXBOX> areas;
      const MOUSERECT* rects = gauge->header().mouse_rects;
      // The list may be missing altogether and otherwise ends at an entry of type MOUSE_RECT_EOL,
      // so both are tested before an entry is used. Other entries that are not of the child type
      // are passed over.
      for (int i = 0; rects != nullptr && rects[i].type != MOUSE_RECT_EOL; ++i) {
        if (rects[i].type == MOUSE_RECT_CHILD) areas.push_back(rects[i].box);
      }
      // The fixed start value makes the generator give the same number sequence on each run, so a
      // failure can be repeated.
      std::uint32_t random = 12345;
      auto next = [&](std::uint32_t n) {
        random = random * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after a short period, so the lowest eight are
        // dropped before the remainder is taken. n must not be zero.
        return (random >> 8) % n;
      };
      const panelhost::Click kinds[] = {panelhost::Click::Left, panelhost::Click::LeftHeld,
                                        panelhost::Click::Right};
      // The empty test also protects the remainder in next, which would divide by zero. An event
      // that 3000 clicks fail to reach looks as if its sender never sends it, and the sender test
      // then fails.
      for (int i = 0; !areas.empty() && i < 3000; ++i) {
        const PIXBOX& b = areas[next(static_cast<std::uint32_t>(areas.size()))];
        // Picks a point inside the area. The max with 1 turns a zero width or height into an
        // offset of 0 instead of a division by zero.
        gauge->click(
            b.x + static_cast<int>(next(static_cast<std::uint32_t>(std::max(1, b.width)))),
            b.y + static_cast<int>(next(static_cast<std::uint32_t>(std::max(1, b.height)))),
            kinds[next(3)]);
        gauge->cycle();
      }
      for (const auto& k : host.key_events()) s.sends[k.id].insert(name);
    }
    return s;
  }();
  return result;
}

TEST(Dictionary, KnowsEveryTokenTheGaugesReadAndOnlyTrueReaders) {
  ASSERT_FALSE(seen().reads.empty());
  for (const auto& [token, readers] : seen().reads) {
    const dict::Variable* v = dict::find_variable(token);
    std::string who;
    for (const auto& r : readers) who += " " + r;
    EXPECT_NE(v, nullptr) << "token " << token << " (" << dict::hex(token) << ") is read by" << who
                          << " but not in host/variables.json";
    // A missing token is noted and skipped rather than ending the test, so one run reports all of
    // them.
    if (v == nullptr) continue;
    std::set<std::string> claimed(v->readers.begin(), v->readers.end());
    // The sets must be equal: a reader the dictionary leaves out fails just as one it wrongly
    // claims.
    EXPECT_EQ(claimed, readers) << v->name << " (" << token << "): readers in the dictionary";
  }
  for (const auto& v : dict::variables()) {
    EXPECT_TRUE(seen().reads.count(v.token)) << v.name << " (" << v.token << ") is never read";
  }
}

TEST(Dictionary, KnowsEveryKeyEventTheGaugesSend) {
  ASSERT_FALSE(seen().sends.empty());
  for (const auto& [id, senders] : seen().sends) {
    const dict::KeyEvent* k = dict::find_key_event(id);
    std::string who;
    for (const auto& r : senders) who += " " + r;
    EXPECT_NE(k, nullptr) << "key event " << id << " (" << dict::hex(id) << ") is sent by" << who
                          << " but not in host/variables.json";
    if (k == nullptr) continue;
    std::set<std::string> claimed(k->senders.begin(), k->senders.end());
    EXPECT_EQ(claimed, senders) << k->name << ": senders in the dictionary";
  }
  for (const auto& k : dict::key_events()) {
    EXPECT_TRUE(seen().sends.count(k.id)) << k.name << " (" << dict::hex(k.id) << ") is never sent";
  }
}
}  // namespace

namespace {

TEST(Dictionary, RecordsAreWellFormed) {
  // One set covers variables and key events together, so a name may not appear in both.
  std::set<std::string_view> names;
  for (const auto& v : dict::variables()) {
    EXPECT_TRUE(names.insert(v.name).second) << "duplicate name " << v.name;
    EXPECT_EQ(v.name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_"),
              std::string_view::npos)
        << v.name;
    EXPECT_LE(v.min, v.max) << v.name;
    EXPECT_FALSE(v.unit.empty()) << v.name;
    EXPECT_FALSE(v.readers.empty()) << v.name;
    // Compares addresses, so the lookup must return this very record. Two records with the same
    // token could not both pass.
    EXPECT_EQ(dict::find_variable(v.token), &v);
    EXPECT_EQ(dict::find_variable(v.name), &v);
  }
  for (const auto& k : dict::key_events()) {
    EXPECT_TRUE(names.insert(k.name).second) << "duplicate name " << k.name;
    EXPECT_EQ(dict::find_key_event(k.id), &k);
    EXPECT_EQ(dict::find_key_event(k.name), &k);
  }
}

TEST(Dictionary, ResolvesNamesAndNumbers) {
  EXPECT_EQ(dict::resolve_variable("indicated_airspeed"), 61u);
  EXPECT_EQ(dict::resolve_variable("61"), 61u);
  EXPECT_EQ(dict::resolve_variable("0x3D"), 61u);
  EXPECT_EQ(dict::resolve_variable("0x3d"), 61u);
  // Any number that fits 32 bits is accepted even when no record has it; names, in contrast, must
  // be known.
  EXPECT_EQ(dict::resolve_variable("4000000000"), 4000000000u);  // outside the dictionary
  EXPECT_EQ(dict::resolve_key_event("com1_swap"), 0x10344u);
  EXPECT_EQ(dict::resolve_key_event("0x10344"), 0x10344u);
  EXPECT_EQ(dict::variable_name(83), "heading_magnetic");
  // An unknown token gives an empty name here, not an exception.
  EXPECT_EQ(dict::variable_name(1), "");
  EXPECT_EQ(dict::key_event_name(0x10065), "com1_preset_mhz_inc");
  EXPECT_EQ(dict::hex(0x4A), "0x4A");
  EXPECT_EQ(dict::hex(0), "0x0");
}

TEST(Dictionary, RefusesWithTheClosestName) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // The number 4294967296 is 2^32, one more than a token can hold. Text that starts with a digit
  // is judged as a number, so 12abc is malformed, while empty text counts as an unknown name. The
  // escape byte must come back in the message as visible characters.
  const Case cases[] = {
      {"indicated_airsped", "(did you mean indicated_airspeed?)"},
      {"heading", "unknown variable 'heading'"},
      {"4294967296", "malformed token '4294967296'"},
      {"0x", "malformed token"},
      {"12abc", "malformed token '12abc'"},
      {"", "unknown variable ''"},
      {"a\x1b[2Kb", "'a\\e[2Kb'"},
  };
  for (const auto& c : cases) {
    // Caught by hand because the message matters as well as the type. The failure line is reached
    // only when nothing was thrown.
    try {
      dict::resolve_variable(c.text);
      ADD_FAILURE() << c.text << " was accepted";
    } catch (const panelhost::HostError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos)
          << c.text << ": " << e.what();
    }
  }
  EXPECT_THROW(dict::resolve_key_event("com1_swapp"), panelhost::HostError);
}

}  // namespace
