// The probe's result, a new com.brindlex.pelquor.CAAudioFileFormat made with
// its eleven-argument constructor.
#pragma once

#include <jni.h>

#include <cstdint>

// Returns the new object, or null with an exception pending (class or
// constructor not found, or the constructor threw).
jobject create_CoreAudioAudioFormat_object(JNIEnv* env, jstring url, int formatID, float sampleRate,
                                           int sampleSizeInBits, int channels, int frameSize, float frameRate,
                                           uint8_t bigEndian, int64_t durationMillis, int bitRate,
                                           uint8_t variableBitRate);
