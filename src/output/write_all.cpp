#include "output/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace {

// The one loop: `write` writes what it can of a piece at a count of bytes
// done, as write() or pwrite() does.
template <typename Write>
int writeEverything(const char* from, size_t length, Write write) {
  size_t done = 0;
  while (done < length) {
    const ssize_t written = write(from + done, length - done, done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return written < 0 ? errno : -1;
    done += static_cast<size_t>(written);
  }
  return 0;
}

}  // namespace

int writeAll(int fd, const char* from, size_t length) {
  return writeEverything(
      from, length, [fd](const char* at, size_t left, size_t) { return ::write(fd, at, left); });
}

int writeAllAt(int fd, const char* from, size_t length, off_t offset) {
  return writeEverything(from, length, [fd, offset](const char* at, size_t left, size_t done) {
    return ::pwrite(fd, at, left, offset + static_cast<off_t>(done));
  });
}
