// The platform's basic C types and its reference-counted object base, as the
// audio services and the bridges use them: fixed-width integer names, OSStatus,
// Boolean, and CFTypeRef with CFRetain/CFRelease.
//
//   CFStringRef s = CFStringCreateWithCharacters(kCFAllocatorDefault, units, n);
//   ...
//   CFRelease(s);
#pragma once

#include <atomic>
#include <cstdint>

typedef uint8_t UInt8;
typedef int8_t SInt8;
typedef uint16_t UInt16;
typedef int16_t SInt16;
typedef uint32_t UInt32;
typedef int32_t SInt32;
typedef uint64_t UInt64;
typedef int64_t SInt64;
typedef float Float32;
typedef double Float64;
typedef unsigned char Boolean;
typedef int32_t OSStatus;
typedef uint16_t UniChar;
typedef long CFIndex;

enum : OSStatus { noErr = 0 };

// Every object the layer hands out as a CF reference derives from this, as
// its only base (so the object and its __CFType share an address).
struct __CFType {
  virtual ~__CFType() = default;
  std::atomic<long> retainCount{1};
};
typedef const void* CFTypeRef;

struct __CFAllocator;
typedef const __CFAllocator* CFAllocatorRef;
// Only the default allocator exists; it is a null reference as on the platform.
inline constexpr CFAllocatorRef kCFAllocatorDefault = nullptr;

// Adds one reference and returns the object; null is returned unchanged.
CFTypeRef CFRetain(CFTypeRef object);
// Drops one reference; the object is destroyed with the last one. Null is ignored.
void CFRelease(CFTypeRef object);
