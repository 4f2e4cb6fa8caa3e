// Checks shared by the gauge tests: the element chain and string records as
// built, the table refresh seen through a recording lookup, and texts that
// stay inside their buffers whatever the host hands over.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "gauge_fixture.h"

namespace paneltest {

// One element of a chain, in draw order.
struct ChainEntry {
  const char* name;
  panelhost::ElementKind kind;
  std::int32_t bitmap;
  PIXPOINT position;
};

// The same, with the pivot/offset inside the bitmap.
struct ChainEntryWithOffset {
  const char* name;
  panelhost::ElementKind kind;
  std::int32_t bitmap;
  PIXPOINT position;
  PIXPOINT offset;
};

// Every element in order: name, kind, bitmap, position (and offset where the
// table has one), the default image flags and no failure key.
template <typename Entry>
void expect_chain(const panelhost::Gauge& gauge, std::span<const Entry> chain) {
  const auto& elements = gauge.elements();
  ASSERT_EQ(elements.size(), chain.size());
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const Entry& want = chain[i];
    const ELEMENT_HEADER& h = *elements[i].header;
    SCOPED_TRACE(want.name);
    EXPECT_STREQ(h.name, want.name);
    EXPECT_EQ(elements[i].kind, want.kind);
    EXPECT_EQ(h.resource_id, want.bitmap);
    EXPECT_EQ(h.position.x, want.position.x);
    EXPECT_EQ(h.position.y, want.position.y);
    if constexpr (requires { want.offset; }) {
      EXPECT_EQ(h.offset.x, want.offset.x);
      EXPECT_EQ(h.offset.y, want.offset.y);
    }
    EXPECT_EQ(h.image_flags, 0x83u);
    EXPECT_EQ(h.failures[0].key, 0u);
  }
}

template <typename Entry, std::size_t N>
void expect_chain(const panelhost::Gauge& gauge, const Entry (&chain)[N]) {
  expect_chain(gauge, std::span<const Entry>(chain, N));
}

// How one string element is built.
struct StringLook {
  const char* name;
  PIXPOINT box;
  COLORREF32 text;
  COLORREF32 second;
  std::uint32_t source;  // the first source; the other two are empty
  const char* font = "Arial";
};

inline const ELEMENT_STRING& string_record(const LoadedGauge& g, const std::string& name) {
  return *reinterpret_cast<const ELEMENT_STRING*>(g.element(name).header);
}

// The string record as built. With a right edge, every box must end there.
inline void expect_string_record(const LoadedGauge& g, const StringLook& want,
                                 std::optional<int> right_edge) {
  SCOPED_TRACE(want.name);
  const ELEMENT_STRING& s = string_record(g, want.name);
  EXPECT_EQ(s.box.x, want.box.x);
  EXPECT_EQ(s.box.y, want.box.y);
  if (right_edge) {
    EXPECT_EQ(s.header.position.x + s.box.x, *right_edge);
  }
  EXPECT_EQ(s.text_color, want.text);
  EXPECT_EQ(s.second_color, want.second);
  EXPECT_EQ(s.third_color, 0u);
  EXPECT_EQ(s.source[0].token, want.source);
  EXPECT_EQ(s.source[1].token, 0u);
  EXPECT_EQ(s.source[2].token, 0u);
  EXPECT_STREQ(s.font_face, want.font);
  EXPECT_EQ(s.font_weight, 500);
  EXPECT_EQ(s.char_set, 1);
  EXPECT_EQ(s.draw_text_flags, 0x4240u);
}

inline void expect_string_records(const LoadedGauge& g, std::span<const StringLook> looks,
                                  std::optional<int> right_edge) {
  for (const StringLook& want : looks) expect_string_record(g, want, right_edge);
}

// A needle's source, pivot inside its bitmap and calibration points, each a
// pixel and the value that points at it.
struct NeedleLook {
  const char* name;
  std::uint32_t source;
  PIXPOINT pivot_in_bitmap;  // checked only with check_pivot
  std::vector<std::pair<PIXPOINT, double>> points;
};

inline void expect_needle(const LoadedGauge& g, const NeedleLook& want, bool check_pivot = true) {
  SCOPED_TRACE(want.name);
  const auto& n = *reinterpret_cast<const ELEMENT_NEEDLE*>(g.element(want.name).header);
  EXPECT_EQ(n.source.token, want.source);
  if (check_pivot) {
    EXPECT_EQ(n.header.offset.x, want.pivot_in_bitmap.x);
    EXPECT_EQ(n.header.offset.y, want.pivot_in_bitmap.y);
  }
  ASSERT_EQ(n.nonlinearity_count, want.points.size());
  for (std::size_t i = 0; i < want.points.size(); ++i) {
    EXPECT_EQ(n.nonlinearity[i].point.x, want.points[i].first.x);
    EXPECT_EQ(n.nonlinearity[i].point.y, want.points[i].first.y);
    EXPECT_EQ(n.nonlinearity[i].value, want.points[i].second);
  }
}

