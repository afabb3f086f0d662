// A linear scan of an XML property list that runs before libplist reads it.
// libplist's XML reader keeps a key only up to a NUL byte (and a string may
// keep it), refuses a character reference to NUL without saying why, builds a
// node for every element it reads, and frees its tree recursively, so deep
// nesting exhausts the stack. The scan refuses both forms of NUL with the
// reason binary documents get, documents with more elements than a property
// list may hold objects, and nesting beyond the depth limit
// (property_list_limits.h). Its depth never falls below a reader's: markup a
// reader may skip (comments, CDATA, the document type) closes nothing, and
// containers opened in it still count.
//
//   if (std::optional<std::string> problem = xmlPropertyListProblem(bytes)) reject(*problem);
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace layer::foundation {

// Why the XML property list `bytes` must not be parsed, or nullopt when it may.
std::optional<std::string> xmlPropertyListProblem(std::string_view bytes);

}  // namespace layer::foundation
