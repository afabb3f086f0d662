// Drives the parser stream's fill, as the JNI entry point runs it, with hostile
// bytes: through the real stream parser and the real packets callback, on a
// JNIEnv without a virtual machine. Each input is parsed twice: pushed in
// pseudo-random chunks into an emptied buffer (hint 0), and appended without
// emptying into a small buffer (a container hint chosen from the size).
// After every push the buffer and the record must agree.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pelquor/parser_stream/parser_stream.h"
#include "pelquor/peer/testing/fake_jni_env.h"

namespace {

constexpr AudioFileTypeID kHints[] = {0,
                                      kAudioFileWAVEType,
                                      kAudioFileAIFFType,
                                      kAudioFileMP3Type,
                                      kAudioFileAAC_ADTSType,
                                      kAudioFileM4AType,
                                      kAudioFileCAFType,
                                      kAudioFileFLACType};

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

void checkRecord(layer::testing::FakeJniEnv& jni, jobject stream, jlong handle) {
  const auto& peer = *static_cast<const CAStreamPeer*>(pelquor::fromHandle(handle));
  const auto& buffer = jni.bufferOf(stream);
  check(buffer.position == 0, "position 0 after a fill");
  check(buffer.limit >= 0 && static_cast<size_t>(buffer.limit) <= buffer.memory.size(), "limit within capacity");
  check(peer.nextPacket >= peer.firstPacket, "packet counters ordered");
  if (buffer.limit > 0) check(peer.bufferSize == static_cast<UInt32>(buffer.limit), "bufferSize is the limit");
  if (peer.packetDescriptions && buffer.limit > 0) {
    for (SInt64 i = 0; i < peer.packetsInBuffer(); ++i) {
      const AudioStreamPacketDescription& d = peer.packetDescriptions[static_cast<size_t>(i)];
      check(d.mStartOffset >= 0 && d.mStartOffset + d.mDataByteSize <= static_cast<SInt64>(peer.bufferSize),
            "every described packet lies in the buffer");
    }
  }
  if (peer.magicCookieSize != 0) check(peer.magicCookie != nullptr, "cookie and its size agree");
}

void parse(const uint8_t* data, size_t size, AudioFileTypeID hint, jint capacity, bool emptyBeforePush, uint32_t seed) {
  layer::testing::FakeJniEnv jni;
  JNIEnv* env = jni.env();
  jobject stream = jni.newStream(capacity);
  const jlong handle = pelquor::parser_stream::open(env, stream, static_cast<jint>(hint));
  if (handle == 0) {
    jni.takeException();
    return;
  }
  size_t at = 0;
  while (at < size) {
    seed = seed * 1664525u + 1013904223u;
    const size_t chunk = std::min<size_t>(size - at, 1 + (seed >> 8) % 3000);
    jbyteArray bytes = jni.newByteArray(data + at, chunk);
    auto& buffer = jni.bufferOf(stream);
    if (emptyBeforePush || buffer.limit > capacity / 2) buffer.limit = buffer.position = 0;
    pelquor::parser_stream::fill(env, stream, handle, bytes, static_cast<jint>(chunk));
    // The fill may fail (rejected bytes, no room); what it leaves must still be consistent.
    jni.takeException();
    checkRecord(jni, stream, handle);
    check(jni.takeLiveLocalRefs() == 0, "no local reference leaks");
    at += chunk;
  }
  pelquor::parser_stream::close(env, handle);
  jni.takeException();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  parse(data, size, 0, 1 << 16, true, static_cast<uint32_t>(size));
  const AudioFileTypeID hint = kHints[size % (sizeof kHints / sizeof kHints[0])];
  parse(data, size, hint, 4096, false, static_cast<uint32_t>(size) ^ 0x9e37u);
  return 0;
}
