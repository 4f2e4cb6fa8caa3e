/*
 * Places cycles on a fixed grid of slots counted from start_, so a late cycle never shifts the
 * grid.
 */
#include "panelhost/serve/pacer.h"

namespace panelhost::serve {

CyclePacer::CyclePacer(Time start, Clock::duration period) : start_(start), period_(period) {}

CyclePacer::Time CyclePacer::due() const {
  return start_ + period_ * static_cast<std::int64_t>(slot_);
}

CyclePacer::Time CyclePacer::earliest() const {
  return slot_ == 0 ? start_ : start_ + period_ * static_cast<std::int64_t>(slot_ - 1);
}

void CyclePacer::begin(Time now) {
  if (now < due()) ++early_;
}

void CyclePacer::end(Time ended) {
  ++slot_;
  if (ended > due()) {
    // With a 100 ms period, slot 1 due at 100 and an end at 250, missed is 1 + 1 = 2 and slot 3 at
    // 300 comes next.
    const auto missed = static_cast<std::uint64_t>((ended - due()) / period_) + 1;
    skipped_ += missed;
    slot_ += missed;
  }
}

double CyclePacer::slot_time() const {
  return std::chrono::duration<double>(due() - start_).count();
}

}  // namespace panelhost::serve
