/*
 * Answers questions about files through POSIX calls and reports failure by value. The manager has
 * no state, so one shared constant instance serves its callers. Directory streams and descriptors
 * belong to small guards that close them on every return path.
 */
#include "platform/foundation/file_manager/file_manager.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace layer::foundation {

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

struct FdCloser {
  int fd;
  ~FdCloser() { close(fd); }
};

}  // namespace

const FileManager& FileManager::defaultManager() {
  static const FileManager manager;
  return manager;
}

std::optional<std::vector<std::string>> FileManager::contentsOfDirectoryAtPath(const std::string& path) const {
  std::unique_ptr<DIR, DirCloser> dir(opendir(path.c_str()));
  if (!dir) return std::nullopt;
  std::vector<std::string> names;
  for (;;) {
    // readdir returns null both at the end and on an error; only errno, cleared before each call,
    // tells them apart.
    errno = 0;
    const dirent* entry = readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) return std::nullopt;  // a listing cut short is no listing
      break;
    }
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool FileManager::fileExistsAtPath(const std::string& path, bool* isDirectory) const {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return false;
  // Written only when something exists; otherwise the caller's value stays as it was.
  if (isDirectory) *isDirectory = S_ISDIR(info.st_mode);
  return true;
}

bool FileManager::isDirectoryNotLinkAtPath(const std::string& path) const {
  struct stat info;
  // lstat looks at the link itself, where stat would follow it to the folder.
  return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<std::string> FileManager::contentsAtPath(const std::string& path, size_t maxBytes, bool* tooLarge) const {
  if (tooLarge) *tooLarge = false;
  // O_NONBLOCK lets the open of a FIFO without a writer return at once, so that the type check
  // below can refuse it.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  FdCloser closer{fd};
  struct stat info;
  // Asking the open descriptor, not the path, judges the very file that will be read, even if the
  // path is replaced meanwhile.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  auto refuse = [&] {
    if (tooLarge) *tooLarge = true;
    return std::nullopt;
  };
  if (static_cast<uintmax_t>(info.st_size) > maxBytes) return refuse();
  std::string bytes;
  bytes.reserve(static_cast<size_t>(info.st_size));
  char buffer[16384];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    // The bytes held never exceed maxBytes, so the subtraction cannot wrap. With a limit of 5 and
    // 3 bytes held, a chunk of 3 is refused.
    if (static_cast<size_t>(n) > maxBytes - bytes.size()) return refuse();
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return bytes;
}

}  // namespace layer::foundation
