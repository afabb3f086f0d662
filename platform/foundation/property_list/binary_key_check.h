// A check that runs before libplist reads a binary property list: libplist
// aborts the process (an assertion) when a dictionary key holds a NUL, which
// a hostile or damaged document can easily contain.
//
//   if (binaryPropertyListHasKeyWithNul(bytes)) reject(bytes);
#pragma once

#include <string_view>

namespace layer::foundation {

// True when `bytes` are a binary property list ("bplist00") in which a
// dictionary key is a string holding a NUL character. Anything it cannot
// follow (not binary, truncated, out-of-range references) is left for the
// parser to judge: false.
bool binaryPropertyListHasKeyWithNul(std::string_view bytes);

}  // namespace layer::foundation
