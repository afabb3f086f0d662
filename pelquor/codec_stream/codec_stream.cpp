// CACodecInputStream's native half: PCM decoded from another stream of the
// bridge through an audio converter. The converter pulls the source's packets
// through CACodecInputStream_ComplexInputDataProc, which hands over the
// source's whole batch in place and refills the source through its Java
// "fillNativeBuffer" when the batch is used up; the converter writes PCM
// straight into this stream's direct buffer.
#include <jni.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "com_brindlex_pelquor_CACodecInputStream.h"
#include "common/jni/scoped_local_ref.h"
#include "pelquor/errors/errors.h"
#include "pelquor/peer/handle.h"
#include "pelquor/peer/java_ids.h"
#include "pelquor/peer/native_buffer.h"
#include "pelquor/peer/native_peer.h"
#include "platform/audiotoolbox/audio_converter.h"
#include "platform/audiotoolbox/audio_file_stream.h"

using layer::jni::ScopedLocalRef;
namespace ids = pelquor::codec_stream_ids;

// The inherited fields describe the PCM this stream produces, the added ones where its input comes
// from. The global reference keeps the Java source object from being collected, while `source`
// points into a record which that stream owns, so the source must stay open as long as this stream
// decodes from it.
struct CACodecPeer : CANativePeer {
  AudioConverterRef converter = nullptr;
  jobject sourceStream = nullptr;  // global reference
  CANativePeer* source = nullptr;  // the source's record, never freed here
};