inline void expect_needles(const LoadedGauge& g, std::span<const NeedleLook> needles,
                           bool check_pivots = true) {
  for (const NeedleLook& want : needles) expect_needle(g, want, check_pivots);
}

// Swaps the module's services table for a copy whose lookup_var records every
// token before the host answers it; the host's table is back on destruction.
class RecordingLookup {
 public:
  explicit RecordingLookup(LoadedGauge& g) : g_(g) {
    imports_ = static_cast<IMPORTTABLE*>(
        dlsym(reinterpret_cast<void*>(g.gauge->module().handle()), "ImportTable"));
    if (imports_ == nullptr) {
      ADD_FAILURE() << "the module exports no ImportTable";
      return;
    }
    recording_ = *g.host.services();
    host_lookup() = recording_.lookup_var;
    recording_.lookup_var = record;
    looked_up() = &tokens_;
    imports_->panels.ptr = &recording_;
  }
  ~RecordingLookup() { stop(); }
  RecordingLookup(const RecordingLookup&) = delete;
  RecordingLookup& operator=(const RecordingLookup&) = delete;

  bool active() const { return imports_ != nullptr; }
  // Puts the host's own table back; the tokens seen so far stay.
  void stop() {
    if (imports_ == nullptr) return;
    imports_->panels.ptr = const_cast<PANELS*>(g_.host.services());
    looked_up() = nullptr;
    imports_ = nullptr;
  }
  const std::vector<std::uint32_t>& tokens() const { return tokens_; }

 private:
  static std::vector<std::uint32_t>*& looked_up() {
    static std::vector<std::uint32_t>* p = nullptr;
    return p;
  }
  static void(FSAPI*& host_lookup())(MODULE_VAR*) {
    static void(FSAPI * p)(MODULE_VAR*) = nullptr;
    return p;
  }
  static void FSAPI record(MODULE_VAR* var) {
    looked_up()->push_back(var->token);
    host_lookup()(var);
  }

  LoadedGauge& g_;
  IMPORTTABLE* imports_ = nullptr;
  PANELS recording_{};
  std::vector<std::uint32_t> tokens_;
};

// A sequence repeated a number of times, for "once per update" expectations.
inline std::vector<std::uint32_t> repeated(const std::vector<std::uint32_t>& once, int times) {
  std::vector<std::uint32_t> all;
  for (int i = 0; i < times; ++i) all.insert(all.end(), once.begin(), once.end());
  return all;
}

// One host variable at one value, and what a readout makes of it.
struct ReadoutCase {
  std::uint32_t token;
  double input;
  const char* element;
  const char* text;
  double value;
};

// For each case: a fresh gauge with that one variable set, screens on, one
// cycle; the element shows the text, returned the value and is not hidden.
inline void expect_readouts(const std::string& deliverable, std::span<const ReadoutCase> cases) {
  for (const ReadoutCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.element << " at " << c.input);
    LoadedGauge g(deliverable);
    g.host.set_var(c.token, c.input);
    g.host.set_named("display", 1);
    g.gauge->cycle();
    EXPECT_EQ(g.text(c.element), c.text);
    EXPECT_EQ(g.value(c.element), c.value);
    EXPECT_FALSE(g.hidden(c.element));
  }
}

// Values no host should hand over, but might.
inline const std::vector<double>& hostile_values() {
  static const std::vector<double> values = {std::numeric_limits<double>::quiet_NaN(),
                                             std::numeric_limits<double>::infinity(),
                                             -std::numeric_limits<double>::infinity(),
                                             1e300,
                                             -1e300,
                                             std::numeric_limits<double>::denorm_min(),
                                             3.4028235e38};
  return values;
}

// For each hostile value (and the extra ones): a fresh gauge with every token
// at that value, screens on, two cycles; then every string element holds a
// non-empty text terminated inside its buffer. The sanitizer build checks the
// conversions on the way.
inline void expect_texts_bounded_at_hostile_values(const std::string& deliverable,
                                                   std::span<const std::uint32_t> tokens,
                                                   std::initializer_list<double> extra = {}) {
  std::vector<double> inputs = hostile_values();
  inputs.insert(inputs.end(), extra.begin(), extra.end());
  for (double input : inputs) {
    SCOPED_TRACE(input);
    LoadedGauge g(deliverable);
    for (std::uint32_t token : tokens) g.host.set_var(token, input);
    for (int i = 0; i < 2; ++i) {
      g.host.set_named("display", 1);
      g.gauge->cycle();
    }
    for (const auto& e : g.gauge->elements()) {
      if (e.kind != panelhost::ElementKind::String) continue;
      SCOPED_TRACE(e.header->name);
      EXPECT_LT(strnlen(e.text.data(), e.text.size()), panelhost::TEXT_CAPACITY);
      EXPECT_GT(strnlen(e.text.data(), e.text.size()), 0u);
    }
  }
}

}  // namespace paneltest
