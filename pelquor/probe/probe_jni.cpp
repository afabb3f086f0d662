// CAAudioFileReader.intGetAudioFormat: the format of an audio file named by a
// URL, or of the first bytes of a stream, and (for the Java Sound reader) the
// audio's own length where the container declares it and its true bit rate. Nothing native
// outlives a call.
#include <jni.h>

#include <algorithm>
#include <memory>

#include "com_brindlex_pelquor_CAAudioFileReader.h"
#include "common/jni/scoped_array_elements.h"
#include "common/jni/scoped_local_ref.h"
#include "common/jni/throw.h"
#include "pelquor/errors/errors.h"
#include "pelquor/peer/platform_handles.h"
#include "pelquor/probe/audio_format_object.h"
#include "pelquor/probe/derived_values.h"
#include "platform/audiotoolbox/audio_file.h"
#include "platform/audiotoolbox/audio_file_stream.h"

namespace {

using pelquor::ScopedAudioFile;
using pelquor::ScopedAudioFileStream;
using pelquor::ScopedURL;

// The probe reads properties after the parse: parsed packets are dropped.
void CAAudioFileReader_PropertyListenerProc(void*, AudioFileStreamID, AudioFileStreamPropertyID,
                                            AudioFileStreamPropertyFlags*) {}
void CAAudioFileReader_PacketsProc(void*, UInt32, UInt32, const void*, AudioStreamPacketDescription*) {}

// The result object with the format's own fields and the derived ones given.
jobject resultObject(JNIEnv* env, jstring url, const AudioStreamBasicDescription& format, float frameRate,
                     jlong durationMillis, jint bitRate, bool variableBitRate) {
  // A packet count of 0 will do because only the byte order is taken from this result; the
  // duration and rates come from the caller, which may know them or not.
  const bool bigEndian = pelquor::deriveValues(format, 0).bigEndian;
  return create_CoreAudioAudioFormat_object(
      env, url, static_cast<int>(format.mFormatID), static_cast<float>(format.mSampleRate),
      static_cast<int>(format.mBitsPerChannel), static_cast<int>(format.mChannelsPerFrame),
      static_cast<int>(format.mBytesPerFrame), frameRate, bigEndian ? 1 : 0, durationMillis, bitRate,
      variableBitRate ? 1 : 0);
}

// Writes what the Java Sound reader needs beyond the format into `facts`:
// the packet table info (valid, priming and remainder frames; -1 valid frames
// when the container does not tell), the bit rate and whether it is constant
// (-1 when unknown); `get` reads a property from the file or the stream. A
// null array is left alone.
template <typename GetProperty>
void storeFacts(JNIEnv* env, jlongArray facts, GetProperty get) {
  // The two entry points without a facts array pass null and skip these property reads.
  if (facts == nullptr) return;
  // These defaults stay in place for each property whose read fails, so a failure here is never
  // thrown.
  jlong values[com_brindlex_pelquor_CAAudioFileReader_FACT_COUNT] = {-1, 0, 0, -1, -1};
  AudioFilePacketTableInfo info{};
  UInt32 size = sizeof info;
  // The AudioFile constants serve both sources: the stream header defines its packet table and bit
  // rate properties with the same codes, 'pnfo' and 'brat'.
  if (get(kAudioFilePropertyPacketTableInfo, &size, &info) == noErr) {
    values[com_brindlex_pelquor_CAAudioFileReader_VALID_FRAMES] = info.mNumberValidFrames;
    values[com_brindlex_pelquor_CAAudioFileReader_PRIMING_FRAMES] = info.mPrimingFrames;
    values[com_brindlex_pelquor_CAAudioFileReader_REMAINDER_FRAMES] = info.mRemainderFrames;
  }
  UInt32 value = 0;
  // The size goes in as the room available and may come back changed, so it is set again before
  // each read.
  size = sizeof value;
  if (get(kAudioFilePropertyBitRate, &size, &value) == noErr) {
    values[com_brindlex_pelquor_CAAudioFileReader_BIT_RATE] = value;
  }
  size = sizeof value;
  if (get(kAudioFilePropertyLayerConstantBitRate, &size, &value) == noErr) {
    // The property says whether the rate is constant and the slot whether it is variable, so the
    // sense is turned round: 1 becomes 0, and 0 becomes 1.
    values[com_brindlex_pelquor_CAAudioFileReader_VARIABLE_BIT_RATE] = value != 0 ? 0 : 1;
  }
  // Clipping to the array's length keeps SetLongArrayRegion from raising an index exception: an
  // array of three longs gets just the first three values.
  const jsize n = std::min<jsize>(env->GetArrayLength(facts), com_brindlex_pelquor_CAAudioFileReader_FACT_COUNT);
  env->SetLongArrayRegion(facts, 0, n, values);
}

// Opens the file, reads its format and packet count, then fills the facts and builds the result.
// Each step that fails returns null at once, so no later JNI call is made on its behalf.
jobject probeURL(JNIEnv* env, jstring urlString, jlongArray facts) {
  CFURLRef urlRef = nullptr;
  ca_create_url_ref(env, urlString, urlRef);
  if (urlRef == nullptr) {
    throwUnsupportedAudioFileExceptionIfError(env, -1, "Malformed URL. Failed to create CFURL.");
    return nullptr;
  }
  AudioFileID fileID = nullptr;
  OSStatus status;
  {
    // The inner block ends the URL's scope as soon as the open returns, so none of the return
    // paths below has to deal with it.
    ScopedURL url(urlRef);
    status = AudioFileOpenURL(url.get(), kAudioFileReadPermission, 0, &fileID);
  }
  // A missing file is singled out before the general check, as it is reported by a different
  // exception from an unsupported one.
  if (status == kAudioFileFileNotFoundError) {
    pelquor::throwFileNotFoundForURL(env, status, urlString);
    return nullptr;
  }
  throwUnsupportedAudioFileExceptionIfError(env, status, "Failed to open audio file");
  // The helper above is called on success too, so the return depends on the status itself.
  if (status != noErr) return nullptr;
  // Ownership is taken only once the open has succeeded; from here on every return closes the
  // file.
  ScopedAudioFile file(fileID);

  AudioStreamBasicDescription format{};
  UInt32 size = sizeof format;
  status = AudioFileGetProperty(file.get(), kAudioFilePropertyDataFormat, &size, &format);
  throwUnsupportedAudioFileExceptionIfError(env, status, "Failed to obtain data format");
  if (status != noErr) return nullptr;

  UInt64 packetCount = 0;
  size = sizeof packetCount;
  // For a file the packet count is required and a failure ends the probe, whereas probeBytes
  // carries on without it.
  status = AudioFileGetProperty(file.get(), kAudioFilePropertyAudioDataPacketCount, &size, &packetCount);
  throwUnsupportedAudioFileExceptionIfError(env, status, "Failed to obtain audio data packet count");
  if (status != noErr) return nullptr;

  storeFacts(env, facts, [&](AudioFilePropertyID id, UInt32* ioSize, void* out) {
    return AudioFileGetProperty(file.get(), id, ioSize, out);
  });
  const pelquor::DerivedValues v = pelquor::deriveValues(format, packetCount);
  // The bit rate passed here is the derived one, -1 unless bytes and frames per packet are both
  // fixed; the rate the file itself reports goes only into the facts.
  return resultObject(env, urlString, format, v.frameRate, v.durationMillis, v.bitRate, v.variableBitRate);
}

// Feeds the bytes to a stream parser in a single call and then asks the parser what it has learnt.
// Only the format is indispensable; the packet count and the facts may remain unknown.
jobject probeBytes(JNIEnv* env, jbyteArray bytes, jint count, jint fileTypeHint, jlongArray facts) {
  // Comes before the array is accessed and before the count is cast to UInt32 below, where -1
  // would turn into 4294967295.
  if (!pelquor::countFitsArray(env, bytes, count, "probe")) return nullptr;
  // The parser takes const data, so JNI_ABORT releases the elements without copying them back.
  // Declared before the stream, they are also released after it has closed.
  layer::jni::ScopedArrayElements<jbyteArray> elements(env, bytes, JNI_ABORT);
  if (!elements) return nullptr;  // OutOfMemoryError pending

  AudioFileStreamID streamID = nullptr;
  // Both callbacks ignore their arguments, so there is no client data to pass.
  OSStatus status = AudioFileStreamOpen(nullptr, CAAudioFileReader_PropertyListenerProc, CAAudioFileReader_PacketsProc,
                                        static_cast<AudioFileTypeID>(fileTypeHint), &streamID);
  throwUnsupportedAudioFileExceptionIfError(env, status, "Failed to open audio stream");
  if (status != noErr) return nullptr;
  ScopedAudioFileStream stream(streamID);

  status = AudioFileStreamParseBytes(stream.get(), static_cast<UInt32>(count), elements.data(), 2);
  throwUnsupportedAudioFileExceptionIfError(env, status, "Failed to parse bytes");
  if (status != noErr) return nullptr;

  AudioStreamBasicDescription format{};
  UInt32 size = sizeof format;
  status = AudioFileStreamGetProperty(stream.get(), kAudioFileStreamProperty_DataFormat, &size, &format);
  throwUnsupportedAudioFileExceptionIfError(env, status, "Failed to get data format from stream");
  if (status != noErr) return nullptr;

  // Most partial streams do not tell their packet count: duration and rate are then unknown.
  UInt64 packetCount = 0;
  size = sizeof packetCount;
  status = AudioFileStreamGetProperty(stream.get(), kAudioFileStreamProperty_AudioDataPacketCount, &size, &packetCount);
  // -1 marks both values as unknown and stands unless the count was read; that status is
  // deliberately not thrown.
  jlong durationMillis = -1;
  float frameRate = -1.0f;
  // With 0 frames per packet the derived duration would be 0 and the rate infinite or NaN, so the
  // unknown markers are kept instead. With 431 packets of 1024 frames at 44100 Hz the duration is
  // 10007 ms.
  if (status == noErr && format.mFramesPerPacket != 0) {
    const pelquor::DerivedValues v = pelquor::deriveValues(format, packetCount);
    durationMillis = v.durationMillis;
    frameRate = v.frameRate;
  }
  storeFacts(env, facts, [&](AudioFileStreamPropertyID id, UInt32* ioSize, void* out) {
    return AudioFileStreamGetProperty(stream.get(), id, ioSize, out);
  });
  // There is no URL to name, and the bit rate and variable flag are fixed at -1 and false here;
  // what the stream reports about them reaches the caller only through the facts.
  return resultObject(env, nullptr, format, frameRate, durationMillis, -1, false);
}

}  // namespace

