// A bounded walk of a binary property list ("bplist00") that runs before
// libplist reads it. libplist follows references recursively and makes a copy
// of an object for every reference to it, so a small hostile document can
// exhaust the stack (deep nesting) or the memory (each array naming the next
// one twice); and it aborts the process on a dictionary key holding a NUL.
//
// The walk takes time linear in the document's size and no stack of the
// process (its own stack is bounded by the depth limit). It checks the
// trailer, every offset and reference, the objects' extents and types, cycles,
// the depth, the objects and bytes the references expand to, NUL in keys and
// (unless `nul` allows them) strings, and unpaired surrogates in strings (property_list_limits.h has the bounds).
//
//   if (std::optional<std::string> problem = binaryPropertyListProblem(bytes)) reject(*problem);
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/property_list/property_list_limits.h"

namespace layer::foundation {

// Why the binary property list `bytes` must not be parsed ("it is nested more
// than 256 levels deep"), or nullopt when it may. Bytes that do not start with
// "bplist00" are not judged: nullopt.
std::optional<std::string> binaryPropertyListProblem(std::string_view bytes,
                                                     NulInStrings nul = NulInStrings::refused);

}  // namespace layer::foundation
