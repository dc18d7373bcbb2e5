// Deadline: the instant after which a child is killed, or none. Whole
// seconds from now, as the time limits of specifications are given.
#pragma once

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>

namespace tf {

class Deadline {
 public:
  using Clock = std::chrono::steady_clock;

  /// No deadline: wait as long as it takes.
  static Deadline never() { return Deadline(); }

  /// Now plus `secs` seconds; no deadline when that instant cannot be
  /// represented by the clock.
  static Deadline after_seconds(uint64_t secs) {
    using Rep = Clock::duration::rep;
    const auto now = Clock::now().time_since_epoch().count();
    const Rep ticks_per_sec = std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)).count();
    const Rep max = std::numeric_limits<Rep>::max();
    if (secs > static_cast<uint64_t>((max - now) / ticks_per_sec)) return never();
    Deadline d;
    d.at_ = Clock::time_point(Clock::duration(now + static_cast<Rep>(secs) * ticks_per_sec));
    return d;
  }

  static Deadline at(Clock::time_point when) {
    Deadline d;
    d.at_ = when;
    return d;
  }

  bool passed(Clock::time_point now = Clock::now()) const { return at_ && now >= *at_; }

  /// Milliseconds left, rounded up so a poll never wakes just before the
  /// deadline; -1 (poll's "forever") without a deadline.
  int poll_timeout_ms(Clock::time_point now = Clock::now()) const {
    if (!at_) return -1;
    if (now >= *at_) return 0;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*at_ - now).count();
    return left > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(left);
  }

 private:
  Deadline() = default;
  std::optional<Clock::time_point> at_;
};

}  // namespace tf
