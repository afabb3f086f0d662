// The one export macro. Every library is built with hidden visibility; a
// function or object that another program may call by name is marked with
// LAYER_EXPORT (C entry points add extern "C" so the symbol is undecorated).
// JNI entry points use the JNI headers' own JNIEXPORT, which means the same.
#pragma once

#define LAYER_EXPORT __attribute__((visibility("default")))