namespace {

constexpr pelquor::NativeBufferMessages kBufferMessages = {"Failed to get native buffer for this codec",
                                                           "Failed to obtain native buffer address for this codec"};

// A source that ends without a format is given up on after a refill that adds
// no bytes, or after this many refills, rather than waited on for ever.
constexpr int kMaxFormatRefills = 256;

// Releases what open made when open fails part way.
struct OpeningPeerDeleter {
  // The deleter runs before open returns, on the thread this env belongs to. DeleteGlobalRef is
  // one of the JNI calls allowed while an exception is pending, which is the state several
  // failures leave.
  JNIEnv* env;
  void operator()(CACodecPeer* peer) const {
    if (peer->sourceStream != nullptr) env->DeleteGlobalRef(peer->sourceStream);
    if (peer->converter != nullptr) AudioConverterDispose(peer->converter);
    delete peer;
  }
};

bool pending(JNIEnv* env) { return env->ExceptionCheck() == JNI_TRUE; }

// Reads the target AudioFormat into `format`, calling its methods in the
// documented order. False with an exception pending.
bool readTargetFormat(JNIEnv* env, jobject target, AudioStreamBasicDescription& format) {
  ScopedLocalRef<jclass> formatClass(env, env->FindClass("javax/sound/sampled/AudioFormat"));
  if (!formatClass) return false;
  ScopedLocalRef<jclass> encodingClass(env, env->FindClass("com/brindlex/pelquor/CAAudioFormat$CAEncoding"));
  if (!encodingClass) return false;
  // Each lookup runs only if the one before succeeded, because GetMethodID must not be called with
  // an exception pending. A failure passes down the chain as null, so testing the last ID covers
  // them all.
  jmethodID getSampleRate = env->GetMethodID(formatClass.get(), "getSampleRate", "()F");
  jmethodID getChannels = getSampleRate ? env->GetMethodID(formatClass.get(), "getChannels", "()I") : nullptr;
  jmethodID getFrameSize = getChannels ? env->GetMethodID(formatClass.get(), "getFrameSize", "()I") : nullptr;
  jmethodID getSampleSizeInBits =
      getFrameSize ? env->GetMethodID(formatClass.get(), "getSampleSizeInBits", "()I") : nullptr;
  jmethodID getEncoding = getSampleSizeInBits ? env->GetMethodID(formatClass.get(), "getEncoding",
                                                                 "()Ljavax/sound/sampled/AudioFormat$Encoding;")
                                              : nullptr;
  jmethodID isBigEndian = getEncoding ? env->GetMethodID(formatClass.get(), "isBigEndian", "()Z") : nullptr;
  jmethodID getDataFormat = isBigEndian ? env->GetMethodID(encodingClass.get(), "getDataFormat", "()I") : nullptr;
  if (getDataFormat == nullptr) return false;
  // Null needs its own test: IsInstanceOf answers true for a null object.
  if (target == nullptr || !env->IsInstanceOf(target, formatClass.get())) {
    throwIllegalArgumentExceptionIfError(env, 1, "target must be an AudioFormat");
    return false;
  }

  // AudioFormat can be subclassed, so a getter may run foreign code and throw. Each call is
  // therefore followed by a check before the next JNI call is made.
  ScopedLocalRef<jobject> encoding(env, env->CallObjectMethod(target, getEncoding));
  if (pending(env)) return false;
  const jfloat sampleRate = env->CallFloatMethod(target, getSampleRate);
  if (pending(env)) return false;
  const jint channels = env->CallIntMethod(target, getChannels);
  if (pending(env)) return false;
  const jint bits = env->CallIntMethod(target, getSampleSizeInBits);
  if (pending(env)) return false;
  const jint frameSize = env->CallIntMethod(target, getFrameSize);
  if (pending(env)) return false;
  // Only a CAEncoding knows its data format; calling it on another class
  // would be undefined.
  if (!encoding || !env->IsInstanceOf(encoding.get(), encodingClass.get())) {
    throwIllegalArgumentExceptionIfError(env, 1, "the target's encoding must be a CAAudioFormat.CAEncoding");
    return false;
  }
  const jint dataFormat = env->CallIntMethod(encoding.get(), getDataFormat);
  if (pending(env)) return false;

  format = {};
  format.mSampleRate = static_cast<Float64>(sampleRate);
  format.mFormatID = static_cast<UInt32>(dataFormat);
  // The sign, packing and byte order flags are set for linear PCM alone; another format keeps its
  // flags at 0.
  if (format.mFormatID == kAudioFormatLinearPCM) {
    format.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
    const jboolean bigEndian = env->CallBooleanMethod(target, isBigEndian);
    if (pending(env)) return false;
    if (bigEndian) format.mFormatFlags |= kAudioFormatFlagIsBigEndian;
  }
  format.mBytesPerPacket = static_cast<UInt32>(frameSize);
  // One frame per packet makes packet and frame counts the same number, which fillNativeBuffer
  // relies on when it turns the converter's packet count into bytes. A 16-bit stereo target has 4
  // bytes in both size fields.
  format.mFramesPerPacket = 1;
  format.mBytesPerFrame = static_cast<UInt32>(frameSize);
  format.mChannelsPerFrame = static_cast<UInt32>(channels);
  format.mBitsPerChannel = static_cast<UInt32>(bits);
  format.mReserved = 0;
  // A negative rate (AudioSystem.NOT_SPECIFIED) becomes 0: the source's own rate.
  if (format.mSampleRate < 0) format.mSampleRate = 0;
  return true;
}

// Calls the source's Java refill until its record knows its format. False with
// an exception pending.
bool waitForSourceFormat(JNIEnv* env, jobject sourceObject, CANativePeer& source) {
  // A format ID of 0 stands for a format not yet known. `source` refers to the live record, so the
  // loop sees what the Java refill changes in it; a source that already knows its format is not
  // refilled here at all.
  for (int refill = 0; source.format.mFormatID == 0; ++refill) {
    env->CallVoidMethod(sourceObject, ids::fillNativeBufferMID);
    if (pending(env)) return false;
    if (source.format.mFormatID != 0) break;
    ScopedLocalRef<jobject> sourceBuffer(env, env->GetObjectField(sourceObject, ids::nativeBufferFID));
    // A missing buffer counts as no bytes. Counting from 0, the last refill allowed is number 255,
    // the 256th call.
    const bool gotBytes = sourceBuffer && env->CallBooleanMethod(sourceBuffer.get(), ids::hasRemainingMID);
    if (pending(env)) return false;
    if (!gotBytes || refill + 1 >= kMaxFormatRefills) {
      throwUnsupportedAudioFileExceptionIfError(env, kAudioFileStreamError_DataUnavailable,
                                                "Failed to create native codec");
      return false;
    }
  }
  return true;
}

}  // namespace

