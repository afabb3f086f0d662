/*
 * Gives random access to bytes held either behind an open descriptor or in a vector, through one
 * interface. Opening a path checks for a regular file and records its length once. Each read names
 * its own offset, so reads share no position, and it either fills the whole request or returns
 * false.
 */
#include "platform/audiotoolbox/file/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/audiotoolbox/audio_file.h"

namespace layer::audio {

namespace {

class FileSource final : public ByteSource {
 public:
  FileSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
  // The source owns the descriptor from construction on, so nothing else may close it.
  ~FileSource() override { ::close(fd_); }
  uint64_t size() const override { return size_; }
  bool readAt(uint64_t offset, void* into, size_t size) const override {
    auto* out = static_cast<uint8_t*>(into);
    while (size > 0) {
      // pread may deliver less than asked, so the loop continues after the bytes it got. A result
      // of 0 is the end of the file and fails the read, possibly with part of the buffer written.
      ssize_t n = ::pread(fd_, out, size, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      out += n;
      size -= static_cast<size_t>(n);
      offset += static_cast<uint64_t>(n);
    }
    return true;
  }

 private:
  int fd_;
  uint64_t size_;
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  uint64_t size() const override { return bytes_.size(); }
  bool readAt(uint64_t offset, void* into, size_t size) const override {
    // Subtracting only after the offset check avoids offset + size, which could wrap.
    if (offset > bytes_.size() || size > bytes_.size() - offset) return false;
    if (size > 0) std::memcpy(into, bytes_.data() + offset, size);
    return true;
  }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace

OSStatus openFileSource(const std::string& path, std::unique_ptr<ByteSource>& out) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return kAudioFileFileNotFoundError;
    if (errno == EACCES || errno == EPERM) return kAudioFilePermissionsError;
    return kAudioFileUnspecifiedError;
  }
  struct stat st;
  // Testing the descriptor, not the path, examines the very object that was opened. No FileSource
  // owns fd yet, so the failure path has to close it.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return kAudioFileUnspecifiedError;
  }
  out = std::make_unique<FileSource>(fd, static_cast<uint64_t>(st.st_size));
  return noErr;
}

std::unique_ptr<ByteSource> memorySource(std::vector<uint8_t> bytes) {
  return std::make_unique<MemorySource>(std::move(bytes));
}

}  // namespace layer::audio
