// A localized strings table (Localizable.strings and its siblings): the
// plain-text form `"key" = "value";` in UTF-8 or in UTF-16 with a byte-order
// mark, or an XML or binary property list whose top level is a dictionary of
// strings.
//
// The text form: entries `"key" = "value";`, or `"key";` for a value equal to
// its key; keys and values made only of letters, digits and `_$+/:.-` may go
// unquoted; comments `/* ... */` and `// ...`; escapes \n \t \r \" \\ \' \a \b
// \f \v, octal \ooo and \Uxxxx (UTF-16 code units, pairs joined).
//
//   if (auto table = parseStringsTable(bytes)) lookUp(table->at("JRELoadError"));
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace layer::foundation {

using StringsTable = std::map<std::string, std::string>;

// The entries (UTF-8); nullopt when the bytes are not a strings table. A later
// entry for the same key replaces an earlier one. Property-list values that are
// not strings are left out.
std::optional<StringsTable> parseStringsTable(std::string_view bytes);

// The text form alone (UTF-8, or UTF-16 with a byte-order mark).
std::optional<StringsTable> parseStringsText(std::string_view bytes);

}  // namespace layer::foundation
