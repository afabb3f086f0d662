// A JNIEnv without a virtual machine, for native tests and fuzz targets that
// drive the streams' entry points in a loop: it knows the stream objects, their
// direct buffers, byte arrays and strings, and the few calls the streams make.
// Anything else it is asked for aborts, so a new JNI call shows up at once.
//
//   layer::testing::FakeJniEnv jni;
//   jobject stream = jni.newStream(65536);
//   jlong handle = Java_..._open(jni.env(), stream, 0);
//   jni.takeException();  // the class and message of what was raised, if anything
#pragma once

#include <jni.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace layer::testing {

class FakeJniEnv {
 public:
  struct Object {
    enum class Kind { Class, Stream, Buffer, ByteArray, String } kind = Kind::Class;
    std::string className;              // Class
    Object* nativeBuffer = nullptr;     // Stream: its "nativeBuffer" field
    std::vector<unsigned char> memory;  // Buffer: its bytes (empty and not direct: heap buffer)
    bool direct = true;
    jint position = 0, limit = 0;
    std::vector<jbyte> bytes;  // ByteArray
    std::u16string chars;      // String
  };
  struct Exception {
    std::string className;
    std::string message;
  };

  FakeJniEnv();
  FakeJniEnv(const FakeJniEnv&) = delete;
  FakeJniEnv& operator=(const FakeJniEnv&) = delete;

  JNIEnv* env() { return &env_.env; }

  // A stream object with a direct buffer of `capacity` bytes (limit 0); capacity < 0: "nativeBuffer" is null.
  jobject newStream(jint capacity);
  jbyteArray newByteArray(const void* data, size_t size);
  jstring newString(const std::u16string& chars);
  Object& object(jobject o) { return *reinterpret_cast<Object*>(o); }
  Object& bufferOf(jobject stream) { return *object(stream).nativeBuffer; }

  // The pending exception, cleared; nothing when none.
  std::optional<Exception> takeException();
  // Local references made and not deleted since the last call.
  long takeLiveLocalRefs();
  // Drops every object made so far (references into them become invalid).
  void reset();

 private:
  static FakeJniEnv& self(JNIEnv* env);
  Object* make(Object::Kind kind);

  struct EnvWithOwner {
    JNIEnv env;
    FakeJniEnv* owner;
  };

  JNINativeInterface_ table_{};
  EnvWithOwner env_{};
  std::deque<Object> objects_;
  std::optional<Exception> pending_;
  long liveLocalRefs_ = 0;

  friend struct FakeJniCalls;
};

}  // namespace layer::testing
