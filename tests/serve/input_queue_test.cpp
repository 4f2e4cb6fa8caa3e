/*
 * Exercises the queue that carries input batches from producer threads to one consumer. Producers
 * push, and the consumer waits, then takes what is there. The tests cover order per producer, the
 * capacity limit, closing, and the pushed and dropped counts.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "panelhost/serve/inputs.h"

namespace {

using panelhost::serve::InputBatch;
using panelhost::serve::InputQueue;
using panelhost::serve::InputSource;

// The token holds the producer and the value its sequence number, so the consumer can check each
// producer's order separately.
InputBatch batch(std::uint32_t producer, double seq) {
  InputBatch b;
  b.source = InputSource::Udp;
  b.variables.push_back({producer, seq});
  return b;
}

TEST(InputQueue, KeepsEachProducersOrderAndLosesNothingBelowCapacity) {
  constexpr int kProducers = 4;
  constexpr int kEach = 500;
  // Room for all 2000 batches, so no push can fail however late the consumer runs.
  InputQueue queue(kProducers * kEach);
  std::vector<std::thread> threads;
  for (int p = 0; p < kProducers; ++p) {
    threads.emplace_back([&queue, p] {
      for (int i = 0; i < kEach; ++i) ASSERT_TRUE(queue.push(batch(p, i)));
    });
  }
  std::vector<InputBatch> got;
  std::vector<double> next(kProducers, 0);
  while (got.size() < kProducers * kEach) {
    // The wait may time out with nothing queued; the loop then simply goes round again.
    queue.wait_for(std::chrono::milliseconds(50));
    std::vector<InputBatch> some;
    queue.take(some);
    for (auto& b : some) {
      ASSERT_EQ(b.variables.size(), 1u);
      const auto p = b.variables[0].token;
      EXPECT_EQ(b.variables[0].value, next[p]);
      next[p] = b.variables[0].value + 1;
      got.push_back(std::move(b));
    }
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(queue.pushed(), static_cast<std::uint64_t>(kProducers * kEach));
  EXPECT_EQ(queue.dropped(), 0u);
}

TEST(InputQueue, RefusesWhenFullOrClosedAndCountsIt) {
  InputQueue queue(2);
  EXPECT_TRUE(queue.push(batch(0, 0)));
  EXPECT_TRUE(queue.push(batch(0, 1)));
  EXPECT_FALSE(queue.push(batch(0, 2)));
  std::vector<InputBatch> out;
  queue.take(out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].variables[0].value, 1);
  EXPECT_TRUE(queue.push(batch(0, 3)));
  queue.close();
  EXPECT_FALSE(queue.push(batch(0, 4)));
  // One was refused when full, one after closing.
  EXPECT_EQ(queue.dropped(), 2u);
  // A closed queue still hands out what it holds, and waiting returns at once.
  queue.wait_for(std::chrono::hours(1));
  out.clear();
  queue.take(out);
  ASSERT_EQ(out.size(), 1u);
}

}  // namespace
