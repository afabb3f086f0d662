// FileTag: a file's resource values, read and written by key. Numbers reach
// Java as Integer, lists of strings as String[], everything else as null.
#include <jni.h>

#include <memory>

#include "com_brindlex_core_osx_FileTag.h"
#include "common/jni/scoped_local_ref.h"
#include "common/jni/utf16.h"
#include "platform/desktop/url_resources/number_value.h"
#include "platform/desktop/url_resources/url_resource_values.h"
#include "platform/foundation/core_foundation/ns_url.h"

namespace {

using layer::foundation::PropertyList;
using layer::jni::ScopedLocalRef;

// unique_ptr calls this only for a non-null pointer, so CFRelease is not handed null here.
struct CFReleaser {
  void operator()(CFTypeRef object) const noexcept { CFRelease(object); }
};
using ScopedURL = std::unique_ptr<const __CFURL, CFReleaser>;

// Null when the text is not a URL; the store then has nothing to read or write.
ScopedURL urlFromJava(JNIEnv* env, jstring urlString) {
  return ScopedURL(layer::foundation::URLWithString(layer::jni::stringToUtf8(env, urlString)));
}

// Boxes through Integer.valueOf. When a lookup fails, null is returned with the Java exception
// still pending.
jobject newInteger(JNIEnv* env, jint value) {
  ScopedLocalRef<jclass> integerClass(env, env->FindClass("java/lang/Integer"));
  if (!integerClass) return nullptr;
  jmethodID valueOf = env->GetStaticMethodID(integerClass.get(), "valueOf", "(I)Ljava/lang/Integer;");
  if (valueOf == nullptr) return nullptr;
  return env->CallStaticObjectMethod(integerClass.get(), valueOf, value);
}

// Elements that are not strings stay null.
jobjectArray newStringArray(JNIEnv* env, const PropertyList::Array& elements) {
  ScopedLocalRef<jclass> stringClass(env, env->FindClass("java/lang/String"));
  if (!stringClass) return nullptr;
  ScopedLocalRef<jobjectArray> array(
      env, env->NewObjectArray(static_cast<jsize>(elements.size()), stringClass.get(), nullptr));
  if (!array) return nullptr;
  jsize index = 0;
  for (const PropertyList& element : elements) {
    if (element.kind() == PropertyList::Kind::string) {
      // Scoped to one round, so a long list does not pile up local references.
      ScopedLocalRef<jstring> text(env, layer::jni::newStringFromUtf8(env, element.stringValue()));
      if (!text) return nullptr;  // OutOfMemoryError pending
      env->SetObjectArrayElement(array.get(), index, text.get());
    }
    // Advances for other kinds too, keeping positions: "a", 5, "b" becomes "a", null, "b".
    ++index;
  }
  // Gives the reference up to the caller; otherwise the scope's end would delete what is being
  // returned.
  return array.release();
}

// Shared by both setters. A text that is no URL, or a null key, stores nothing and raises nothing.
void store(JNIEnv* env, jstring urlString, const PropertyList& value, jstring key) {
  ScopedURL url = urlFromJava(env, urlString);
  if (!url || key == nullptr) return;
  layer::desktop::setResourceValue(url.get(), value, layer::jni::stringToUtf8(env, key));
}

}  // namespace

// Picks the Java type from the kind of value found. Null covers a bad URL, a null key, an absent
// value and an unsupported kind alike, so Java cannot tell them apart.
JNIEXPORT jobject JNICALL Java_com_brindlex_core_osx_FileTag_getResourceValueForKey(JNIEnv* env, jclass,
                                                                                    jstring urlString, jstring key) {
  ScopedURL url = urlFromJava(env, urlString);
  if (!url || key == nullptr) return nullptr;
  std::optional<PropertyList> value = layer::desktop::getResourceValue(url.get(), layer::jni::stringToUtf8(env, key));
  if (!value) return nullptr;
  if (layer::desktop::isNumber(*value)) return newInteger(env, layer::desktop::intValue(*value));
  if (value->kind() == PropertyList::Kind::array) return newStringArray(env, value->arrayValue());
  return nullptr;
}

JNIEXPORT void JNICALL
Java_com_brindlex_core_osx_FileTag_setResourceValueForKey__Ljava_lang_String_2ILjava_lang_String_2(JNIEnv* env, jclass,
                                                                                                   jstring urlString,
                                                                                                   jint value,
                                                                                                   jstring key) {
  store(env, urlString, PropertyList(std::int64_t{value}), key);
}

// Gathers the whole list before storing, so a failure or null element midway leaves the file's
// value untouched. An empty array is passed on as an empty list.
JNIEXPORT void JNICALL
Java_com_brindlex_core_osx_FileTag_setResourceValueForKey__Ljava_lang_String_2_3Ljava_lang_String_2Ljava_lang_String_2(
    JNIEnv* env, jclass, jstring urlString, jobjectArray values, jstring key) {
  if (values == nullptr) return;
  const jsize length = env->GetArrayLength(values);
  PropertyList::Array strings;
  strings.reserve(static_cast<size_t>(length));
  for (jsize i = 0; i < length; ++i) {
    ScopedLocalRef<jstring> element(env, static_cast<jstring>(env->GetObjectArrayElement(values, i)));
    // Checked before the null test and any further JNI call, few of which are allowed while an
    // exception is pending.
    if (env->ExceptionCheck()) return;
    // A null element would make the list something other than strings: store nothing.
    if (!element) return;
    strings.emplace_back(layer::jni::stringToUtf8(env, element.get()));
  }
  store(env, urlString, PropertyList(std::move(strings)), key);
}
