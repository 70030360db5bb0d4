#include "nodes/layout_fingerprint.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "base/heap_array.h"
#include "base/printable_name.h"
#include "base/run_end.h"
#include "base/sha256.h"

namespace {

constexpr size_t kReadBytes = size_t{1} << 20;

[[noreturn]] void cannotRead(const char* path, int error) {
  failRun(printableName(path) + ": cannot read the file: " + std::strerror(error) + ".\n");
}

}  // namespace

bool tryLayoutFingerprint(const char* layoutPath, std::string& digest, int& error) {
  digest.clear();
  // "-" is standard input, already read: its bytes cannot be read again.
  if (std::string_view(layoutPath) == "-") return true;
  int fd = open(layoutPath, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return false;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return true;
  }
  HeapArray<char> buffer(kReadBytes);
  Sha256 hash;
  for (;;) {
    ssize_t got = read(fd, buffer.data(), kReadBytes);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = errno;
      close(fd);
      return false;
    }
    if (got == 0) break;
    hash.add(buffer.data(), static_cast<size_t>(got));
  }
  close(fd);
  digest = hash.hexDigest();
  return true;
}

std::string layoutFingerprint(const char* layoutPath) {
  std::string digest;
  int error = 0;
  if (!tryLayoutFingerprint(layoutPath, digest, error)) cannotRead(layoutPath, error);
  return digest;
}

void LayoutHashing::start(const char* layoutPath) {
  started_ = true;
  thread_ = std::jthread([this, layoutPath] {
    try {
      read_ = tryLayoutFingerprint(layoutPath, digest_, error_);
    } catch (...) {
      read_ = false;  // out of memory: met again on the caller's own try
    }
  });
}

bool LayoutHashing::wait(std::string& digest, int& error) {
  if (thread_.joinable()) thread_.join();
  digest = digest_;
  error = error_;
  return read_;
}
