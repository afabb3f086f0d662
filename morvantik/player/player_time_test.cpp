/*
 * Checks both directions of the millisecond conversion, with a table of times for one and single
 * values for the other.
 */
#include "morvantik/player/player_time.h"

#include <gtest/gtest.h>

#include <cmath>

namespace layer::player {
namespace {

TEST(PlayerTime, MillisecondsFromTime) {
  struct Case {
    CMTime time;
    jlong expected;
  };
  // INT64_MAX / 100 seconds fits in 64 bits but is about 9.2e19 ms, above 2^63. 2^40 seconds is
  // about 1.1e15 ms, still exact in a double.
  const Case cases[] = {
      {CMTimeMake(19999, 10000), 1999},    // 1.9999 s truncates
      {CMTimeMake(-19999, 10000), -1999},  // toward zero
      {CMTimeMake(1500, 1000), 1500},
      {CMTimeMake(2500000000, 1000000000), 2500},  // nanoseconds
      {kCMTimeZero, 0},
      {kCMTimeInvalid, kNoMilliseconds},
      {kCMTimeIndefinite, kNoMilliseconds},
      {kCMTimePositiveInfinity, kNoMilliseconds},
      {kCMTimeNegativeInfinity, kNoMilliseconds},
      {CMTimeMake(INT64_MAX / 100, 1), kNoMilliseconds},  // beyond 2^63 ms once multiplied
      {CMTimeMake(INT64_C(1) << 40, 1), (INT64_C(1) << 40) * 1000},
  };
  for (const Case& c : cases) {
    // Names the failing row, since all rows share one expectation.
    SCOPED_TRACE(testing::Message() << c.time.value << "/" << c.time.timescale << " flags " << c.time.flags);
    EXPECT_EQ(millisecondsFromTime(c.time), c.expected);
  }
}

TEST(PlayerTime, MillisecondsBecomeThousandths) {
  // 1500 / 1000.0 is 1.5 s, which at timescale 1000 is stored as 1500.
  const CMTime time = timeFromMilliseconds(1500);
  EXPECT_EQ(time.value, 1500);
  EXPECT_EQ(time.timescale, 1000);
  EXPECT_TRUE(CMTIME_IS_NUMERIC(time));
  EXPECT_EQ(timeFromMilliseconds(-250).value, -250);
}

}  // namespace
}  // namespace layer::player
