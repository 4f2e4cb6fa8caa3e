// When the live panel runs its next cycle.
//
// Cycles keep a steady schedule: cycle k is due at start + k periods. When an
// input waits (a click, a variable write), the next cycle may run at once
// rather than at its due time, so the input shows without waiting out the
// period, but never more than one period ahead of the schedule: cycle k runs
// no sooner than the due time of cycle k - 1. So however many inputs come, the
// panel runs at most one cycle more than the schedule in any stretch of time,
// never a flood of cycles back to back, and its rate stays the set rate. The
// cycle's time is the time of its slot, early or not, so the gauges and the
// scenario see the same time base either way.
//
// A cycle that ends after the next one was due skips the slots it missed
// rather than running them late, back to back.
//
// Plain arithmetic on time points given by the caller, so it runs on a fake
// clock in tests.
#pragma once

#include <chrono>
#include <cstdint>

namespace panelhost::serve {

class CyclePacer {
 public:
  using Clock = std::chrono::steady_clock;
  using Time = Clock::time_point;

  CyclePacer(Time start, Clock::duration period);

  // When the next cycle is due with no input waiting.
  Time due() const;
  // The soonest the next cycle may run for a waiting input.
  Time earliest() const;
  // Whether the next cycle may begin at `now`.
  bool ready(Time now, bool input_waiting) const {
    return now >= due() || (input_waiting && now >= earliest());
  }
  // The next cycle begins at `now`: whether it runs ahead of its due time.
  void begin(Time now);
  // The cycle that began ended at `ended`: the next slot, past the missed ones.
  void end(Time ended);

  // The next cycle's slot, counted from 0 at `start`.
  std::uint64_t slot() const { return slot_; }
  // The next cycle's time in seconds since `start` (its slot's time).
  double slot_time() const;
  std::uint64_t early() const { return early_; }      // cycles run ahead of their slot
  std::uint64_t skipped() const { return skipped_; }  // slots missed by late cycles

 private:
  Time start_;
  Clock::duration period_;
  std::uint64_t slot_ = 0;
  std::uint64_t early_ = 0;
  std::uint64_t skipped_ = 0;
};

}  // namespace panelhost::serve
