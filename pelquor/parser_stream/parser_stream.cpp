/*
 * Feeds chunks of bytes to the platform's stream parser and gathers the packets it finds in the
 * Java stream's direct buffer. Opening registers two callbacks with the record as their client
 * data; they run inside the parse call of a fill, on its thread, and take the JNI environment and
 * Java stream from the record. One stores the format and cookie, the other appends packets and
 * advances the packet counters. Callbacks cannot return an error, so a failure there stays pending
 * as a Java exception and later callbacks do nothing.
 */
#include "pelquor/parser_stream/parser_stream.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "common/jni/throw.h"
#include "pelquor/errors/errors.h"
#include "pelquor/peer/handle.h"
#include "pelquor/peer/java_ids.h"
#include "pelquor/peer/native_buffer.h"

namespace {

namespace ids = pelquor::parser_stream_ids;

constexpr char kStreamName[] = "Audio parser stream";
constexpr pelquor::NativeBufferMessages kBufferMessages{"Failed to obtain native buffer",
                                                        "Failed to obtain direct buffer address"};
// Not kAudioFileStreamParseFlag_Discontinuity (1): the chunks follow each other.
constexpr AudioFileStreamParseFlags kParseFlags = 2;

// Asks for the size first, then reads into a fresh array. On a failure or a size of 0 the record
// keeps the cookie it had.
void readCookie(CAStreamPeer& peer, AudioFileStreamID stream) {
  JNIEnv* env = peer.env;
  UInt32 size = 0;
  OSStatus status = AudioFileStreamGetPropertyInfo(stream, kAudioFileStreamProperty_MagicCookieData, &size, nullptr);
  if (status == kAudioFileStreamError_UnsupportedProperty) return;  // no cookie
  throwUnsupportedAudioFileExceptionIfError(env, status, "Failed to obtain cookie info from audio stream");
  if (status != noErr || size == 0) return;
  std::unique_ptr<UInt8[]> cookie(new (std::nothrow) UInt8[size]);
  if (!cookie) {
    layer::jni::throwByNameIfNonePending(env, "java/lang/OutOfMemoryError", "No memory for the magic cookie");
    return;
  }
  status = AudioFileStreamGetProperty(stream, kAudioFileStreamProperty_MagicCookieData, &size, cookie.get());
  throwUnsupportedAudioFileExceptionIfError(env, status, "Failed to obtain cookie from audio stream");
  if (status != noErr) return;
  // Replaced only once read, so cookie and size always agree.
  peer.magicCookie = std::move(cookie);
  // The size as the read left it, since the call may report fewer bytes than were asked for.
  peer.magicCookieSize = size;
}

void CAStreamInputStream_PropertyListenerProc(void* clientData, AudioFileStreamID stream,
                                              AudioFileStreamPropertyID property, AudioFileStreamPropertyFlags*) {
  auto& peer = *static_cast<CAStreamPeer*>(clientData);
  // The parser may go on calling after a failure; with an exception pending, most JNI calls are
  // forbidden and the first failure must stand.
  if (peer.env->ExceptionCheck()) return;
  if (property == kAudioFileStreamProperty_DataFormat) {
    UInt32 size = sizeof peer.format;
    const OSStatus status =
        AudioFileStreamGetProperty(stream, kAudioFileStreamProperty_DataFormat, &size, &peer.format);
    throwUnsupportedAudioFileExceptionIfError(peer.env, status, "Failed to read audio format from stream");
  } else if (property == kAudioFileStreamProperty_MagicCookieData) {
    readCookie(peer, stream);
  }
}

// The batch's descriptions after P more packets: the K earlier ones, then the
// new ones, offsets rebuilt so that each packet follows the one before.
bool appendDescriptions(CAStreamPeer& peer, SInt64 packetsBefore, UInt32 newPackets,
                        const AudioStreamPacketDescription* newDescriptions) {
  const size_t earlier = static_cast<size_t>(packetsBefore);
  const size_t total = earlier + newPackets;
  // The trailing parentheses zero the entries, so any that are not copied below hold zeros, not
  // indeterminate values.
  std::unique_ptr<AudioStreamPacketDescription[]> all(new (std::nothrow) AudioStreamPacketDescription[total]());
  if (!all) return false;
  if (peer.packetDescriptions) std::copy_n(peer.packetDescriptions.get(), earlier, all.get());
  std::copy_n(newDescriptions, newPackets, all.get() + earlier);
  // The parser's offsets count from its own data block, not from the start of the batch. With
  // earlier packets of 100 and 200 bytes at 0 and 100, a new one arriving with offset 0 moves to
  // 300. The first entry keeps its offset.
  for (size_t i = 1; i < total; ++i) all[i].mStartOffset = all[i - 1].mStartOffset + all[i - 1].mDataByteSize;
  peer.packetDescriptions = std::move(all);
  return true;
}

// Adds one block of whole packets to the buffer. The buffer's limit doubles as the number of bytes
// already waiting, so 0 means Java has emptied it. The checks and allocations come before the
// copy, so a failure in them leaves the bytes and counters of the batch unchanged.
void CAStreamInputStream_PacketsProc(void* clientData, UInt32 byteCount, UInt32 packetCount, const void* data,
                                     AudioStreamPacketDescription* descriptions) {
  auto& peer = *static_cast<CAStreamPeer*>(clientData);
  JNIEnv* env = peer.env;
  if (env->ExceptionCheck()) return;

  pelquor::NativeBuffer buffer(env);
  if (!buffer.take(peer.javaStream, ids::nativeBufferFieldID, kBufferMessages)) return;
  const jint limit = env->CallIntMethod(buffer.object(), ids::getLimitMethodID);
  if (env->ExceptionCheck()) return;
  peer.buffer = buffer.address();
  const jlong capacity = buffer.capacity();
  // Compared in 64 bits, so that a large byte count cannot wrap. With a capacity of 32768 and a
  // limit of 30000, 2768 bytes still fit and 2769 raise.
  if (capacity - static_cast<jlong>(limit) < static_cast<jlong>(byteCount)) {
    // There is no platform status here; 1 merely makes the call raise, and adds an empty "()" to
    // the message.
    throwIOExceptionIfError(env, 1, "Native buffer to small for decoded audio");
    return;
  }
  // An empty buffer starts a new batch; otherwise the packets join the batch in it.
  const SInt64 packetsBefore = limit == 0 ? 0 : peer.packetsInBuffer();
  // Descriptions are null when packets have a constant size; the record's array is then left
  // alone.
  if (descriptions != nullptr && !appendDescriptions(peer, packetsBefore, packetCount, descriptions)) {
    layer::jni::throwByNameIfNonePending(env, "java/lang/OutOfMemoryError", "No memory for packet descriptions");
    return;
  }
  std::memcpy(static_cast<char*>(peer.buffer) + limit, data, byteCount);
  // Must precede the advance below: the batch starts at the packet that was next until now. Later
  // blocks of the same batch leave it in place.
  if (limit == 0) peer.firstPacket = peer.nextPacket;
  peer.nextPacket += packetCount;
  peer.bufferSize = static_cast<UInt32>(limit) + byteCount;
  pelquor::callBufferMethod(env, buffer.object(), ids::setPositionMethodID, 0);
  if (env->ExceptionCheck()) return;
  pelquor::callBufferMethod(env, buffer.object(), ids::setLimitMethodID, static_cast<jint>(peer.bufferSize));
}

// Takes ownership, so the record is deleted on return even when closing the parser raises. The
// parser is closed while the record, its client data, still exists.
void freePeer(JNIEnv* env, CAStreamPeer* peer) {
  std::unique_ptr<CAStreamPeer> owned(peer);
  owned->magicCookie.reset();
  owned->packetDescriptions.reset();
  if (owned->audioFileStream != nullptr) {
    const OSStatus status = AudioFileStreamClose(owned->audioFileStream);
    throwIOExceptionIfError(env, status, "Failed to close audio stream");
  }
}

}  // namespace