// Runs inside AudioConverterFillComplexBuffer, on the thread whose env fillNativeBuffer has just
// stored. The number of packets asked for is ignored and the whole batch is offered. Returning 0
// with no packets tells the converter that the input has ended; returning 1 stops the conversion
// and leaves the Java exception for fillNativeBuffer's caller.
extern "C" OSStatus CACodecInputStream_ComplexInputDataProc(AudioConverterRef, UInt32* ioNumberDataPackets,
                                                            AudioBufferList* ioData,
                                                            AudioStreamPacketDescription** outDataPacketDescription,
                                                            void* inUserData) {
  auto* peer = static_cast<CACodecPeer*>(inUserData);
  JNIEnv* env = peer->env;
  *ioNumberDataPackets = 0;
  // The count is already zero at this point, so every early return below reports no packets.
  ScopedLocalRef<jobject> sourceBuffer(env, env->GetObjectField(peer->sourceStream, ids::nativeBufferFID));
  if (!sourceBuffer) {
    throwIOExceptionIfError(env, 1, "Failed to get native buffer of the source stream");
    return 1;
  }
  // Bytes may already be waiting before the first pull, since open can refill the source while
  // looking for its format. They are used first, as another refill would replace them.
  const bool hadRemaining = env->CallBooleanMethod(sourceBuffer.get(), ids::hasRemainingMID);
  if (pending(env)) return 1;
  if (!hadRemaining) {
    env->CallVoidMethod(peer->sourceStream, ids::fillNativeBufferMID);
    if (pending(env)) return 1;
    // The refill may have replaced the buffer object; read the field again.
    sourceBuffer.reset(env->GetObjectField(peer->sourceStream, ids::nativeBufferFID));
    if (!sourceBuffer) {
      throwIOExceptionIfError(env, 1, "Failed to get native buffer of the source stream");
      return 1;
    }
    const bool refilled = env->CallBooleanMethod(sourceBuffer.get(), ids::hasRemainingMID);
    if (pending(env)) return 1;
    if (!refilled) return 0;  // the source has ended
  }
  // The record is read only now because a refill may have changed its size, address and packet
  // range.
  const CANativePeer& source = *peer->source;
  // Moving the position to the end of the batch marks it as used, so the next call finds nothing
  // remaining and refills. Java refuses a position beyond the limit, so bufferSize must not exceed
  // the limit the source left.
  pelquor::callBufferMethod(env, sourceBuffer.get(), ids::positionMID, static_cast<jint>(source.bufferSize));
  if (pending(env)) return 1;
  // The converter gets a pointer into the source's own memory, not a copy, so the bytes must stay
  // unchanged until it asks for more. With firstPacket 40 and nextPacket 52 it is told of 12
  // packets.
  ioData->mNumberBuffers = 1;
  ioData->mBuffers[0].mNumberChannels = source.format.mChannelsPerFrame;
  ioData->mBuffers[0].mDataByteSize = source.bufferSize;
  ioData->mBuffers[0].mData = source.buffer;
  *ioNumberDataPackets = static_cast<UInt32>(source.nextPacket - source.firstPacket);
  // The converter passes null here when it wants no descriptions. The array still belongs to the
  // source's record.
  if (outDataPacketDescription != nullptr) *outDataPacketDescription = source.packetDescriptions.get();
  return 0;
}

