/*
 * Makes, scales and reads rational times, reporting bad input and overflow in the result itself:
 * an invalid or infinite time, or NaN or infinity in seconds.
 */
#include "platform/mediaplayer/core_media/cm_time.h"

#include <cmath>
#include <limits>

CMTime CMTimeMake(CMTimeValue value, CMTimeScale timescale) {
  if (timescale <= 0) return kCMTimeInvalid;
  return CMTime{value, timescale, kCMTimeFlags_Valid, 0};
}

CMTime CMTimeMakeWithSeconds(double seconds, int32_t preferredTimescale) {
  if (std::isnan(seconds) || preferredTimescale <= 0) return kCMTimeInvalid;
  if (std::isinf(seconds)) return seconds > 0 ? kCMTimePositiveInfinity : kCMTimeNegativeInfinity;

  // 2^63 is exact in double; a product below it in magnitude fits in 64 bits.
  constexpr double kValueLimit = 9223372036854775808.0;
  CMTimeScale timescale = preferredTimescale;
  double units = std::nearbyint(seconds * timescale);
  // For 1e16 s at 1000, the 1e19 units exceed the limit of about 9.22e18; at 500, 5e18 fit. Units
  // are recomputed from the seconds each time, so rounding does not build up.
  while (std::fabs(units) >= kValueLimit && timescale > 1) {
    timescale /= 2;
    units = std::nearbyint(seconds * timescale);
  }
  if (std::fabs(units) >= kValueLimit) return seconds > 0 ? kCMTimePositiveInfinity : kCMTimeNegativeInfinity;

  CMTime time{static_cast<CMTimeValue>(units), timescale, kCMTimeFlags_Valid, 0};
  // A halved timescale counts as rounding even when the units are exact, as with 5e18 at 500.
  if (units != seconds * timescale || timescale != preferredTimescale) time.flags |= kCMTimeFlags_HasBeenRounded;
  return time;
}

CMTime CMTimeMultiply(CMTime time, int32_t multiplier) {
  if (!CMTIME_IS_NUMERIC(time)) return time;
  CMTimeValue product = 0;
  if (__builtin_mul_overflow(time.value, static_cast<CMTimeValue>(multiplier), &product)) {
    // A product that overflows is never zero, so the signs of the operands alone give its sign.
    const bool negative = (time.value < 0) != (multiplier < 0);
    return negative ? kCMTimeNegativeInfinity : kCMTimePositiveInfinity;
  }
  time.value = product;
  return time;
}

double CMTimeGetSeconds(CMTime time) {
  // Infinite times are not numeric, so they must be caught before the NaN check below.
  if (CMTIME_IS_POSITIVE_INFINITY(time)) return std::numeric_limits<double>::infinity();
  if (CMTIME_IS_NEGATIVE_INFINITY(time)) return -std::numeric_limits<double>::infinity();
  if (!CMTIME_IS_NUMERIC(time) || time.timescale <= 0) return std::numeric_limits<double>::quiet_NaN();
  return static_cast<double>(time.value) / static_cast<double>(time.timescale);
}
