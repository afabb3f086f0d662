/*
 * Finds the result class and its constructor, then builds one object from the values as given,
 * turning each byte flag into true for any nonzero value. The first step that fails ends it with
 * null.
 */
#include "pelquor/probe/audio_format_object.h"

#include "common/jni/scoped_local_ref.h"

jobject create_CoreAudioAudioFormat_object(JNIEnv* env, jstring url, int formatID, float sampleRate,
                                           int sampleSizeInBits, int channels, int frameSize, float frameRate,
                                           uint8_t bigEndian, int64_t durationMillis, int bitRate,
                                           uint8_t variableBitRate) {
  layer::jni::ScopedLocalRef<jclass> cls(env, env->FindClass("com/brindlex/pelquor/CAAudioFileFormat"));
  if (!cls) return nullptr;
  // The VM reads the arguments by this signature, so the order and width of the casts below must
  // follow it: J, for instance, takes the 64-bit duration between Z and I.
  jmethodID constructor = env->GetMethodID(cls.get(), "<init>", "(Ljava/lang/String;IFIIIFZJIZ)V");
  if (constructor == nullptr) return nullptr;
  // Floats travel through the variadic call as doubles, flags as jboolean.
  return env->NewObject(cls.get(), constructor, url, static_cast<jint>(formatID), static_cast<jdouble>(sampleRate),
                        static_cast<jint>(sampleSizeInBits), static_cast<jint>(channels), static_cast<jint>(frameSize),
                        static_cast<jdouble>(frameRate), static_cast<jboolean>(bigEndian != 0),
                        static_cast<jlong>(durationMillis), static_cast<jint>(bitRate),
                        static_cast<jboolean>(variableBitRate != 0));
}
