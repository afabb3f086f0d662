// CMTime: a rational time (value / timescale seconds) with flags that mark it
// valid, rounded, infinite or indefinite, and an epoch that tells apart loops
// of the same timeline.
//
//   CMTime target = CMTimeMakeWithSeconds(1.5, 1000);     // 1500 / 1000
//   double s = CMTimeGetSeconds(CMTimeMultiply(t, 1000));  // t in ms, or NaN
//
// A time is numeric when it is valid and neither infinite nor indefinite; the
// arithmetic here leaves a time that is not numeric as it is.
#pragma once

#include <cstdint>

typedef int64_t CMTimeValue;
typedef int32_t CMTimeScale;
typedef int64_t CMTimeEpoch;
typedef uint32_t CMTimeFlags;

enum : CMTimeFlags {
  kCMTimeFlags_Valid = 1u << 0,
  kCMTimeFlags_HasBeenRounded = 1u << 1,
  kCMTimeFlags_PositiveInfinity = 1u << 2,
  kCMTimeFlags_NegativeInfinity = 1u << 3,
  kCMTimeFlags_Indefinite = 1u << 4,
  kCMTimeFlags_ImpliedValueFlagsMask =
      kCMTimeFlags_PositiveInfinity | kCMTimeFlags_NegativeInfinity | kCMTimeFlags_Indefinite,
};

// The largest timescale a time may have.
inline constexpr CMTimeScale kCMTimeMaxTimescale = 0x7fffffff;

struct CMTime {
  CMTimeValue value;
  CMTimeScale timescale;  // units per second
  CMTimeFlags flags;
  CMTimeEpoch epoch;
};

inline constexpr CMTime kCMTimeInvalid = {0, 0, 0, 0};
inline constexpr CMTime kCMTimeZero = {0, 1, kCMTimeFlags_Valid, 0};
inline constexpr CMTime kCMTimeIndefinite = {0, 0, kCMTimeFlags_Valid | kCMTimeFlags_Indefinite, 0};
inline constexpr CMTime kCMTimePositiveInfinity = {0, 0, kCMTimeFlags_Valid | kCMTimeFlags_PositiveInfinity, 0};
inline constexpr CMTime kCMTimeNegativeInfinity = {0, 0, kCMTimeFlags_Valid | kCMTimeFlags_NegativeInfinity, 0};

constexpr bool CMTIME_IS_VALID(CMTime time) { return (time.flags & kCMTimeFlags_Valid) != 0; }
constexpr bool CMTIME_IS_INVALID(CMTime time) { return !CMTIME_IS_VALID(time); }
constexpr bool CMTIME_IS_POSITIVE_INFINITY(CMTime time) {
  return CMTIME_IS_VALID(time) && (time.flags & kCMTimeFlags_PositiveInfinity) != 0;
}
constexpr bool CMTIME_IS_NEGATIVE_INFINITY(CMTime time) {
  return CMTIME_IS_VALID(time) && (time.flags & kCMTimeFlags_NegativeInfinity) != 0;
}
constexpr bool CMTIME_IS_INDEFINITE(CMTime time) {
  return CMTIME_IS_VALID(time) && (time.flags & kCMTimeFlags_Indefinite) != 0;
}
constexpr bool CMTIME_IS_NUMERIC(CMTime time) {
  return (time.flags & (kCMTimeFlags_Valid | kCMTimeFlags_ImpliedValueFlagsMask)) == kCMTimeFlags_Valid;
}

// A valid time of value / timescale seconds in epoch 0.
CMTime CMTimeMake(CMTimeValue value, CMTimeScale timescale);

// The time nearest to `seconds` with the preferred timescale (marked rounded
// when it is not exact). When the value would not fit in 64 bits the timescale
// is halved until it does. NaN gives an invalid time, an infinity the infinite
// time of its sign; a timescale that is not positive gives an invalid time.
CMTime CMTimeMakeWithSeconds(double seconds, int32_t preferredTimescale);

// The value multiplied, the timescale and epoch kept. A time that is not
// numeric is returned unchanged; a product that overflows gives the infinite
// time of its sign.
CMTime CMTimeMultiply(CMTime time, int32_t multiplier);

// value / timescale in double for a numeric time; NaN for an invalid or
// indefinite time; plus or minus infinity for an infinite one.
double CMTimeGetSeconds(CMTime time);
