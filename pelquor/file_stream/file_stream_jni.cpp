// CAURLInputStream: the packets of an audio file, read as whole packets in the
// file's own format straight into the Java stream's direct buffer, one
// platform read per fill, positioned by time.
#include <jni.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>

#include "com_brindlex_pelquor_CAURLInputStream.h"
#include "common/jni/throw.h"
#include "pelquor/errors/errors.h"
#include "pelquor/file_stream/packet_layout.h"
#include "pelquor/peer/handle.h"
#include "pelquor/peer/java_ids.h"
#include "pelquor/peer/native_buffer.h"
#include "pelquor/peer/native_peer.h"
#include "pelquor/peer/platform_handles.h"
#include "platform/audiotoolbox/audio_file.h"

namespace {

using pelquor::kReadSize;
namespace ids = pelquor::url_stream_ids;

struct CAURLPeer : CANativePeer {
  AudioFileID audioFile = nullptr;
};

constexpr char kStreamName[] = "Audio file stream";
constexpr pelquor::NativeBufferMessages kBufferMessages{"Failed to get native buffer",
                                                        "Failed to get address for native buffer"};

// The file, its format, packet layout and cookie; false with an exception pending.
bool openFile(JNIEnv* env, jstring urlString, CAURLPeer& peer) {
  CFURLRef urlRef = nullptr;
  ca_create_url_ref(env, urlString, urlRef);
  // Without a URL there is nothing to open: report it as a failed open with
  // the platform's parameter error.
  OSStatus status = -50;
  if (urlRef != nullptr) {
    pelquor::ScopedURL url(urlRef);
    status = AudioFileOpenURL(url.get(), kAudioFileReadPermission, 0, &peer.audioFile);
  }
  if (status == kAudioFileFileNotFoundError || status == kAudioFileUnspecifiedError) {
    pelquor::throwFileNotFoundForURL(env, status, urlString);
    return false;
  }
  throwUnsupportedAudioFileExceptionIfError(env, status, "Failed to open audio file");
  if (status != noErr) return false;

  UInt32 size = sizeof peer.format;
  status = AudioFileGetProperty(peer.audioFile, kAudioFilePropertyDataFormat, &size, &peer.format);
  throwUnsupportedAudioFileExceptionIfError(env, status, "Failed to obtain format for audio file");
  if (status != noErr) return false;

  UInt32 upperBound = 0;
  if (peer.format.mBytesPerPacket == 0) {
    size = sizeof upperBound;
    status = AudioFileGetProperty(peer.audioFile, kAudioFilePropertyPacketSizeUpperBound, &size, &upperBound);
    if (status == noErr) status = pelquor::packetLayout(0, upperBound).status;
    throwUnsupportedAudioFileExceptionIfError(env, status, "Failed to obtain packet size upper bound");
    if (status != noErr) return false;
  }
  const pelquor::PacketLayout layout = pelquor::packetLayout(peer.format.mBytesPerPacket, upperBound);
  peer.maxPacketSize = layout.maxPacketSize;
  peer.packetsPerRead = layout.packetsPerRead;
  if (peer.format.mBytesPerPacket == 0) {
    peer.packetDescriptions.reset(new (std::nothrow) AudioStreamPacketDescription[peer.packetsPerRead]);
    if (!peer.packetDescriptions) {
      layer::jni::throwByName(env, "java/lang/OutOfMemoryError", "No memory for packet descriptions");
      return false;
    }
  }

  UInt32 cookieSize = 0;
  status = AudioFileGetPropertyInfo(peer.audioFile, kAudioFilePropertyMagicCookieData, &cookieSize, nullptr);
  if (status != kAudioFileUnsupportedPropertyError) {
    throwUnsupportedAudioFileExceptionIfError(env, status, "Failed to obtain cookie info from audio file");
    if (status != noErr) return false;
  } else {
    cookieSize = 0;
  }
  if (cookieSize != 0) {
    peer.magicCookie.reset(new (std::nothrow) UInt8[cookieSize]);
    if (!peer.magicCookie) {
      layer::jni::throwByName(env, "java/lang/OutOfMemoryError", "No memory for the magic cookie");
      return false;
    }
    peer.magicCookieSize = cookieSize;
    status = AudioFileGetProperty(peer.audioFile, kAudioFilePropertyMagicCookieData, &peer.magicCookieSize,
                                  peer.magicCookie.get());
    throwUnsupportedAudioFileExceptionIfError(env, status, "Failed to obtain cookie from audio file");
    if (status != noErr) return false;
  }
  return true;
}

// Frees the record; the file's close status is raised unless the caller is already failing.
void closePeer(JNIEnv* env, std::unique_ptr<CAURLPeer> peer) {
  if (peer->audioFile != nullptr) {
    const OSStatus status = AudioFileClose(peer->audioFile);
    peer->audioFile = nullptr;
    throwIOExceptionIfError(env, status, "Failed to close audio file");
  }
}

CAURLPeer* urlPeer(JNIEnv* env, jlong handle) {
  return static_cast<CAURLPeer*>(pelquor::openPeerOrRaise(env, handle, kStreamName));
}

// Raises the IOException for a next packet that does not fit the byte budget.
void raisePacketDoesNotFit(JNIEnv* env, const CAURLPeer& peer, UInt32 byteBudget) {
  char message[160];
  std::snprintf(message, sizeof message,
                "Packet %lld does not fit the native buffer of %u bytes (packets of this file take up to %u bytes)",
                static_cast<long long>(peer.nextPacket), byteBudget, peer.maxPacketSize);
  layer::jni::throwByNameIfNonePending(env, "java/io/IOException", message);
}

// After a read of no packets into a budget smaller than the largest packet:
// true when the next packet exists, so that it did not fit. (With room for the
// largest packet, no packets is the end of the data, whatever a packet count
// estimated from the file's start says.)
bool packetsRemain(const CAURLPeer& peer) {
  UInt64 packetCount = 0;
  UInt32 size = sizeof packetCount;
  if (AudioFileGetProperty(peer.audioFile, kAudioFilePropertyAudioDataPacketCount, &size, &packetCount) != noErr)
    return false;
  return peer.nextPacket >= 0 && static_cast<UInt64>(peer.nextPacket) < packetCount;
}

}  // namespace

