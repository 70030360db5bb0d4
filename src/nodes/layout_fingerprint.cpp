/*
 * Hashes a layout's bytes with SHA-256, at once or through an object given a descriptor by start()
 * and asked for the digest by wait(). Both ways run tryFingerprintOf, where true with an empty
 * digest means there was no regular file to hash.
 */
#include "nodes/layout_fingerprint.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "base/heap_array.h"
#include "base/sha256.h"

namespace {

constexpr size_t kReadBytes = size_t{1} << 20;

}  // namespace

bool tryFingerprintOf(int fd, std::string& digest, int& error) {
  digest.clear();
  if (fd < 0) return true;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return true;
  HeapArray<char> buffer(kReadBytes);
  Sha256 hash;
  for (off_t at = 0;;) {
    const ssize_t got = pread(fd, buffer.data(), kReadBytes, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = errno;
      return false;
    }
    if (got == 0) break;
    hash.add(buffer.data(), static_cast<size_t>(got));
    // A short read only advances the offset; a read of zero bytes ends the loop.
    at += got;
  }
  digest = hash.hexDigest();
  return true;
}

bool tryLayoutFingerprint(const char* layoutPath, std::string& digest, int& error) {
  digest.clear();
  // "-" is standard input, already read: its bytes cannot be read again.
  if (std::string_view(layoutPath) == "-") return true;
  const int fd = open(layoutPath, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return false;
  }
  const bool read = tryFingerprintOf(fd, digest, error);
  close(fd);
  return read;
}

LayoutHashing::~LayoutHashing() {
  // The thread reads from fd_, so it must end before the close.
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) close(fd_);
}

void LayoutHashing::hash() {
  // An exception leaving the thread's function would end the process.
  try {
    read_ = tryFingerprintOf(fd_, digest_, error_);
  } catch (...) {
    read_ = false;  // out of memory
    error_ = ENOMEM;
  }
  done_ = true;
}

void LayoutHashing::start(int fd, bool background) {
  started_ = true;
  fd_ = fd;
  if (background) thread_ = std::jthread([this] { hash(); });
}

bool LayoutHashing::wait(std::string& digest, int& error) {
  // The join makes the thread's plain writes, done_ included, visible here; later calls return the
  // stored result.
  if (thread_.joinable()) thread_.join();
  if (!done_) hash();
  digest = digest_;
  error = error_;
  return read_;
}
