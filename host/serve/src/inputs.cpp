/*
 * A bounded queue that carries input batches between threads under one mutex. A push that finds it
 * full or closed drops the new batch and counts it; take empties it in arrival order, even after
 * close.
 */
#include "panelhost/serve/inputs.h"

namespace panelhost::serve {

const char* source_name(InputSource source) {
  switch (source) {
    case InputSource::Page:
      return "page";
    case InputSource::Api:
      return "api";
    case InputSource::Udp:
      return "udp";
    case InputSource::Scenario:
      return "scenario";
  }
  return "?";
}

// A capacity of 0 becomes 1, or every push would be refused.
InputQueue::InputQueue(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

bool InputQueue::push(InputBatch batch) {
  {
    std::lock_guard lock(mutex_);
    if (closed_ || queue_.size() >= capacity_) {
      ++dropped_;
      return false;
    }
    queue_.push_back(std::move(batch));
    ++pushed_;
  }
  // The lock is released first, so the callback may use this queue without deadlocking.
  ready_.notify_one();
  if (on_push_) on_push_();
  return true;
}

void InputQueue::take(std::vector<InputBatch>& out) {
  std::lock_guard lock(mutex_);
  while (!queue_.empty()) {
    out.push_back(std::move(queue_.front()));
    queue_.pop_front();
  }
}

void InputQueue::wait_for(std::chrono::steady_clock::duration timeout) {
  std::unique_lock lock(mutex_);
  // The predicate is tested before sleeping, so an earlier push or close returns at once.
  ready_.wait_for(lock, timeout, [this] { return closed_ || !queue_.empty(); });
}

void InputQueue::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  ready_.notify_all();
}

std::uint64_t InputQueue::pushed() const {
  std::lock_guard lock(mutex_);
  return pushed_;
}

std::uint64_t InputQueue::dropped() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

}  // namespace panelhost::serve
