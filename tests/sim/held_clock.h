// A virtual clock that holds every thread but the test's. The test's thread
// moves it, by its own sleeps and by Advance; a sleep on any other thread (a
// worker's pause, a simulated read waiting for the mouse) lasts until the
// clock has moved past its end. So a test keeps a worker inside a wait of its
// choosing while it looks at what other threads do, and a busy machine cannot
// change what it sees. A hold that outlasts kMostHeld lets every thread go
// and is told by Expired: a thread that waited for a held one fails the test
// instead of hanging it. Installed for its lifetime.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/clock.h"

namespace sim {

class HeldClock : public platform::VirtualClock {
 public:
  static constexpr std::chrono::seconds kMostHeld{60};

  explicit HeldClock(uint32_t start = platform::GetTickCount())
      : VirtualClock(start), previous_(&platform::CurrentClock()) {
    platform::SetClock(this);
  }
  ~HeldClock() override { platform::SetClock(previous_); }
  HeldClock(const HeldClock&) = delete;
  HeldClock& operator=(const HeldClock&) = delete;

  void Sleep(uint32_t ms) override {
    if (std::this_thread::get_id() == owner_) return Advance(ms);
    std::unique_lock lock(mu_);
    const uint32_t end = Now() + ms;
    if (!free_) {
      holds_.push_back(end);
      moved_.notify_all();
      if (!moved_.wait_for(lock, kMostHeld, [&] { return free_ || Reached(end); })) {
        expired_ = true;
        free_ = true;
        moved_.notify_all();
      }
    }
    // Let go before its end: its time passes all the same.
    if (!Reached(end)) VirtualClock::Advance(end - Now());
  }

  // Moves the clock on; the holds it passes end.
  void Advance(uint32_t ms) {
    std::lock_guard lock(mu_);
    VirtualClock::Advance(ms);
    moved_.notify_all();
  }

  // The end of the `n`th sleep held (from 1), once it is held; nothing when
  // none came within `most` or the clock holds nothing any more.
  std::optional<uint32_t> Hold(size_t n, std::chrono::milliseconds most = std::chrono::seconds(20)) {
    std::unique_lock lock(mu_);
    moved_.wait_for(lock, most, [&] { return holds_.size() >= n || free_; });
    if (holds_.size() < n) return std::nullopt;
    return holds_[n - 1];
  }

  // From now on no sleep is held.
  void Release() {
    std::lock_guard lock(mu_);
    free_ = true;
    moved_.notify_all();
  }

  // A hold lasted kMostHeld: something waited for a held thread.
  bool Expired() {
    std::lock_guard lock(mu_);
    return expired_;
  }

 private:
  bool Reached(uint32_t end) { return static_cast<int32_t>(Now() - end) >= 0; }

  const std::thread::id owner_ = std::this_thread::get_id();
  platform::Clock* const previous_;
  std::mutex mu_;
  std::condition_variable moved_;
  std::vector<uint32_t> holds_;  // the ends of the sleeps held, in order
  bool free_ = false;
  bool expired_ = false;
};

}  // namespace sim
