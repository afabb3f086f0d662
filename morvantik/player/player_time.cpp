/*
 * Converts between platform times and Java's whole milliseconds, going through double seconds both
 * ways.
 */
#include "morvantik/player/player_time.h"

#include <cmath>

namespace layer::player {

namespace {

constexpr int32_t kMillisecondsPerSecond = 1000;

}  // namespace

jlong millisecondsFromTime(CMTime time) {
  const double milliseconds = CMTimeGetSeconds(CMTimeMultiply(time, kMillisecondsPerSecond));
  // 2^63 is exact in double; the range is [-2^63, 2^63).
  constexpr double kLimit = 9223372036854775808.0;
  // This has to precede the cast: converting NaN or an out-of-range double to an integer is
  // undefined. Infinities are caught by the comparisons.
  if (std::isnan(milliseconds) || milliseconds >= kLimit || milliseconds < -kLimit) return kNoMilliseconds;
  return static_cast<jlong>(milliseconds);  // truncates toward zero
}

CMTime timeFromMilliseconds(jlong milliseconds) {
  return CMTimeMakeWithSeconds(static_cast<double>(milliseconds) / 1000.0, kMillisecondsPerSecond);
}

}  // namespace layer::player
