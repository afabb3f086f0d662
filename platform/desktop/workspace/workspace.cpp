/*
 * Answers which desktop applications can open an item and starts one of them, using GIO's
 * registry. The queries first turn a URL into a content type, then ask GIO for the applications
 * registered for that type and report each as the URL of its desktop entry file. Opening a file
 * goes the other way: a caller's string is resolved to a desktop entry, and only when none is
 * found may it be run as an executable path. GIO errors are not passed on; callers see an empty
 * result or false.
 */
#include "platform/desktop/workspace/workspace.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "platform/desktop/dbus_connection/dbus_connection.h"

namespace layer::desktop {

namespace {

struct GFree {
  void operator()(gpointer p) const noexcept { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Owns both the list nodes and one reference to each element, so an element that must outlive the
// list needs a reference of its own.
struct AppInfoListFree {
  void operator()(GList* list) const noexcept { g_list_free_full(list, g_object_unref); }
};
using AppInfoList = std::unique_ptr<GList, AppInfoListFree>;

// Yields nothing for a null application, so callers can pass a failed lookup straight in, and
// nothing for an entry that has no file behind it.
std::optional<std::string> urlOfApplication(GAppInfo* info) {
  if (info == nullptr || !G_IS_DESKTOP_APP_INFO(info)) return std::nullopt;
  const char* filename = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(info));
  if (filename == nullptr) return std::nullopt;
  return layer::foundation::fileURLText(filename);
}

// The size test comes first because the subtraction is unsigned and would wrap for a text shorter
// than the suffix.
bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string caseFolded(const std::string& text) {
  GCharPtr folded(g_utf8_casefold(text.c_str(), -1));
  return folded ? folded.get() : text;
}

// The installed application whose name, in any case, or whose command is
// `name`.
GObjectPtr<GAppInfo> applicationNamed(const std::string& name) {
  AppInfoList all(g_app_info_get_all());
  const std::string wanted = caseFolded(name);
  // The first command match is only remembered, since a later entry whose display name matches
  // takes precedence over it.
  GAppInfo* byCommand = nullptr;
  for (GList* item = all.get(); item != nullptr; item = item->next) {
    auto* info = static_cast<GAppInfo*>(item->data);
    const char* displayName = g_app_info_get_name(info);
    if (displayName != nullptr && caseFolded(displayName) == wanted) {
      // The extra reference is taken before the list is freed on return; without it the result
      // would dangle.
      return GObjectPtr<GAppInfo>(G_APP_INFO(g_object_ref(info)));
    }
    const char* executable = g_app_info_get_executable(info);
    if (byCommand == nullptr && executable != nullptr) {
      // Only the last path component is compared, and case matters here: "/usr/bin/player" matches
      // "player" but not "Player".
      GCharPtr base(g_path_get_basename(executable));
      if (name == base.get()) byCommand = info;
    }
  }
  return GObjectPtr<GAppInfo>(byCommand ? G_APP_INFO(g_object_ref(byCommand)) : nullptr);
}

// A string with a slash is treated purely as a path and never looked up by ID or name; null for
// one not ending in ".desktop" lets openFileWithApplication try it as an executable.
GObjectPtr<GAppInfo> desktopApplication(const std::string& application) {
  if (application.find('/') != std::string::npos) {
    if (!endsWith(application, ".desktop")) return nullptr;
    return GObjectPtr<GAppInfo>(reinterpret_cast<GAppInfo*>(g_desktop_app_info_new_from_filename(application.c_str())));
  }
  // "org.example.Player" is skipped as it stands and tried as "org.example.Player.desktop"; an ID
  // that already has the suffix is tried unchanged first.
  for (const std::string& id : {application, application + ".desktop"}) {
    if (!endsWith(id, ".desktop")) continue;
    if (GDesktopAppInfo* info = g_desktop_app_info_new(id.c_str())) return GObjectPtr<GAppInfo>(G_APP_INFO(info));
  }
  return applicationNamed(application);
}

bool isExecutableFile(const std::string& path) {
  struct stat st {};
  // The regular file test is needed because directories usually carry execute permission too.
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// An executable given by path gets the file as its only argument. g_spawn
// runs it through an intermediate child, so it is reaped and never waited for.
bool spawnWithFile(const std::string& executable, const std::string& path) {
  const gchar* argv[] = {executable.c_str(), path.c_str(), nullptr};
  return g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_STDIN_FROM_DEV_NULL, nullptr, nullptr,
                       nullptr, nullptr) == TRUE;
}

}  // namespace

std::optional<std::string> contentTypeForURL(CFURLRef url) {
  if (url == nullptr) return std::nullopt;
  std::optional<std::string> path = layer::foundation::fileSystemPath(url);
  if (!path) {
    const std::string scheme = layer::foundation::scheme(url);
    if (scheme.empty()) return std::nullopt;
    return "x-scheme-handler/" + scheme;
  }
  GObjectPtr<GFile> file(g_file_new_for_path(path->c_str()));
  GObjectPtr<GFileInfo> info(
      g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
  if (info) {
    const char* type = g_file_info_get_content_type(info.get());
    if (type != nullptr) return std::string(type);
  }
  // Reached when the query fails, as for a missing file; with no data passed, the guess rests on
  // the name alone.
  GCharPtr guessed(g_content_type_guess(path->c_str(), nullptr, 0, nullptr));
  if (!guessed) return std::nullopt;
  return std::string(guessed.get());
}

std::optional<std::string> defaultApplicationURLForURL(CFURLRef url) {
  std::optional<std::string> type = contentTypeForURL(url);
  if (!type) return std::nullopt;
  GObjectPtr<GAppInfo> info(g_app_info_get_default_for_type(type->c_str(), FALSE));
  return urlOfApplication(info.get());
}

std::vector<std::string> applicationURLsForURL(CFURLRef url) {
  std::vector<std::string> urls;
  std::optional<std::string> type = contentTypeForURL(url);
  if (!type) return urls;
  AppInfoList all(g_app_info_get_all_for_type(type->c_str()));
  for (GList* item = all.get(); item != nullptr; item = item->next) {
    // Entries without a file are left out, so the result can be shorter than GIO's list but keeps
    // its order.
    if (std::optional<std::string> app = urlOfApplication(static_cast<GAppInfo*>(item->data))) urls.push_back(*app);
  }
  return urls;
}

bool openFileWithApplication(const std::string& path, const std::string& application) {
  if (path.empty() || application.empty()) return false;
  // c_str() would end at an embedded null character, so a different, shorter path or name would be
  // used.
  if (path.find('\0') != std::string::npos || application.find('\0') != std::string::npos) return false;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;

  keepSharedSessionBusFromEndingTheProcess();
  if (GObjectPtr<GAppInfo> app = desktopApplication(application)) {
    GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
    // A one-node list on the stack suffices because the launch call does not take ownership of the
    // list or the file.
    GList files = {file.get(), nullptr, nullptr};
    // Once a desktop entry is found its launch result is final; a failure does not fall through to
    // the executable branch.
    return g_app_info_launch(app.get(), &files, nullptr, nullptr) == TRUE;
  }
  if (application.find('/') != std::string::npos && isExecutableFile(application)) {
    GObjectPtr<GFile> file(g_file_new_for_path(path.c_str()));
    // Makes a relative path absolute, so a file named "-x" reaches the program as "/dir/-x" and
    // cannot be read as an option.
    GCharPtr absolute(g_file_get_path(file.get()));
    return spawnWithFile(application, absolute ? absolute.get() : path);
  }
  return false;
}

bool openURLWithDefaultApplication(const std::string& url) {
  if (url.empty() || url.find('\0') != std::string::npos) return false;
  keepSharedSessionBusFromEndingTheProcess();
  return g_app_info_launch_default_for_uri(url.c_str(), nullptr, nullptr) == TRUE;
}

}  // namespace layer::desktop
