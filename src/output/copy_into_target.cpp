#include "output/copy_into_target.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "output/file_system.h"
#include "output/pending_files.h"
#include "output/test_pause.h"
#include "output/write_all.h"

namespace {

// A copy waits for the lock of another program (another run, say): the user
// is told what the run waits for, on standard error, in one write.
void noteWaitForLock(const std::string& name) {
  std::string line =
      "vantrel: " + name + ": waiting until another program releases its lock on the file\n";
  if (::write(STDERR_FILENO, line.data(), line.size()) < 0) {
    // Nothing to be done: the wait goes on either way.
  }
}

bool copyBytes(int source, int target, uint64_t length, char* buffer, size_t bufferSize) {
  const FileSystem& calls = fileSystem();
  off_t in = 0;
  off_t out = 0;
  uint64_t left = length;
  bool kernelCopy = true;
  bool firstPiece = true;
  while (left > 0) {
    size_t part = static_cast<size_t>(std::min<uint64_t>(left, bufferSize));
    ssize_t done = -1;
    if (kernelCopy) {
      done = calls.copyFileRange(source, &in, target, &out, part);
      if (done < 0 &&
          (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) &&
          out == 0) {
        kernelCopy = false;  // not between these files: through the buffer
        continue;
      }
    } else {
      done = pread(source, buffer, part, in);
      if (done > 0 && writeAllAt(target, buffer, static_cast<size_t>(done), out) != 0) return false;
      if (done > 0) {
        in += done;
        out += done;
      }
    }
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    left -= static_cast<uint64_t>(done);
    if (firstPiece && left > 0) pauseForTest("VANTREL_TEST_PAUSE_IN_COPY");
    firstPiece = false;
  }
  return true;
}

}  // namespace

bool openCopyTarget(CopyTarget& target, int folderFd, const std::string& name) {
  target.fd = openat(folderFd, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat info;
  if (target.fd >= 0 && fstat(target.fd, &info) == 0 && S_ISREG(info.st_mode)) return true;
  closeCopyTarget(target);
  return false;
}

bool copyIntoTarget(CopyTarget& target, int source, uint64_t length, char* buffer,
                    size_t bufferSize, bool sync, const std::string& shownName) {
  pauseForTest("VANTREL_TEST_PAUSE_BEFORE_COPY");
  // The lock keeps a second run from copying into the target meanwhile. It
  // is waited for with the signals deliverable: a run interrupted while it
  // waits keeps the old file and ends as the signal would.
  if (flock(target.fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) noteWaitForLock(shownName);
    while (flock(target.fd, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  // The ending signals wait until the target is whole again (SIGKILL
  // cannot), in every thread: the workers never take them.
  PendingFileGuard guard;
  // Room first: a size limit or a full disk refuses before the old file
  // changes at all.
  struct rlimit limit;
  bool fits = !(getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
                length > limit.rlim_cur);
  if (fits && length > 0 &&
      fallocate(target.fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(length)) != 0) {
    fits = !(errno == ENOSPC || errno == EDQUOT || errno == EFBIG);
  }
  if (!fits) return false;
  const FileSystem& calls = fileSystem();
  target.touched = true;
  const bool copied = copyBytes(source, target.fd, length, buffer, bufferSize) &&
                      calls.ftruncate(target.fd, static_cast<off_t>(length)) == 0 &&
                      (!sync || calls.fdatasync(target.fd) == 0);
  if (copied) target.touched = false;
  return copied;  // the lock goes with the descriptor
}

void abandonCopyTarget(CopyTarget& target) {
  if (target.touched && target.fd >= 0 && ftruncate(target.fd, 0) != 0) {
    // Nothing more can be done for it; the run reports the failure.
  }
  target.touched = false;
  closeCopyTarget(target);
}

void closeCopyTarget(CopyTarget& target) {
  if (target.fd >= 0) ::close(target.fd);
  target.fd = -1;
}