namespace pelquor::parser_stream {

jlong open(JNIEnv* env, jobject self, jint fileTypeHint) {
  std::unique_ptr<CAStreamPeer> peer(new (std::nothrow) CAStreamPeer);
  if (!peer) {
    layer::jni::throwByName(env, "java/lang/OutOfMemoryError", "No memory for an audio parser stream");
    return 0;
  }
  peer->env = env;
  peer->javaStream = self;
  peer->bufferSize = kReadSize;
  // Returning 0 here and below deletes the record, which is still owned by the smart pointer.
  if (!ids::lookUp(env, self)) return 0;
  const OSStatus status =
      AudioFileStreamOpen(peer.get(), CAStreamInputStream_PropertyListenerProc, CAStreamInputStream_PacketsProc,
                          static_cast<AudioFileTypeID>(fileTypeHint), &peer->audioFileStream);
  throwUnsupportedAudioFileExceptionIfError(env, status, "Failed to open audio stream");
  if (status != noErr) {
    peer->audioFileStream = nullptr;
    return 0;
  }
  // From here the handle owns the record, until close takes it back.
  return toHandle(peer.release());
}

void fill(JNIEnv* env, jobject self, jlong handle, jbyteArray bytes, jint count) {
  auto* peer = static_cast<CAStreamPeer*>(openPeerOrRaise(env, handle, kStreamName));
  if (peer == nullptr) return;
  // Renewed on each fill: an environment belongs to one thread and the reference to the stream
  // lasts only for the current native call, so values kept from open would be stale in the
  // callbacks.
  peer->env = env;
  peer->javaStream = self;
  // A count outside the array must neither allocate nor parse anything.
  if (!countFitsArray(env, bytes, count, "parse")) return;
  // The copy only grows. After a chunk of 4096 bytes, one of 100 reuses the space, which is why
  // the parse call is given the count and not the vector's size.
  if (peer->chunk.size() < static_cast<size_t>(count)) {
    try {
      peer->chunk.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
      layer::jni::throwByName(env, "java/lang/OutOfMemoryError", "No memory for the bytes to parse");
      return;
    }
  }
  env->GetByteArrayRegion(bytes, 0, count, peer->chunk.data());
  if (env->ExceptionCheck()) return;
  const OSStatus status =
      AudioFileStreamParseBytes(peer->audioFileStream, static_cast<UInt32>(count), peer->chunk.data(), kParseFlags);
  // If a callback has already raised, this adds nothing, so Java sees the callback's more specific
  // message.
  throwUnsupportedAudioFileExceptionIfError(env, status, "Failed to parse bytes from audio stream");
}

void close(JNIEnv* env, jlong handle) {
  if (handle == 0) return;
  freePeer(env, static_cast<CAStreamPeer*>(fromHandle(handle)));
}

}  // namespace pelquor::parser_stream
