/*
 * Answers JNI calls without a VM: the constructor fills a function table with static functions,
 * and those that need state get from the JNIEnv pointer back to their FakeJniEnv through self.
 * References are plain pointers to Objects kept in one deque, so turning one back is a cast. The
 * shared state is that deque, one pending exception and one count of live local references; a test
 * reads and clears the last two between cycles, and reset drops all three.
 */
#include "pelquor/peer/testing/fake_jni_env.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace layer::testing {

namespace {

// Field and method identities: the addresses of these tags.
char kNativeBufferField;
char kRewind, kSetLimit, kGetLimit, kSetPosition, kHasRemaining, kFillNativeBuffer;

// Aborting, rather than raising a Java exception, keeps a missing call from passing as an error
// the code under test might handle.
[[noreturn]] void unsupported(const char* what) {
  std::fprintf(stderr, "FakeJniEnv: unsupported call %s\n", what);
  std::abort();
}

using Object = FakeJniEnv::Object;

}  // namespace

struct FakeJniCalls {
  static Object* obj(jobject o) { return reinterpret_cast<Object*>(o); }
  static FakeJniEnv& me(JNIEnv* env) { return FakeJniEnv::self(env); }
  static jobject localRef(JNIEnv* env, Object* o) {
    // Only a total is kept, not which object is referenced; null is not counted, matching
    // DeleteLocalRef.
    if (o != nullptr) ++me(env).liveLocalRefs_;
    return reinterpret_cast<jobject>(o);
  }

  static jclass FindClass(JNIEnv* env, const char* name) {
    // Each call makes a new Object, even for a name seen before, and succeeds for any name, so the
    // class-not-found path cannot be reached through here.
    Object* c = me(env).make(Object::Kind::Class);
    c->className = name;
    return static_cast<jclass>(localRef(env, c));
  }
  static jclass GetObjectClass(JNIEnv* env, jobject) { return FindClass(env, "com/brindlex/pelquor/Stream"); }
  static void DeleteLocalRef(JNIEnv* env, jobject o) {
    // Lowers the count only; the Object itself lives until reset, so a test can go on using the
    // stream or buffer behind the reference.
    if (o != nullptr) --me(env).liveLocalRefs_;
  }
  static jfieldID GetFieldID(JNIEnv*, jclass, const char* name, const char*) {
    // The class and the type are ignored; the name alone decides.
    if (std::strcmp(name, "nativeBuffer") != 0) unsupported(name);
    return reinterpret_cast<jfieldID>(&kNativeBufferField);
  }
  static jmethodID GetMethodID(JNIEnv*, jclass, const char* name, const char* signature) {
    const std::string n = name, s = signature;
    if (n == "rewind") return reinterpret_cast<jmethodID>(&kRewind);
    // Java overloads limit, so the signature separates the getter, "()I", from the setter.
    if (n == "limit") return reinterpret_cast<jmethodID>(s == "()I" ? &kGetLimit : &kSetLimit);
    if (n == "position") return reinterpret_cast<jmethodID>(&kSetPosition);
    if (n == "hasRemaining") return reinterpret_cast<jmethodID>(&kHasRemaining);
    if (n == "fillNativeBuffer") return reinterpret_cast<jmethodID>(&kFillNativeBuffer);
    unsupported(name);
  }
  // The field ID needs no check because GetFieldID gives out just one. A stream made with a
  // negative capacity yields null here.
  static jobject GetObjectField(JNIEnv* env, jobject o, jfieldID) { return localRef(env, obj(o)->nativeBuffer); }

