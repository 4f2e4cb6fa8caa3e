// Inputs to a live panel and what it hands out.
//
// The panel cycle runs on its own thread. Every other thread (the web server,
// a UDP receiver, a scenario player) changes the panel only by pushing an
// InputBatch onto the panel's InputQueue; the panel thread takes every queued
// batch between two cycles and applies each one whole, in the order pushed.
// So one batch (one datagram, one API request) is one consistent update: no
// cycle ever sees half of it.
//
// What the panel thread did is handed out through PanelHooks, called on the
// panel thread: every applied batch (to record a session) and each cycle's key
// events (to send them on).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "panelhost/host.h"

namespace panelhost::serve {

struct VariableWrite {
  std::uint32_t token = 0;
  double value = 0;
};

struct NamedWrite {
  std::string name;
  std::int32_t value = 0;
};

// A click at panel pixel (x, y). The panel thread fills in where it went when
// it applies the click: the module of the gauge under it (as the panel names
// it, "radio_1"), the gauge pixel and whether a mouse handler ran. A click
// that names its gauge goes to that gauge's pixel (gauge_x, gauge_y) instead,
// and the panel thread fills in x and y.
struct ClickInput {
  int x = 0;
  int y = 0;
  Click kind = Click::Left;
  std::string gauge;
  int gauge_x = 0;
  int gauge_y = 0;
  bool handled = false;
};

// A key event carried out as if a gauge had sent it (a scenario's `key:`).
struct KeyInput {
  ID32 id = 0;
  std::uint32_t arg = 0;
};

enum class InputSource { Page, Api, Udp, Scenario };
const char* source_name(InputSource source);

// One consistent update: its variable writes, then named writes, then clicks,
// then key events are applied together between two cycles.
struct InputBatch {
  InputSource source = InputSource::Api;
  std::vector<VariableWrite> variables;
  std::vector<NamedWrite> named;
  std::vector<ClickInput> clicks;
  std::vector<KeyInput> keys;
  // A page's client number and its own count of inputs, acknowledged in the
  // frames it is sent (0: nothing to acknowledge).
  std::uint32_t client = 0;
  std::uint32_t seq = 0;
  bool empty() const {
    return variables.empty() && named.empty() && clicks.empty() && keys.empty();
  }
};

// A bounded multi-producer queue of batches for the panel thread. Pushing never
// blocks: a full queue refuses the batch (and counts it), so a flood of inputs
// cannot grow memory or stall the sender.
class InputQueue {
 public:
  explicit InputQueue(std::size_t capacity = 4096);
  InputQueue(const InputQueue&) = delete;
  InputQueue& operator=(const InputQueue&) = delete;

  // Any thread. False when the queue is full or closed (the batch is dropped).
  bool push(InputBatch batch);
  // The panel thread: moves every queued batch to `out` (appended, in order).
  void take(std::vector<InputBatch>& out);
  // Waits until a batch is queued, the queue is closed or `timeout` passed.
  void wait_for(std::chrono::steady_clock::duration timeout);
  // No batch is accepted after close().
  void close();
  // `f` is called after each batch queued, on the pushing thread, outside the
  // queue's lock (the panel thread is woken by it). Set before any push.
  void on_push(std::function<void()> f) { on_push_ = std::move(f); }

  std::size_t capacity() const { return capacity_; }
  std::uint64_t pushed() const;
  std::uint64_t dropped() const;

 private:
  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<InputBatch> queue_;
  std::uint64_t pushed_ = 0;
  std::uint64_t dropped_ = 0;
  bool closed_ = false;
  std::function<void()> on_push_;
};

// What a receiver is given to deliver its inputs with: pushes onto the panel's
// queue; false when the batch was dropped.
using InputSink = std::function<bool(InputBatch)>;

struct PanelHooks {
  // After a batch was applied; `time` is seconds since the panel started.
  std::function<void(double time, const InputBatch& batch)> applied;
  // After a cycle in which the gauges sent key events, with those events in
  // order (key events a batch carried out come with the batch to `applied`).
  std::function<void(double time, std::span<const KeyEvent> events)> key_events;
};

// Counts a live-data feed keeps, shown on the page and in the API state.
struct FeedCounts {
  std::uint64_t datagrams = 0;      // received
  std::uint64_t applied = 0;        // turned into a batch and queued
  std::uint64_t malformed = 0;      // not name=value pairs
  std::uint64_t unknown_names = 0;  // a name the dictionary does not know
  std::uint64_t not_numbers = 0;    // a value that is not a number
  std::uint64_t dropped = 0;        // the input queue was full
  std::string last_problem;         // one line, the latest of the above
};

// Thread-safe holder of a feed's counts: the receiver updates, the server reads.
class FeedStatus {
 public:
  void update(const std::function<void(FeedCounts&)>& change) {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    const std::uint64_t before = counts_.datagrams;
    change(counts_);
    // The age counts from the feed's start until the first datagram.
    if (!active_ || counts_.datagrams != before) last_ = now;
    active_ = true;
  }
  FeedCounts snapshot() const {
    std::lock_guard lock(mutex_);
    return counts_;
  }
  // Whether any feed reported anything (the page shows the counts then).
  bool active() const {
    std::lock_guard lock(mutex_);
    return active_;
  }
  // Seconds since the last datagram arrived (since the feed started, before
  // the first one).
  double seconds_since_datagram(std::chrono::steady_clock::time_point now) const {
    std::lock_guard lock(mutex_);
    return std::chrono::duration<double>(now - last_).count();
  }

 private:
  mutable std::mutex mutex_;
  FeedCounts counts_;
  bool active_ = false;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

}  // namespace panelhost::serve