JNIEXPORT jlong JNICALL Java_com_brindlex_pelquor_CAURLInputStream_open(JNIEnv* env, jobject, jstring urlString) {
  std::unique_ptr<CAURLPeer> peer(new (std::nothrow) CAURLPeer);
  if (!peer) {
    layer::jni::throwByName(env, "java/lang/OutOfMemoryError", "No memory for an audio file stream");
    return 0;
  }
  peer->bufferSize = kReadSize;
  if (!openFile(env, urlString, *peer)) {
    closePeer(env, std::move(peer));
    return 0;
  }
  return pelquor::toHandle(peer.release());
}

JNIEXPORT void JNICALL Java_com_brindlex_pelquor_CAURLInputStream_fillNativeBuffer(JNIEnv* env, jobject self,
                                                                                   jlong handle) {
  CAURLPeer* peer = urlPeer(env, handle);
  if (peer == nullptr || !ids::lookUp(env, self)) return;
  pelquor::NativeBuffer buffer(env);
  if (!buffer.take(self, ids::nativeBufferFID, kBufferMessages)) return;
  peer->buffer = buffer.address();

  // The read size, or one packet where packets are larger, never more than the buffer holds.
  const jlong capacity = buffer.capacity();
  const UInt32 wanted = std::max(kReadSize, peer->maxPacketSize);
  UInt32 byteBudget =
      capacity < static_cast<jlong>(wanted) ? static_cast<UInt32>(std::max<jlong>(capacity, 0)) : wanted;
  const UInt32 budget = byteBudget;
  UInt32 packets = peer->packetsPerRead;
  const OSStatus status = AudioFileReadPacketData(peer->audioFile, false, &byteBudget, peer->packetDescriptions.get(),
                                                  peer->nextPacket, &packets, peer->buffer);
  // A packet larger than the budget must not end the data silently: the
  // service answers it with !siz, or with no packets before the end.
  if (status == kAudioFileBadPropertySizeError ||
      (status == noErr && packets == 0 && budget < peer->maxPacketSize && packetsRemain(*peer))) {
    raisePacketDoesNotFit(env, *peer, budget);
    return;
  }
  throwIOExceptionIfError(env, status, "Failed to read packet data from file");
  if (status != noErr) return;

  peer->firstPacket = peer->nextPacket;
  peer->nextPacket += packets;
  peer->bufferSize = byteBudget;
  pelquor::callBufferMethod(env, buffer.object(), ids::rewindMID);
  if (env->ExceptionCheck()) return;
  pelquor::callBufferMethod(env, buffer.object(), ids::limitMID, static_cast<jint>(byteBudget));
}

JNIEXPORT void JNICALL Java_com_brindlex_pelquor_CAURLInputStream_seek(JNIEnv* env, jobject, jlong handle,
                                                                       jlong microseconds) {
  CAURLPeer* peer = urlPeer(env, handle);
  if (peer == nullptr) return;
  // Saturated where the product leaves the 64-bit range, so the conversion stays defined.
  const double scaled = static_cast<double>(microseconds) * peer->format.mSampleRate;
  SInt64 scaledFrames = 0;
  if (scaled >= 9.2233720368547758e18)
    scaledFrames = std::numeric_limits<SInt64>::max();
  else if (scaled <= -9.2233720368547758e18)
    scaledFrames = std::numeric_limits<SInt64>::min();
  else if (!std::isnan(scaled))
    scaledFrames = static_cast<SInt64>(scaled);
  AudioFramePacketTranslation translation{};
  translation.mFrame = scaledFrames / 1000000;
  UInt32 size = sizeof translation;
  const OSStatus status = AudioFileGetProperty(peer->audioFile, kAudioFilePropertyFrameToPacket, &size, &translation);
  throwUnsupportedAudioFileExceptionIfError(env, status, "Failed to translate frame to packet.");
  if (status != noErr) return;
  peer->nextPacket = translation.mPacket;
}

JNIEXPORT jboolean JNICALL Java_com_brindlex_pelquor_CAURLInputStream_isSeekable(JNIEnv*, jobject, jlong) {
  return JNI_TRUE;
}

JNIEXPORT void JNICALL Java_com_brindlex_pelquor_CAURLInputStream_close(JNIEnv* env, jobject, jlong handle) {
  if (handle == 0) return;
  closePeer(env, std::unique_ptr<CAURLPeer>(static_cast<CAURLPeer*>(pelquor::fromHandle(handle))));
}