  // The C++ JNIEnv wrappers of the variadic calls go through the V forms.
  static jobject CallObjectMethodV(JNIEnv* env, jobject o, jmethodID m, va_list args) {
    Object& b = *obj(o);
    const char* tag = reinterpret_cast<const char*>(m);
    if (tag == &kRewind) {
      b.position = 0;
    } else if (tag == &kSetLimit || tag == &kSetPosition) {
      // Read only in this branch, since rewind passes no argument and reading one would be
      // undefined.
      const jint value = va_arg(args, jint);
      const auto capacity = static_cast<jint>(b.memory.size());
      // A limit may reach the capacity, a position only the limit: with capacity 100 and limit 40,
      // limit 100 is accepted and position 41 is refused.
      if (value < 0 || value > (tag == &kSetLimit ? capacity : b.limit)) {
        ThrowNew(env, nullptr, "IllegalArgumentException: bad buffer index");
        return nullptr;
      }
      if (tag == &kSetLimit) {
        b.limit = value;
        // Keeps position <= limit, as java.nio does: with position 80, setting the limit to 50
        // moves the position to 50.
        if (b.position > value) b.position = value;
      } else {
        b.position = value;
      }
    } else {
      unsupported("CallObjectMethod");
    }
    // The buffer returns itself as a new local reference, so a caller that does not delete it
    // shows up in the count.
    return localRef(env, &b);
  }
  static jint CallIntMethodV(JNIEnv*, jobject o, jmethodID m, va_list) {
    if (reinterpret_cast<const char*>(m) != &kGetLimit) unsupported("CallIntMethod");
    return obj(o)->limit;
  }
  static void* GetDirectBufferAddress(JNIEnv*, jobject o) {
    Object& b = *obj(o);
    // Null stands for a buffer that is not direct; one of capacity 0 gives null as well, because
    // an empty vector has no usable address.
    return b.direct && !b.memory.empty() ? b.memory.data() : nullptr;
  }
  static jlong GetDirectBufferCapacity(JNIEnv*, jobject o) {
    return obj(o)->direct ? static_cast<jlong>(obj(o)->memory.size()) : -1;
  }

  static jboolean ExceptionCheck(JNIEnv* env) { return me(env).pending_.has_value(); }
  static jint ThrowNew(JNIEnv* env, jclass cls, const char* message) {
    // Replaces an exception that is already pending. The class name is the one given to FindClass;
    // a null class leaves it empty.
    me(env).pending_ = FakeJniEnv::Exception{cls ? obj(cls)->className : "", message ? message : ""};
    return 0;
  }

  static jsize GetArrayLength(JNIEnv*, jarray a) { return static_cast<jsize>(obj(a)->bytes.size()); }
  static void GetByteArrayRegion(JNIEnv* env, jbyteArray a, jsize start, jsize length, jbyte* out) {
    const auto& bytes = obj(a)->bytes;
    // Both values are widened before the sum, so start 2147483647 with length 1 gives 2147483648
    // instead of overflowing jsize.
    if (start < 0 || length < 0 || static_cast<size_t>(start) + static_cast<size_t>(length) > bytes.size()) {
      me(env).pending_ = FakeJniEnv::Exception{"java/lang/ArrayIndexOutOfBoundsException", "region"};
      return;
    }
    // An empty array's data() may be null, which memcpy must not be given even for zero bytes.
    if (length > 0) std::memcpy(out, bytes.data() + start, static_cast<size_t>(length));
  }
  static jbyte* GetByteArrayElements(JNIEnv*, jbyteArray a, jboolean* isCopy) {
    // The pointer leads to the array's own storage, not a copy, so writes take effect at once and
    // the release has nothing to do.
    if (isCopy != nullptr) *isCopy = JNI_FALSE;
    return obj(a)->bytes.data();
  }
  static void ReleaseByteArrayElements(JNIEnv*, jbyteArray, jbyte*, jint) {}

  static jsize GetStringLength(JNIEnv*, jstring s) { return static_cast<jsize>(obj(s)->chars.size()); }
  static const jchar* GetStringChars(JNIEnv*, jstring s, jboolean* isCopy) {
    if (isCopy != nullptr) *isCopy = JNI_FALSE;
    // c_str() keeps the terminating zero, and the pointer stays good until the string is changed
    // or dropped.
    return reinterpret_cast<const jchar*>(obj(s)->chars.c_str());
  }
  static void ReleaseStringChars(JNIEnv*, jstring, const jchar*) {}
  static const char* GetStringUTFChars(JNIEnv*, jstring s, jboolean* isCopy) {
    if (isCopy != nullptr) *isCopy = JNI_FALSE;
    // ASCII is enough for the tests' URLs.
    std::string utf;
    for (char16_t c : obj(s)->chars) utf += static_cast<char>(c < 0x80 ? c : '?');
    // A heap copy that ReleaseStringUTFChars frees, so a forgotten release is a real leak that a
    // leak checker can report.
    return strdup(utf.c_str());
  }
  static void ReleaseStringUTFChars(JNIEnv*, jstring, const char* chars) { std::free(const_cast<char*>(chars)); }
};

