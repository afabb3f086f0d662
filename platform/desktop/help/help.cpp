/*
 * Turns the help folder name in a bundle's Info.plist into a path on disk and hands it to the
 * desktop's default application as a file URL. The name is read and checked first, then candidate
 * folders are tried in order, and the first that exists is searched for an index page. Both
 * showHelp overloads only post this work to the main queue, so its result is dropped there.
 */
#include "platform/desktop/help/help.h"

#include <sys/stat.h>

#include "platform/desktop/main_queue/main_queue.h"
#include "platform/desktop/workspace/workspace.h"
#include "platform/foundation/core_foundation/cf_url.h"

namespace layer::desktop {

namespace {

using layer::foundation::Bundle;
using layer::foundation::PropertyList;

// stat follows symbolic links, so a link to a folder counts as a folder; a failed stat counts as
// absent.
bool exists(const std::string& path, bool folder) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && (folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode));
}

// The folder's name as the Info.plist gives it: one name inside the
// resources, never a path that leads out of them.
std::optional<std::string> helpBookFolderName(const Bundle& bundle) {
  try {
    const PropertyList* folder = bundle.objectForInfoDictionaryKey("CFBundleHelpBookFolder");
    if (folder == nullptr || folder->kind() != PropertyList::Kind::string) return std::nullopt;
    const std::string& name = folder->stringValue();
    // Without a slash the name is a single path component: "a/b" and "../.." both yield no name.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return std::nullopt;
    return name;
  } catch (const layer::foundation::Exception&) {
    return std::nullopt;  // an unreadable Info.plist names no help
  }
}

}  // namespace

std::optional<std::string> helpBookPath(const Bundle& bundle) {
  std::optional<std::string> name = helpBookFolderName(bundle);
  if (!name) return std::nullopt;
  const std::string resources = bundle.resourcePath();
  std::vector<std::string> candidates;
  for (const std::string& language : Bundle::preferredLocalizations()) {
    candidates.push_back(resources + "/" + language + ".lproj/" + *name);
  }
  candidates.push_back(resources + "/" + *name);
  for (const std::string& folder : candidates) {
    if (!exists(folder, true)) continue;
    for (const char* index : {"/index.html", "/index.htm"}) {
      if (exists(folder + index, false)) return folder + index;
    }
    // The first existing folder decides: without an index page it is returned itself, even if a
    // later candidate has one.
    return folder;
  }
  return std::nullopt;
}

bool openHelpBook(const Bundle& bundle) {
  std::optional<std::string> path = helpBookPath(bundle);
  return path && openURLWithDefaultApplication(layer::foundation::fileURLText(*path));
}

void showHelp(const Bundle& bundle) {
  // The bundle is captured by value because the task may run after the caller's object is gone.
  MainQueue::shared().post([bundle] { openHelpBook(bundle); });
}

void showHelp() {
  MainQueue::shared().post([] {
    try {
      openHelpBook(Bundle::mainBundle());
    } catch (const layer::foundation::Exception&) {
      // No main bundle to be found: no help to show.
    }
  });
}

}  // namespace layer::desktop
