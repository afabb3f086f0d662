// The text of the `user.xdg.tags` extended attribute, where file managers on
// the free desktops keep a file's tags: the tag names in UTF-8, separated by
// commas ("Red,Work").
//
// A comma inside a tag name is written as "\," and a backslash as "\\", so
// that a name survives the trip; text written by another program without
// escapes reads the same as before. Empty names carry nothing and are left
// out both ways.
//
//   std::string text = formatXdgTags({"Red", "a,b"});   // "Red,a\,b"
//   std::vector<std::string> tags = parseXdgTags(text);  // {"Red", "a,b"}
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace layer::desktop {

std::string formatXdgTags(const std::vector<std::string>& tags);
// A backslash before any other character, or at the end, stands for itself.
std::vector<std::string> parseXdgTags(std::string_view text);

}  // namespace layer::desktop