// The suffix after the double underscore encodes the Java parameter types, as JNI requires for
// overloaded native methods. A change to the Java signature must be matched here, or the lookup
// fails when the method is called.
JNIEXPORT jobject JNICALL Java_com_brindlex_pelquor_CAAudioFileReader_intGetAudioFormat__Ljava_lang_String_2(
    JNIEnv* env, jclass, jstring urlString) {
  return probeURL(env, urlString, nullptr);
}

JNIEXPORT jobject JNICALL Java_com_brindlex_pelquor_CAAudioFileReader_intGetAudioFormat___3BII(JNIEnv* env, jclass,
                                                                                               jbyteArray bytes,
                                                                                               jint count,
                                                                                               jint fileTypeHint) {
  return probeBytes(env, bytes, count, fileTypeHint, nullptr);
}

// The added _3J is the long[] that receives the facts.
JNIEXPORT jobject JNICALL Java_com_brindlex_pelquor_CAAudioFileReader_intGetAudioFormat__Ljava_lang_String_2_3J(
    JNIEnv* env, jclass, jstring urlString, jlongArray facts) {
  return probeURL(env, urlString, facts);
}

// Same probe as the three-argument form; the array changes only what is stored, not the object
// returned.
JNIEXPORT jobject JNICALL Java_com_brindlex_pelquor_CAAudioFileReader_intGetAudioFormat___3BII_3J(
    JNIEnv* env, jclass, jbyteArray bytes, jint count, jint fileTypeHint, jlongArray facts) {
  return probeBytes(env, bytes, count, fileTypeHint, facts);
}
