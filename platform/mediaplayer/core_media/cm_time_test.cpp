/*
 * Checks the time arithmetic against hand-worked values: conversion from seconds with rounding and
 * timescale halving, the flag predicates, multiplication, and conversion back to seconds. The
 * tests share only a constant and build their inputs from literals or the header's constants, so
 * they can run in any order.
 */
#include "platform/mediaplayer/core_media/cm_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

TEST(CMTime, MakeWithSecondsUsesThePreferredTimescale) {
  struct Case {
    double seconds;
    int32_t timescale;
    CMTimeValue value;
    CMTimeScale expectedScale;
    bool rounded;
  };
  const Case cases[] = {
      {1.5, 1000, 1500, 1000, false},
      {0.0, 1000, 0, 1000, false},
      {-2.25, 1000, -2250, 1000, false},
      {1.9999, 1000, 2000, 1000, true},
      {0.0004, 1000, 0, 1000, true},
      {1e16, 1000, 5000000000000000000, 500, true},  // 1e19 units do not fit: the timescale is halved
  };
  for (const Case& c : cases) {
    // Names the failing row by its seconds, since one set of checks serves the whole table.
    SCOPED_TRACE(c.seconds);
    const CMTime t = CMTimeMakeWithSeconds(c.seconds, c.timescale);
    // Holds for the rounded rows too, because the numeric test ignores the rounded flag. 1.9999 s
    // gives 1999.9 units, stored as 2000; 0.0004 s gives 0.4, stored as 0.
    EXPECT_TRUE(CMTIME_IS_NUMERIC(t));
    EXPECT_EQ(t.value, c.value);
    EXPECT_EQ(t.timescale, c.expectedScale);
    EXPECT_EQ(t.epoch, 0);
    EXPECT_EQ((t.flags & kCMTimeFlags_HasBeenRounded) != 0, c.rounded);
  }
}

TEST(CMTime, MakeWithSecondsOfNonFiniteValues) {
  EXPECT_TRUE(CMTIME_IS_INVALID(CMTimeMakeWithSeconds(std::nan(""), 1000)));
  EXPECT_TRUE(CMTIME_IS_POSITIVE_INFINITY(CMTimeMakeWithSeconds(INFINITY, 1000)));
  EXPECT_TRUE(CMTIME_IS_NEGATIVE_INFINITY(CMTimeMakeWithSeconds(-INFINITY, 1000)));
  EXPECT_TRUE(CMTIME_IS_INVALID(CMTimeMakeWithSeconds(1.0, 0)));
}

TEST(CMTime, FlagsClassifyTheConstants) {
  EXPECT_TRUE(CMTIME_IS_NUMERIC(kCMTimeZero));
  EXPECT_FALSE(CMTIME_IS_VALID(kCMTimeInvalid));
  EXPECT_TRUE(CMTIME_IS_INDEFINITE(kCMTimeIndefinite));
  EXPECT_FALSE(CMTIME_IS_NUMERIC(kCMTimeIndefinite));
  EXPECT_FALSE(CMTIME_IS_NUMERIC(kCMTimePositiveInfinity));
  // Implied-value flags mean nothing without the valid flag.
  EXPECT_FALSE(CMTIME_IS_INDEFINITE(CMTime{0, 0, kCMTimeFlags_Indefinite, 0}));
}

TEST(CMTime, MultiplyKeepsTimescaleAndEpoch) {
  // 19999 / 10000 is 1.9999 s; only the value grows, to 19999000 / 10000, or 1999.9 ms, with
  // nothing rounded. Epoch 7 differs from the 0 that a newly made time gets, so losing it would
  // show.
  const CMTime t = CMTimeMultiply(CMTime{19999, 10000, kCMTimeFlags_Valid, 7}, 1000);
  EXPECT_EQ(t.value, 19999000);
  EXPECT_EQ(t.timescale, 10000);
  EXPECT_EQ(t.epoch, 7);
  EXPECT_EQ(t.flags, kCMTimeFlags_Valid);
}

TEST(CMTime, MultiplyLeavesNonNumericTimesAndSaturatesOnOverflow) {
  for (const CMTime& t : {kCMTimeInvalid, kCMTimeIndefinite, kCMTimePositiveInfinity, kCMTimeNegativeInfinity}) {
    const CMTime product = CMTimeMultiply(t, 1000);
    EXPECT_EQ(product.flags, t.flags);
    EXPECT_EQ(product.value, t.value);
  }
  // kMax / 10 fits by itself, but 1000 times it is about 100 times kMax, so the overflow arises in
  // the multiplication.
  EXPECT_TRUE(CMTIME_IS_POSITIVE_INFINITY(CMTimeMultiply(CMTimeMake(kMax / 10, 1), 1000)));
  EXPECT_TRUE(CMTIME_IS_NEGATIVE_INFINITY(CMTimeMultiply(CMTimeMake(kMax / 10, 1), -1000)));
}

TEST(CMTime, GetSeconds) {
  EXPECT_DOUBLE_EQ(CMTimeGetSeconds(CMTimeMake(1500, 1000)), 1.5);
  EXPECT_DOUBLE_EQ(CMTimeGetSeconds(CMTimeMake(-3, 4)), -0.75);
  // NaN does not equal itself, hence isnan here, while the infinities below can be compared
  // directly.
  EXPECT_TRUE(std::isnan(CMTimeGetSeconds(kCMTimeInvalid)));
  EXPECT_TRUE(std::isnan(CMTimeGetSeconds(kCMTimeIndefinite)));
  EXPECT_EQ(CMTimeGetSeconds(kCMTimePositiveInfinity), INFINITY);
  EXPECT_EQ(CMTimeGetSeconds(kCMTimeNegativeInfinity), -INFINITY);
  // A valid flag on a zero timescale is not a number of seconds.
  EXPECT_TRUE(std::isnan(CMTimeGetSeconds(CMTime{5, 0, kCMTimeFlags_Valid, 0})));
}

}  // namespace
