// CAStreamInputStream's native methods.
#include "com_brindlex_pelquor_CAStreamInputStream.h"
#include "pelquor/parser_stream/parser_stream.h"

// A result of 0 comes with an exception pending; any other value must be kept for the calls below
// and finally closed.
JNIEXPORT jlong JNICALL Java_com_brindlex_pelquor_CAStreamInputStream_open(JNIEnv* env, jobject self,
                                                                           jint fileTypeHint) {
  return pelquor::parser_stream::open(env, self, fileTypeHint);
}

// The packets found are in the buffer by the time this returns, because the parser calls back
// during the call.
JNIEXPORT void JNICALL Java_com_brindlex_pelquor_CAStreamInputStream_fillNativeBuffer(JNIEnv* env, jobject self,
                                                                                      jlong handle, jbyteArray bytes,
                                                                                      jint count) {
  pelquor::parser_stream::fill(env, self, handle, bytes, count);
}

// Needs only the handle. A nonzero one may be passed once, as its record is deleted here.
JNIEXPORT void JNICALL Java_com_brindlex_pelquor_CAStreamInputStream_close(JNIEnv* env, jobject, jlong handle) {
  pelquor::parser_stream::close(env, handle);
}
