#include "process/deadline.h"

#include <gtest/gtest.h>

#include <limits>

namespace tf {
namespace {

TEST(DeadlineTest, PollTimeoutsAndUnrepresentableDeadlines) {
  const auto now = Deadline::Clock::now();
  EXPECT_EQ(Deadline::never().poll_timeout_ms(now), -1);
  EXPECT_FALSE(Deadline::never().passed(now));
  // Far beyond what the clock can hold: no deadline at all.
  EXPECT_EQ(Deadline::after_seconds(std::numeric_limits<uint64_t>::max()).poll_timeout_ms(), -1);

  const Deadline in_a_while = Deadline::at(now + std::chrono::microseconds(1500));
  EXPECT_EQ(in_a_while.poll_timeout_ms(now), 2);  // rounded up, never early
  EXPECT_FALSE(in_a_while.passed(now));
  EXPECT_TRUE(in_a_while.passed(now + std::chrono::milliseconds(2)));
  EXPECT_EQ(in_a_while.poll_timeout_ms(now + std::chrono::seconds(1)), 0);

  EXPECT_EQ(Deadline::at(now + std::chrono::hours(24 * 365 * 100)).poll_timeout_ms(now),
            std::numeric_limits<int>::max());
}

}  // namespace
}  // namespace tf
