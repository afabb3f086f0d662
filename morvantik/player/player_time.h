// Player times as Java sees them: whole milliseconds, or the smallest 64-bit
// value when a time has no numeric value.
#pragma once

#include <jni.h>

#include "platform/mediaplayer/core_media/cm_time.h"

namespace layer::player {

inline constexpr jlong kNoMilliseconds = INT64_MIN;

// The time times 1000 in seconds, truncated toward zero; kNoMilliseconds for
// NaN, an infinity or a value outside the 64-bit range.
jlong millisecondsFromTime(CMTime time);

// The time of `milliseconds` thousandths of a second.
CMTime timeFromMilliseconds(jlong milliseconds);

}  // namespace layer::player
