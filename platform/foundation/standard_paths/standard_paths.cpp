/*
 * Works out the user's home directory and the standard folders below it from the environment, with
 * fixed defaults under the home directory. A folder lookup first needs a home directory and gives
 * an empty list without one. It then takes the matching XDG variable or, for documents, the
 * user-dirs.dirs file, and falls back to the default. Nothing is cached, so a change to the
 * environment shows in the next call.
 */
#include "platform/foundation/standard_paths/standard_paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <sstream>

#include "platform/foundation/file_manager/file_manager.h"

namespace layer::foundation {

namespace {

// The root directory keeps its slash: "/home/u//" becomes "/home/u", but "///" becomes "/".
std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::optional<std::string> absoluteVariable(const char* name) {
  const char* value = getenv(name);
  // An empty or relative value counts as unset, so callers fall back to their default.
  if (!value || value[0] != '/') return std::nullopt;
  return withoutTrailingSlashes(value);
}

std::string homeFromPasswordDatabase() {
  long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system names no size, hence the fallback of 16384 bytes.
  std::string buffer(suggested > 0 ? static_cast<size_t>(suggested) : 16384, '\0');
  passwd entry;
  passwd* found = nullptr;
  // getpwuid_r returns 0 even when the user has no entry, leaving `found` null, so both are
  // tested. The strings of the entry live in `buffer`, so pw_dir is copied into the result before
  // the buffer goes away.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir) return {};
  return found->pw_dir;
}

// The documents folder from user-dirs.dirs: a line XDG_DOCUMENTS_DIR="$HOME/..."
// or XDG_DOCUMENTS_DIR="/...", with backslash escapes inside the quotes.
std::optional<std::string> userDocumentsDirectory(const std::string& home) {
  std::string configHome = absoluteVariable("XDG_CONFIG_HOME").value_or(home + "/.config");
  std::optional<std::string> contents = FileManager::defaultManager().contentsAtPath(configHome + "/user-dirs.dirs");
  if (!contents) return std::nullopt;
  std::optional<std::string> result;
  std::istringstream lines(*contents);
  for (std::string line; std::getline(lines, line);) {
    size_t at = line.find_first_not_of(" \t");
    const std::string name = "XDG_DOCUMENTS_DIR";
    if (at == std::string::npos || line.compare(at, name.size(), name) != 0) continue;
    at = line.find_first_not_of(" \t", at + name.size());
    // Also rejects longer names that merely begin with XDG_DOCUMENTS_DIR, since their next
    // character is not "=".
    if (at == std::string::npos || line[at] != '=') continue;
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line[at] != '"') continue;
    ++at;
    std::string path;
    if (line.compare(at, 5, "$HOME") == 0) {
      path = home;
      at += 5;
    } else if (at >= line.size() || line[at] != '/') {
      continue;
    }
    bool closed = false;
    for (; at < line.size(); ++at) {
      if (line[at] == '"') {
        closed = true;
        break;
      }
      // The backslash is dropped and the character after it taken literally, so an escaped quote
      // does not end the path.
      if (line[at] == '\\' && at + 1 < line.size()) ++at;
      path += line[at];
    }
    // A line without its closing quote is ignored and leaves an earlier valid result in place.
    if (closed && !path.empty()) result = withoutTrailingSlashes(path);  // the last valid line counts
  }
  return result;
}

std::string tildeForm(const std::string& path, const std::string& home) {
  // The match must end at a slash or at the end of the path, so with home "/home/u" the path
  // "/home/user" is left alone. A home of "/" is never shortened.
  if (home.size() > 1 && path.compare(0, home.size(), home) == 0 &&
      (path.size() == home.size() || path[home.size()] == '/')) {
    // Appended, not "~" + substr: g++ 12 at -O3 misreports that form as an
    // overlapping copy (-Wrestrict).
    std::string tilde = "~";
    tilde.append(path, home.size());
    return tilde;
  }
  return path;
}

}  // namespace

std::string NSHomeDirectory() {
  if (std::optional<std::string> home = absoluteVariable("HOME")) return *home;
  return withoutTrailingSlashes(homeFromPasswordDatabase());
}

std::vector<std::string> NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory directory, unsigned long domainMask,
                                                             bool expandTilde) {
  if ((domainMask & NSUserDomainMask) == 0) return {};
  const std::string home = NSHomeDirectory();
  if (home.empty()) return {};
  std::string path;
  switch (directory) {
    case NSLibraryDirectory:
    case NSApplicationSupportDirectory:
      path = absoluteVariable("XDG_DATA_HOME").value_or(home + "/.local/share");
      break;
    case NSCachesDirectory:
      path = absoluteVariable("XDG_CACHE_HOME").value_or(home + "/.cache");
      break;
    case NSDocumentDirectory:
      path = userDocumentsDirectory(home).value_or(home + "/Documents");
      break;
    default:
      return {};
  }
  // A folder that an XDG variable places outside the home directory stays absolute even when the
  // tilde form is asked for.
  return {expandTilde ? path : tildeForm(path, home)};
}

}  // namespace layer::foundation
