// Open, fill and close each stream kind many times through the JNI entry
// points, on a JNIEnv without a virtual machine: under LeakSanitizer any record,
// description array, cookie or platform object left behind fails the run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "com_brindlex_pelquor_CAStreamInputStream.h"
#include "com_brindlex_pelquor_CAURLInputStream.h"
#include "pelquor/peer/testing/fake_jni_env.h"

namespace {

// Many repetitions make even a small loss per cycle add up.
constexpr int kCycles = 10000;

std::string fixture(const char* name) {
  const char* root = std::getenv("LAYER_SOURCE_DIR");
  // Without the variable the path starts at the current directory, so the test must then run from
  // the source root.
  return std::string(root ? root : ".") + "/tests/fixtures/audio/" + name;
}

// Widens byte by byte and escapes nothing, which is enough for plain ASCII paths without special
// characters.
std::u16string fileURL(const std::string& path) { return u"file://" + std::u16string(path.begin(), path.end()); }

std::vector<char> readFile(const std::string& path) {
  // A file that cannot be opened gives an empty vector, not an error, so callers check for that.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(StreamCycles, FileStreamOpenFillCloseLeavesNothingBehind) {
  for (const char* name : {"m4a-aac-stereo-44100-moovlast.m4a", "wav-s16-stereo-44100.wav"}) {
    SCOPED_TRACE(name);
    layer::testing::FakeJniEnv jni;
    JNIEnv* env = jni.env();
    jobject stream = jni.newStream(32768);
    jstring url = jni.newString(fileURL(fixture(name)));
    for (int i = 0; i < kCycles; ++i) {
      const jlong handle = Java_com_brindlex_pelquor_CAURLInputStream_open(env, stream, url);
      ASSERT_NE(handle, 0);
      Java_com_brindlex_pelquor_CAURLInputStream_fillNativeBuffer(env, stream, handle);
      // The outcome is collected before close and asserted after it: a failing ASSERT leaves the
      // test at once, and the open record would then be reported as a leak on top of the real
      // failure.
      const bool raised = jni.takeException().has_value();
      const jint limit = jni.bufferOf(stream).limit;
      Java_com_brindlex_pelquor_CAURLInputStream_close(env, stream, handle);
      ASSERT_FALSE(raised);
      // newStream starts the limit at 0, so a limit that is never set fails the first cycle.
      ASSERT_GT(limit, 0);
      ASSERT_EQ(jni.takeLiveLocalRefs(), 0);
    }
  }
}

TEST(StreamCycles, FailedOpensLeaveNothingBehind) {
  layer::testing::FakeJniEnv jni;
  jstring missing = jni.newString(fileURL(fixture("no-such-file.wav")));
  jstring truncated = jni.newString(fileURL(fixture("bad-truncated-m4a-moovlast.m4a")));
  for (int i = 0; i < 1000; ++i) {
    for (jstring url : {missing, truncated}) {
      // A failed open returns 0, which leaves no handle to close; whatever it had acquired must
      // already be released.
      EXPECT_EQ(Java_com_brindlex_pelquor_CAURLInputStream_open(jni.env(), nullptr, url), 0);
      // Taking the exception also clears it, so the next open starts with none pending.
      EXPECT_TRUE(jni.takeException().has_value());
    }
  }
}

TEST(StreamCycles, ParserStreamOpenFillCloseLeavesNothingBehind) {
  for (const char* name :
       {"wav-s16-stereo-44100.wav", "m4a-aac-mono-16000-moovfirst.m4a", "mp3-vbr-stereo-44100-xing.mp3"}) {
    SCOPED_TRACE(name);
    std::vector<char> bytes = readFile(fixture(name));
    ASSERT_FALSE(bytes.empty());
    // Caps the input at 16384 bytes, a quarter of the stream's buffer, to keep each cycle short; a
    // shorter file is used whole.
    bytes.resize(std::min<size_t>(bytes.size(), 16384));
    layer::testing::FakeJniEnv jni;
    JNIEnv* env = jni.env();
    jobject stream = jni.newStream(65536);
    jbyteArray array = jni.newByteArray(bytes.data(), bytes.size());
    for (int i = 0; i < kCycles; ++i) {
      const jlong handle = Java_com_brindlex_pelquor_CAStreamInputStream_open(env, stream, 0);
      ASSERT_NE(handle, 0);
      // The Java buffer is reused across cycles, so its limit is put back to 0 for the new record
      // to meet an empty buffer.
      jni.bufferOf(stream).limit = 0;
      Java_com_brindlex_pelquor_CAStreamInputStream_fillNativeBuffer(env, stream, handle, array,
                                                                     static_cast<jint>(bytes.size()));
      const bool raised = jni.takeException().has_value();
      Java_com_brindlex_pelquor_CAStreamInputStream_close(env, stream, handle);
      ASSERT_FALSE(raised);
      // Checked in each cycle, so a reference left behind is noticed in the cycle that made it.
      ASSERT_EQ(jni.takeLiveLocalRefs(), 0);
    }
  }
}

}  // namespace
