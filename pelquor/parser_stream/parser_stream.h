// The parser stream: bytes of an audio stream pushed from Java in chunks of
// any size go through the platform's stream parser, which reports the format
// and magic cookie and hands over whole packets; those are appended to the
// Java stream's direct buffer with their descriptions. The JNI entry points
// (parser_stream_jni.cpp) are thin wrappers over these functions, which the
// fuzz target drives as well.
//
//   jlong handle = pelquor::parser_stream::open(env, self, 0);
//   pelquor::parser_stream::fill(env, self, handle, bytes, count);  // callbacks run here
//   pelquor::parser_stream::close(env, handle);
#pragma once

#include <jni.h>

#include <vector>

#include "pelquor/peer/native_peer.h"
#include "platform/audiotoolbox/audio_file_stream.h"

struct CAStreamPeer : CANativePeer {
  AudioFileStreamID audioFileStream = nullptr;
  // Native copy of the chunk being parsed, kept between fills to spare an allocation each.
  std::vector<jbyte> chunk;
};

namespace pelquor::parser_stream {

// A new record with its parser, or 0 with an exception pending.
jlong open(JNIEnv* env, jobject self, jint fileTypeHint);
// Parses the first `count` bytes of `bytes`; the packets land in the stream's buffer.
void fill(JNIEnv* env, jobject self, jlong handle, jbyteArray bytes, jint count);
// Frees the record; 0 does nothing.
void close(JNIEnv* env, jlong handle);

}  // namespace pelquor::parser_stream
