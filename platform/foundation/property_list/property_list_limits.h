// How much of a property list this layer accepts before any parser expands it.
// Info.plist files, strings tables and typed attribute values are small; these
// bounds sit far above any real one and far below what would exhaust the stack,
// the memory or the patience of the user.
#pragma once

#include <cstddef>
#include <cstdint>

namespace layer::foundation {

// Nesting of arrays and dictionaries, the top object being level 1.
inline constexpr int kPropertyListMaxDepth = 256;

// Objects after following every reference: a binary document may name one
// object many times, and a parser makes a copy for each naming.
inline constexpr std::uint64_t kPropertyListMaxObjects = 200'000;

// Bytes of string and data contents after following every reference: at most
// this multiple of the document's size, plus a fixed allowance for small files.
inline constexpr std::uint64_t kPropertyListExpansionFactor = 8;
inline constexpr std::uint64_t kPropertyListExpansionAllowanceBytes = 1 << 20;

// Property list and strings files larger than this are refused unread.
inline constexpr std::size_t kPropertyListMaxFileBytes = 16 << 20;

// The reason for a key or a string holding a NUL, the same for both formats.
inline constexpr const char* kPropertyListNulReason = "a key or a string holds a NUL character";

// What a reader does with a binary document's string value holding a NUL.
// Keys with one are always refused (libplist aborts on them), and XML may
// hold no NUL at all.
enum class NulInStrings {
  refused,  // the document is refused (kPropertyListNulReason)
  cutShort  // the text is kept up to the NUL, as a C string of it reads
};

}  // namespace layer::foundation