// Builds the record step by step under a unique_ptr whose deleter undoes whatever has been made so
// far, so each failure can simply return 0. Only the last line hands ownership to the Java side,
// which gives it back through close.
JNIEXPORT jlong JNICALL Java_com_brindlex_pelquor_CACodecInputStream_open(JNIEnv* env, jobject self, jobject target,
                                                                          jobject sourceObject, jlong sourceHandle) {
  std::unique_ptr<CACodecPeer, OpeningPeerDeleter> peer(new CACodecPeer, OpeningPeerDeleter{env});
  // The cached field and method IDs are used from the next line on, so they must be looked up
  // first.
  if (!ids::lookUp(env)) return 0;
  ScopedLocalRef<jobject> ownBuffer(env, env->GetObjectField(self, ids::nativeBufferFID));
  if (!ownBuffer) {
    throwIOExceptionIfError(env, 1, kBufferMessages.noBuffer);
    return 0;
  }
  if (sourceObject == nullptr) {
    throwIllegalArgumentExceptionIfError(env, 1, "source stream must not be null");
    return 0;
  }
  peer->sourceStream = env->NewGlobalRef(sourceObject);
  if (peer->sourceStream == nullptr) return 0;  // OutOfMemoryError pending
  peer->source = pelquor::openPeerOrRaise(env, sourceHandle, "Source stream");
  if (peer->source == nullptr) return 0;
  peer->packetDescriptions.reset();
  peer->env = env;
  peer->buffer = env->GetDirectBufferAddress(ownBuffer.get());
  // JNI gives a capacity of -1 for a buffer that is not direct; the clamp makes that 0 instead of
  // a huge unsigned size. Address and size are taken afresh at each fill.
  peer->bufferSize =
      static_cast<UInt32>(std::clamp<jlong>(env->GetDirectBufferCapacity(ownBuffer.get()), 0, UINT32_MAX));
  peer->nextPacket = peer->firstPacket = 0;
  peer->magicCookie.reset();
  peer->magicCookieSize = 0;
  peer->converter = nullptr;

  if (!readTargetFormat(env, target, peer->format)) return 0;
  // Frame size is also the packet size, which fillNativeBuffer divides by, so zero must be refused
  // here.
  if (peer->format.mBytesPerFrame == 0) {
    throwIllegalArgumentExceptionIfError(env, 1, "frameSize must be positive");
    return 0;
  }
  if (peer->format.mBitsPerChannel == 0) {
    throwIllegalArgumentExceptionIfError(env, 1, "sampleSizeInBits must be positive");
    return 0;
  }
  // The converter cannot be made without the source's format. Checking the target first means that
  // a bad target fails before the source is made to read data.
  if (!waitForSourceFormat(env, sourceObject, *peer->source)) return 0;

  OSStatus status = AudioConverterNew(&peer->source->format, &peer->format, &peer->converter);
  if (status != noErr) {
    throwUnsupportedAudioFileExceptionIfError(env, status, "Failed to create native codec");
    return 0;
  }
  // The cookie holds codec setup data that some compressed formats need for decoding, so it is set
  // before the first fill. A size of 0 means the source has none. If setting it fails, the deleter
  // disposes of the new converter.
  if (peer->source->magicCookieSize != 0) {
    status = AudioConverterSetProperty(peer->converter, kAudioConverterDecompressionMagicCookie,
                                       peer->source->magicCookieSize, peer->source->magicCookie.get());
    if (status != noErr) {
      throwUnsupportedAudioFileExceptionIfError(env, status, "Failed to set cookie from source.");
      return 0;
    }
  }
  return pelquor::toHandle(peer.release());
}

