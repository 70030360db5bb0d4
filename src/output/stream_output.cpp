#include "output/stream_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "output/pending_files.h"

namespace {

// Read by the cut, which a signal may run: plain values, set by the owner
// with the ending signals blocked where two of them must agree.
struct Tracking {
  volatile sig_atomic_t armed;       // a regular file whose writes are tracked
  volatile sig_atomic_t begun;       // the first write has landed: `start` is known
  volatile sig_atomic_t contiguous;  // every write so far landed right after the one before
  int fd;
  bool append;
  off_t start;     // where the run's first byte lies
  off_t end;       // where its last write ended
  off_t inFlight;  // the size of a write under way (it may have landed when a signal comes)
};

Tracking gTracking;

void cutBack() {
  Tracking& t = gTracking;
  if (!t.armed) return;
  t.armed = 0;
  if (!t.begun || !t.contiguous) return;
  struct stat info;
  off_t at = lseek(t.fd, 0, SEEK_CUR);
  if (at < 0 || fstat(t.fd, &info) != 0 || info.st_size != at) return;
  // Where the file ends is where this run's last write ended, or the end of
  // the write under way when it landed whole right after it.
  if (at != t.end && !(t.inFlight > 0 && at == t.end + t.inFlight)) return;
  // The offset goes back too, so that a later write by the shell lands
  // right after what was there before, not past a hole.
  if (ftruncate(t.fd, t.start) != 0 || (!t.append && lseek(t.fd, t.start, SEEK_SET) < 0)) {
    // Nothing more can be done; the run reports its failure or ends.
  }
}

}  // namespace

int openStandardOutput() {
  int fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) return -1;
  struct stat info;
  int flags = fcntl(fd, F_GETFL);
  if (fstat(fd, &info) != 0 || flags < 0) {
    close(fd);
    return -1;
  }
  if (!S_ISREG(info.st_mode)) return fd;
  off_t at = lseek(fd, 0, SEEK_CUR);
  if (at < 0) return fd;
  PendingFileGuard guard;
  Tracking& t = gTracking;
  t.fd = fd;
  t.append = (flags & O_APPEND) != 0;
  t.start = at;  // where an append begins is known only after the first write
  t.end = at;
  t.inFlight = 0;
  t.begun = t.append ? 0 : 1;
  t.contiguous = 1;
  t.armed = 1;
  setPendingCut(cutBack);
  return fd;
}

bool writeStandardOutput(int fd, const char* from, size_t left) {
  Tracking& t = gTracking;
  const bool tracked = t.armed && t.fd == fd;
  while (left > 0) {
    if (tracked) t.inFlight = static_cast<off_t>(left);
    ssize_t written = ::write(fd, from, left);
    if (written <= 0) {
      if (tracked) t.inFlight = 0;
      if (written < 0 && errno == EINTR) continue;
      return false;
    }
    if (tracked) {
      int error = errno;
      off_t at = lseek(fd, 0, SEEK_CUR);
      PendingFileGuard guard;  // the cut sees the three values agree
      if (at < 0) {
        t.contiguous = 0;
      } else if (!t.begun) {
        t.start = at - written;
        t.begun = 1;
      } else if (at - written != t.end) {
        t.contiguous = 0;  // another writer's bytes lie between
      }
      t.end = at;
      t.inFlight = 0;
      errno = error;
    }
    from += written;
    left -= static_cast<size_t>(written);
  }
  return true;
}

void cutBackStandardOutput() {
  PendingFileGuard guard;
  cutBack();
  setPendingCut(nullptr);
}

void endStandardOutput() {
  PendingFileGuard guard;
  gTracking.armed = 0;
  setPendingCut(nullptr);
}
