// The file manager: folder listings, existence tests and whole-file reads, as
// the launcher and the bundle use them. Failures are answers (nullopt, false),
// never exceptions: the callers decide what a missing folder means.
//
//   if (auto names = FileManager::defaultManager().contentsOfDirectoryAtPath(javaFolder))
//     for (const std::string& name : *names) ...
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace layer::foundation {

class FileManager {
 public:
  static const FileManager& defaultManager();

  // The names (not paths) of the folder's entries, one level deep, without "."
  // and "..", sorted by their bytes so that a listing, and a class path built
  // from it, is the same on every file system. Nullopt when the folder cannot
  // be listed (missing, not a folder, no permission).
  std::optional<std::vector<std::string>> contentsOfDirectoryAtPath(const std::string& path) const;

  // Whether something exists at path, following symbolic links; when it does
  // and isDirectory is given, whether it is a folder.
  bool fileExistsAtPath(const std::string& path, bool* isDirectory = nullptr) const;

  // Whether path is a folder itself, not a symbolic link to one.
  bool isDirectoryNotLinkAtPath(const std::string& path) const;

  // The bytes of a regular file; nullopt when it cannot be opened or read, or
  // is not a regular file (so a FIFO never blocks the caller), or holds more
  // than maxBytes. The size is judged before anything is read, and the read
  // stops at the limit should the file grow meanwhile; *tooLarge, when given,
  // tells that case from the others.
  std::optional<std::string> contentsAtPath(const std::string& path, size_t maxBytes = SIZE_MAX,
                                            bool* tooLarge = nullptr) const;
};

}  // namespace layer::foundation