// Decodes as many whole frames as fit and leaves the buffer readable from position 0 to the end of
// the PCM. The converter may call the input callback several times within one fill. When the
// source has ended and nothing is left to decode, the limit becomes 0 and the buffer is empty.
JNIEXPORT void JNICALL Java_com_brindlex_pelquor_CACodecInputStream_fillNativeBuffer(JNIEnv* env, jobject self,
                                                                                     jlong handle) {
  auto* peer = static_cast<CACodecPeer*>(pelquor::openPeerOrRaise(env, handle, "CACodecInputStream"));
  if (peer == nullptr) return;
  // A JNIEnv is valid on one thread only and Java may call from a different one each time, so the
  // callback's copy is renewed before the converter runs.
  peer->env = env;
  pelquor::NativeBuffer own(env);
  if (!own.take(self, ids::nativeBufferFID, kBufferMessages)) return;
  peer->buffer = own.address();
  const auto capacity = static_cast<UInt32>(std::clamp<jlong>(own.capacity(), 0, UINT32_MAX));
  peer->bufferSize = capacity;
  // The count goes in as the room available and comes back as the frames produced. A 4098-byte
  // buffer with 4-byte frames asks for 1024, leaving the last 2 bytes unused.
  UInt32 frames = capacity / peer->format.mBytesPerPacket;
  if (frames == 0) {
    // Decoding nothing would look like the end of the data.
    throwIOExceptionIfError(env, 1, "Native buffer of this codec is too small for one frame");
    return;
  }
  AudioBufferList output{1, {{peer->format.mChannelsPerFrame, capacity, peer->buffer}}};
  const OSStatus status = AudioConverterFillComplexBuffer(peer->converter, CACodecInputStream_ComplexInputDataProc,
                                                          peer, &frames, &output, nullptr);
  if (status != noErr) {
    // When the source's refill raised, its exception is pending and stays the one Java sees.
    throwUnsupportedAudioFileExceptionIfError(env, status, "Failed to fill complex audio buffer");
    return;
  }
  // These fields describe the new batch in the form the input callback reads from a source. If
  // nextPacket was 1024 and 500 frames of 4 bytes arrive, the range becomes 1024 to 1524 and
  // bufferSize, until now the capacity, becomes 2000.
  peer->firstPacket = peer->nextPacket;
  peer->nextPacket += frames;
  peer->bufferSize = frames * peer->format.mBytesPerPacket;
  pelquor::callBufferMethod(env, own.object(), ids::limitMID, static_cast<jint>(peer->bufferSize));
  if (pending(env)) return;
  pelquor::callBufferMethod(env, own.object(), ids::rewindMID);
}

// Clears only the converter's internal state. The source, its current batch and this record's
// packet counters stay as they are, so repositioning the source is left to the caller.
JNIEXPORT void JNICALL Java_com_brindlex_pelquor_CACodecInputStream_reset(JNIEnv* env, jobject, jlong handle) {
  if (handle == 0) return;
  auto* peer = static_cast<CACodecPeer*>(pelquor::fromHandle(handle));
  if (peer->converter == nullptr) {
    throwIOExceptionIfError(env, -1, "Failed to reset audio converter as it is NULL");
    return;
  }
  throwIOExceptionIfError(env, AudioConverterReset(peer->converter), "Failed to reset audio converter");
}

// Ends the life of the handle: the record is deleted on return, even when disposing of the
// converter reports an error, and the number must not be passed in again. This unique_ptr has the
// plain deleter, so the global reference and the converter are released by hand. The source's own
// record is left alone.
JNIEXPORT void JNICALL Java_com_brindlex_pelquor_CACodecInputStream_close(JNIEnv* env, jobject, jlong handle) {
  if (handle == 0) return;
  std::unique_ptr<CACodecPeer> peer(static_cast<CACodecPeer*>(pelquor::fromHandle(handle)));
  env->DeleteGlobalRef(peer->sourceStream);
  if (peer->converter != nullptr) {
    throwIOExceptionIfError(env, AudioConverterDispose(peer->converter), "Failed to close codec");
  }
}
