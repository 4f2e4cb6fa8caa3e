// When the live panel cycles: on schedule, early for a waiting input, never
// more than one period ahead (a fake clock: plain time points).
#include "panelhost/serve/pacer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using panelhost::serve::CyclePacer;
using ms = std::chrono::milliseconds;

const CyclePacer::Time t0{};
CyclePacer::Time at(int millis) { return t0 + ms(millis); }

// Runs cycles as soon as the pacer lets them, each taking `work`, from `from`
// to `until`; `input(t)` tells whether an input waits at t. Returns when each began.
template <class Input>
std::vector<int> run(CyclePacer& p, int from, int until, int work, Input input) {
  std::vector<int> begun;
  for (int t = from; t < until; ++t) {
    if (!p.ready(at(t), input(t))) continue;
    p.begin(at(t));
    begun.push_back(t);
    p.end(at(t + work));
    t += work - 1;
  }
  return begun;
}

TEST(CyclePacer, WithoutInputsCyclesRunOnTheirDueTimes) {
  CyclePacer p(t0, ms(50));
  EXPECT_EQ(run(p, 0, 260, 5, [](int) { return false; }),
            (std::vector<int>{0, 50, 100, 150, 200, 250}));
  EXPECT_EQ(p.early(), 0u);
  EXPECT_EQ(p.skipped(), 0u);
}

TEST(CyclePacer, AnInputRunsTheNextCycleAtOnceAndTheScheduleHolds) {
  CyclePacer p(t0, ms(50));
  run(p, 0, 1, 5, [](int) { return false; });  // cycle 0 at 0
  EXPECT_FALSE(p.ready(at(20), false));
  EXPECT_TRUE(p.ready(at(20), true));
  EXPECT_DOUBLE_EQ(p.slot_time(), 0.05);  // the early cycle keeps its slot's time
  // An input at 20 ms: cycle 1 then, not at 50; cycle 2 still at 100.
  const auto begun = run(p, 1, 160, 5, [](int t) { return t == 20; });
  EXPECT_EQ(begun, (std::vector<int>{20, 100, 150}));
  EXPECT_EQ(p.early(), 1u);
}

TEST(CyclePacer, AFloodOfInputsGainsOnePeriodAndNoMore) {
  CyclePacer p(t0, ms(50));
  const auto begun = run(p, 0, 1000, 2, [](int) { return true; });
  // Cycle k no sooner than the due time of cycle k - 1: one pair close
  // together at the start, then one a period.
  ASSERT_GE(begun.size(), 3u);
  EXPECT_EQ(begun[0], 0);
  EXPECT_EQ(begun[1], 2);
  for (std::size_t k = 2; k < begun.size(); ++k) EXPECT_EQ(begun[k], 50 * (int(k) - 1)) << k;
  EXPECT_EQ(begun.size(), 1000u / 50 + 1);
}

TEST(CyclePacer, ALateCycleSkipsTheSlotsItMissed) {
  CyclePacer p(t0, ms(50));
  p.begin(at(0));
  p.end(at(130));  // slots 1 and 2 missed
  EXPECT_EQ(p.skipped(), 2u);
  EXPECT_EQ(p.slot(), 3u);
  EXPECT_FALSE(p.ready(at(131), false));
  EXPECT_TRUE(p.ready(at(150), false));
  // A waiting input may catch up one slot, once.
  EXPECT_TRUE(p.ready(at(131), true));
  p.begin(at(131));
  p.end(at(132));
  EXPECT_FALSE(p.ready(at(133), true));
  EXPECT_TRUE(p.ready(at(150), true));
}

}  // namespace