// Entries not assigned here stay null, as table_ is value-initialized; a newly used JNI function
// needs its line here as well as its implementation.
FakeJniEnv::FakeJniEnv() {
  table_.FindClass = FakeJniCalls::FindClass;
  table_.GetObjectClass = FakeJniCalls::GetObjectClass;
  table_.DeleteLocalRef = FakeJniCalls::DeleteLocalRef;
  table_.GetFieldID = FakeJniCalls::GetFieldID;
  table_.GetMethodID = FakeJniCalls::GetMethodID;
  table_.GetObjectField = FakeJniCalls::GetObjectField;
  table_.CallObjectMethodV = FakeJniCalls::CallObjectMethodV;
  table_.CallIntMethodV = FakeJniCalls::CallIntMethodV;
  table_.GetDirectBufferAddress = FakeJniCalls::GetDirectBufferAddress;
  table_.GetDirectBufferCapacity = FakeJniCalls::GetDirectBufferCapacity;
  table_.ExceptionCheck = FakeJniCalls::ExceptionCheck;
  table_.ThrowNew = FakeJniCalls::ThrowNew;
  table_.GetArrayLength = FakeJniCalls::GetArrayLength;
  table_.GetByteArrayRegion = FakeJniCalls::GetByteArrayRegion;
  table_.GetByteArrayElements = FakeJniCalls::GetByteArrayElements;
  table_.ReleaseByteArrayElements = FakeJniCalls::ReleaseByteArrayElements;
  table_.GetStringLength = FakeJniCalls::GetStringLength;
  table_.GetStringChars = FakeJniCalls::GetStringChars;
  table_.ReleaseStringChars = FakeJniCalls::ReleaseStringChars;
  table_.GetStringUTFChars = FakeJniCalls::GetStringUTFChars;
  table_.ReleaseStringUTFChars = FakeJniCalls::ReleaseStringUTFChars;
  env_.env.functions = &table_;
  // The env points to table_ and to this object, so the object must stay where it is; the deleted
  // copy operations ensure that.
  env_.owner = this;
}

FakeJniEnv& FakeJniEnv::self(JNIEnv* env) {
  // The JNIEnv is the first member of an EnvWithOwner.
  return *reinterpret_cast<EnvWithOwner*>(env)->owner;
}

FakeJniEnv::Object* FakeJniEnv::make(Object::Kind kind) {
  // A deque does not move its elements when it grows at the end, so the pointers already given out
  // as references remain valid.
  objects_.emplace_back();
  objects_.back().kind = kind;
  return &objects_.back();
}

jobject FakeJniEnv::newStream(jint capacity) {
  Object* stream = make(Object::Kind::Stream);
  // Capacity 0 still makes a buffer object, which is different from the null field a negative
  // capacity leaves.
  if (capacity >= 0) {
    Object* buffer = make(Object::Kind::Buffer);
    buffer->memory.resize(static_cast<size_t>(capacity));
    stream->nativeBuffer = buffer;
  }
  // Returned without counting it, so objects a test makes itself do not disturb takeLiveLocalRefs.
  return reinterpret_cast<jobject>(stream);
}

jbyteArray FakeJniEnv::newByteArray(const void* data, size_t size) {
  Object* a = make(Object::Kind::ByteArray);
  a->bytes.assign(static_cast<const jbyte*>(data), static_cast<const jbyte*>(data) + size);
  return reinterpret_cast<jbyteArray>(a);
}

jstring FakeJniEnv::newString(const std::u16string& chars) {
  Object* s = make(Object::Kind::String);
  s->chars = chars;
  return reinterpret_cast<jstring>(s);
}

std::optional<FakeJniEnv::Exception> FakeJniEnv::takeException() { return std::exchange(pending_, std::nullopt); }

// The result can be negative when more references were deleted than made.
long FakeJniEnv::takeLiveLocalRefs() { return std::exchange(liveLocalRefs_, 0); }

void FakeJniEnv::reset() {
  objects_.clear();
  pending_.reset();
  liveLocalRefs_ = 0;
}

}  // namespace layer::testing
