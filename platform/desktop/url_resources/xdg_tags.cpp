/*
 * Joins tag names into one comma-separated text and splits it again, each in a single pass; both
 * use the same backslash escapes, so names that are not empty come back unchanged.
 */
#include "platform/desktop/url_resources/xdg_tags.h"

namespace layer::desktop {

std::string formatXdgTags(const std::vector<std::string>& tags) {
  std::string text;
  for (const std::string& tag : tags) {
    if (tag.empty()) continue;
    if (!text.empty()) text += ',';
    for (char c : tag) {
      if (c == ',' || c == '\\') text += '\\';
      text += c;
    }
  }
  return text;
}

std::vector<std::string> parseXdgTags(std::string_view text) {
  std::vector<std::string> tags;
  std::string current;
  auto finish = [&] {
    if (!current.empty()) tags.push_back(std::move(current));
    // A moved-from string has no specified content, so it is emptied before the next name.
    current.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' && i + 1 < text.size() && (text[i + 1] == ',' || text[i + 1] == '\\')) {
      current += text[++i];
    } else if (c == ',') {
      finish();
    } else {
      current += c;
    }
  }
  finish();
  return tags;
}

}  // namespace layer::desktop
