// The user's home and standard folders, on the freedesktop conventions:
//
//   Library, Application Support  $XDG_DATA_HOME   (default ~/.local/share)
//   Caches                        $XDG_CACHE_HOME  (default ~/.cache)
//   Documents                     XDG_DOCUMENTS_DIR of $XDG_CONFIG_HOME/user-dirs.dirs
//                                 (default ~/Documents)
//
// An XDG variable that is empty or not absolute is ignored, as the
// conventions say. Paths are absolute and carry no trailing "/".
//
//   std::vector<std::string> paths = NSSearchPathForDirectoriesInDomains(NSCachesDirectory, NSUserDomainMask, true);
//   if (!paths.empty()) use(paths[0]);
#pragma once

#include <string>
#include <vector>

namespace layer::foundation {

enum NSSearchPathDirectory : unsigned long {
  NSLibraryDirectory = 5,
  NSDocumentDirectory = 9,
  NSCachesDirectory = 13,
  NSApplicationSupportDirectory = 14,
};

enum NSSearchPathDomainMask : unsigned long {
  NSUserDomainMask = 1,
};

// The user's home folder: $HOME when it is an absolute path, otherwise the
// home of the password database's entry for the real user; empty when neither
// is known.
std::string NSHomeDirectory();

// The folders for `directory` in the domains of `domainMask`. Only the user
// domain has folders here; a directory without a mapping, or an unknown home,
// gives an empty list. Without tilde expansion the home prefix reads "~".
std::vector<std::string> NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory directory, unsigned long domainMask,
                                                             bool expandTilde);

}  // namespace layer::foundation
