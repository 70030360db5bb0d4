#include "output/output_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/printable_name.h"
#include "base/run_end.h"
#include "output/output_target.h"
#include "output/free_space.h"
#include "output/pending_files.h"
#include "output/write_all.h"
#include "output/stream_output.h"
#include "output/test_pause.h"

namespace {

// Preallocation grows with the file, doubling up to this step ahead of the
// writes; a world smaller than one buffer is written at close() and never
// preallocated.
#ifndef VANTREL_OUTPUT_PREALLOCATE_STEP
#define VANTREL_OUTPUT_PREALLOCATE_STEP (uint64_t{64} << 20)
#endif
constexpr uint64_t kPreallocateStep = VANTREL_OUTPUT_PREALLOCATE_STEP;

// Whether a world that takes the place of an old one is forced to the disk
// (fdatasync) before the rename, or at the end of the copy into the old
// file: then a power loss leaves the old world or the whole new one on any
// file system, not only on ext4, whose rename over an old file writes the
// new one out anyway. Measured on ext4, it costs little for that reason
// (docs/reliability.md). A new name has no old world to keep and is not
// synced. Fuzz builds, which replace one file at every input, turn it off.
#ifndef VANTREL_OUTPUT_DATASYNC
#define VANTREL_OUTPUT_DATASYNC 1
#endif
constexpr bool kDataSync = VANTREL_OUTPUT_DATASYNC != 0;

constexpr std::string_view kTemporaryTag = ".vantrel-";
constexpr size_t kRandomLength = 6;

// ".NAME.vantrel-XXXXXX", the name shortened when the whole would pass the
// longest name a folder can hold.
std::string temporaryNameFor(const std::string& name) {
  static constexpr char kAlphabet[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static unsigned counter = 0;
  unsigned char random[kRandomLength];
  if (getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    unsigned long long mix = static_cast<unsigned long long>(getpid()) * 0x9E3779B97F4A7C15ull ^
                             static_cast<unsigned long long>(std::time(nullptr)) ^
                             ++counter * 0xBF58476D1CE4E5B9ull;
    for (unsigned char& r : random) {
      r = static_cast<unsigned char>(mix);
      mix = mix * 6364136223846793005ull + 1442695040888963407ull;
    }
  }
  size_t keep = std::min(name.size(), size_t{NAME_MAX} - 1 - kTemporaryTag.size() - kRandomLength);
  std::string temporary(1, '.');
  temporary.append(name, 0, keep);
  temporary += kTemporaryTag;
  for (unsigned char r : random) temporary += kAlphabet[r % (sizeof kAlphabet - 1)];
  return temporary;
}

// The system's folder for temporary files: $TMPDIR when it names one, else
// /tmp.
std::string systemTemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && folder[0] == '/' ? folder : "/tmp";
}

// Whether a sticky folder (as /tmp is) keeps the runner from renaming over
// the file: only the file's or the folder's owner (or root) may.
bool stickyFolderRefusesRename(int folderFd, const struct stat& file) {
  struct stat folder;
  if (fstat(folderFd, &folder) != 0 || (folder.st_mode & S_ISVTX) == 0) return false;
  uid_t runner = geteuid();
  return runner != 0 && runner != file.st_uid && runner != folder.st_uid;
}

bool preallocationPays(int fd) {
  // Measured on ext4: its delayed allocation costs the writes dearly, and
  // blocks reserved up front take that away.
  struct statfs info;
  return fstatfs(fd, &info) == 0 && info.f_type == EXT4_SUPER_MAGIC;
}

WriteObserver gWriteObserver = nullptr;

// A copy waits for the lock of another program (another run, say): the user
// is told what the run waits for, on standard error, in one write.
void noteWaitForLock(const std::string& name) {
  std::string line =
      "vantrel: " + name + ": waiting until another program releases its lock on the file\n";
  if (::write(STDERR_FILENO, line.data(), line.size()) < 0) {
    // Nothing to be done: the wait goes on either way.
  }
}

}  // namespace

void setWriteObserver(WriteObserver observer) { gWriteObserver = observer; }

bool OutputFile::open(const char* path, std::string_view writeFailure) {
  writeFailure_ = writeFailure;
  displayName_ = printableOutputName(path);
  buffers_[0] = static_cast<char*>(std::malloc(kBufferSize));
  if (buffers_[0] == nullptr) failOutOfMemory();
  buffer_ = buffers_[0];
  capacity_ = kBufferSize;
  beginOutputSignals();
  signalsBegun_ = true;

  bool opened = false;
  if (std::string_view(path) == kStandardStreamName) {
    fd_ = openStandardOutput();
    opened = fd_ >= 0;
    if (opened) placement_ = Placement::standardOutput;
  } else {
    OutputTarget target = findOutputTarget(path);
    opened = target.replace || target.copy ? openThroughTemporary(target)
                                           : openInPlace(path, std::string());
  }
  if (!opened) {
    openError_ = errno;
    release();
    return false;
  }
  struct stat info;
  if (placement_ == Placement::existingInPlace &&
      !(fstat(fd_, &info) == 0 && S_ISREG(info.st_mode))) {
    placement_ = Placement::stream;
  }
  asyncAllowed_ = runMadeTheFile();
  preallocating_ = (placement_ == Placement::replacement || placement_ == Placement::copied) &&
                   preallocationPays(fd_);
  return true;
}

int OutputFile::createTemporary(const std::string& folder, const std::string& name, mode_t mode) {
  temporaryFolderFd_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (temporaryFolderFd_ < 0) return errno;
  int error = 0;
  {
    PendingFileGuard guard;
    // The handlers are in place before the file exists.
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
      temporaryName_ = temporaryNameFor(name);
      pendingSlot_ = registerPendingFile(temporaryFolderFd_, temporaryName_.c_str());
      if (pendingSlot_ < 0) {
        error = -1;
        break;
      }
      fd_ = openat(temporaryFolderFd_, temporaryName_.c_str(),
                   O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
      if (fd_ >= 0) {
        armPendingFile(pendingSlot_);
        break;
      }
      int openError = errno;
      releasePendingFile(pendingSlot_);
      pendingSlot_ = -1;
      errno = openError;
      if (openError != EEXIST) break;
    }
    if (fd_ < 0 && error == 0) error = errno;
  }
  if (error != 0) {
    ::close(temporaryFolderFd_);
    temporaryFolderFd_ = -1;
    temporaryName_.clear();
  }
  return error;
}

bool OutputFile::openThroughTemporary(const OutputTarget& target) {
  const std::string& name = target.name;
  folderFd_ = ::open(target.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folderFd_ < 0) return false;
  // A file the user may not write is neither replaced nor copied into,
  // though the folder would allow a rename.
  if (target.exists && faccessat(folderFd_, name.c_str(), W_OK, AT_EACCESS) != 0) return false;
  finalName_ = name;
  replacesOld_ = target.exists;
  bool copy = target.copy || (target.exists && stickyFolderRefusesRename(folderFd_, target.info));
  int error = createTemporary(target.folder, name, target.exists ? 0600 : 0666);
  if (error == -1 && !target.exists) {
    // Every slot taken (tests only): a new file is made in place, and the
    // run knows it made it.
    return openInPlace(nullptr, target.folder + "/" + name);
  }
  if (error != 0) {
    // A folder that allows no new file keeps its file's identity: the world
    // is made in the system's folder and copied in. Any other failure (no
    // room, no inode) refuses: nothing is written in place.
    if (!target.exists || !(error == EACCES || error == EPERM)) return false;
    if (createTemporary(systemTemporaryFolder(), name, 0600) != 0) return false;
    copy = true;
  }
  if (copy) {
    placement_ = Placement::copied;
    return openCopyTarget();
  }
  placement_ = Placement::replacement;
  if (target.exists) {
    const struct stat& info = target.info;
    // The owner first, then the mode: a change of owner may clear mode bits.
    if ((info.st_uid != geteuid() || info.st_gid != getegid()) &&
        fchown(fd_, info.st_uid, info.st_gid) != 0) {
      // Not ours to give (only root may): the new file is the runner's, as a copy would be.
    }
    if (fchmod(fd_, info.st_mode & 0777) != 0) {
      discard();
      return false;
    }
  }
  return true;
}

bool OutputFile::openCopyTarget() {
  targetFd_ = openat(folderFd_, finalName_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat info;
  if (targetFd_ < 0 || fstat(targetFd_, &info) != 0 || !S_ISREG(info.st_mode)) {
    discard();
    return false;
  }
  return true;
}

bool OutputFile::openInPlace(const char* path, const std::string& missingPath) {
  if (!missingPath.empty()) {
    // Nothing was there: create it, and know that the run made it.
    fd_ = ::open(missingPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    struct stat info;
    if (fd_ >= 0 && fstat(fd_, &info) == 0) {
      placement_ = Placement::createdInPlace;
      createdPath_ = missingPath;
      createdDevice_ = info.st_dev;
      createdInode_ = info.st_ino;
      return true;
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return false;
  }
  fd_ = ::open(path, O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd_ < 0) return false;
  placement_ = Placement::existingInPlace;
  return true;
}

OutputFile::~OutputFile() {
  discard();
  for (char*& buffer : buffers_) {
    std::free(buffer);
    buffer = nullptr;
  }
}

void OutputFile::release() {
  ring_.stop();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (targetFd_ >= 0) ::close(targetFd_);
  targetFd_ = -1;
  if (folderFd_ >= 0) ::close(folderFd_);
  folderFd_ = -1;
  if (temporaryFolderFd_ >= 0) ::close(temporaryFolderFd_);
  temporaryFolderFd_ = -1;
  if (signalsBegun_) endOutputSignals();
  signalsBegun_ = false;
  placement_ = Placement::none;
}

void OutputFile::removeTemporary() {
  if (pendingSlot_ < 0) return;
  PendingFileGuard guard;
  // Where the temporary file's folder is shared, its name may have been
  // given to another user's file meanwhile: that one is not the run's to
  // remove.
  struct stat ours;
  struct stat named;
  bool swapped =
      fd_ >= 0 && fstat(fd_, &ours) == 0 &&
      fstatat(temporaryFolderFd_, temporaryName_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      (named.st_dev != ours.st_dev || named.st_ino != ours.st_ino);
  if (!swapped) unlinkat(temporaryFolderFd_, temporaryName_.c_str(), 0);
  releasePendingFile(pendingSlot_);
  pendingSlot_ = -1;
}

void OutputFile::discard() {
  // No write may land after the cleanup below.
  ring_.stop();
  switch (placement_) {
    case Placement::replacement: removeTemporary(); break;
    case Placement::copied:
      removeTemporary();
      // Only an I/O error in the middle of the copy gets here with the
      // target changed: emptied, it cannot pass for a whole world.
      if (targetTouched_ && ftruncate(targetFd_, 0) != 0) {
        // Nothing more can be done for it; the run reports the failure.
      }
      break;
    case Placement::createdInPlace: {
      struct stat now;
      if (lstat(createdPath_.c_str(), &now) == 0 && now.st_dev == createdDevice_ &&
          now.st_ino == createdInode_) {
        unlink(createdPath_.c_str());
      }
      break;
    }
    case Placement::existingInPlace:
      if (fd_ >= 0 && ftruncate(fd_, 0) != 0) {
        // Nothing more can be done for it; the run reports the failure.
      }
      break;
    case Placement::standardOutput: cutBackStandardOutput(); break;
    case Placement::stream:
    case Placement::none: break;
  }
  release();
}

void OutputFile::fail(int error) {
  discard();
  setFailureReason(failureReasonFor(displayName_, error));
  failRun(writeFailure_);
}

bool OutputFile::writePlain(const char* from, size_t length) {
  if (placement_ == Placement::standardOutput) return writeStandardOutput(fd_, from, length);
  return writeAll(fd_, from, length) == 0;
}

void OutputFile::preallocate(uint64_t end) {
  if (!preallocating_ || end <= preallocatedEnd_) return;
  // Steps grow with the file (also when placed pieces run ahead of
  // written_), up to kPreallocateStep.
  uint64_t step = std::clamp<uint64_t>(std::max(written_, end), kBufferSize, kPreallocateStep);
  uint64_t from = preallocatedEnd_;
  uint64_t to = std::max(end, from + step);
  sizeToSet_ = true;  // even a refused call may have moved the end
  if (fallocate(fd_, 0, static_cast<off_t>(from), static_cast<off_t>(to - from)) != 0) {
    // Refused (EOPNOTSUPP) or no room for so much ahead: the writes alone
    // tell whether the world fits.
    preallocating_ = false;
    return;
  }
  preallocatedEnd_ = to;
}

void OutputFile::flush() { write(false); }

void OutputFile::write(bool last) {
  if (used_ == 0) return;
  // A world that fits one buffer gets one plain write: setting up a ring
  // and reserving room would cost more than they save.
  if (!ringTried_ && asyncAllowed_ && !last) {
    ringTried_ = true;
    if (ring_.start(fd_)) {
      for (int i = 1; i < WriteRing::kBuffers; ++i) {
        buffers_[i] = static_cast<char*>(std::malloc(kBufferSize));
        if (buffers_[i] == nullptr) {
          discard();
          failOutOfMemory();
        }
      }
    }
  }
  if (!last) preallocate(written_ + used_);
  if (ring_.running()) {
    if (!ring_.submit(current_, buffer_, used_, written_)) fail();
    written_ += used_;
    current_ = (current_ + 1) % WriteRing::kBuffers;
    buffer_ = buffers_[current_];
    if (!ring_.waitFor(current_)) fail();
  } else {
    if (!writePlain(buffer_, used_)) fail();
    written_ += used_;
  }
  used_ = 0;
  if (gWriteObserver != nullptr) gWriteObserver(written_);
}

void OutputFile::append(const char* bytes, size_t length) {
  if (length >= kBufferSize / 4) {
    appendStraight(bytes, length);
    return;
  }
  while (length > 0) {
    if (used_ == capacity_) flush();
    size_t part = std::min(length, capacity_ - used_);
    std::memcpy(buffer_ + used_, bytes, part);
    used_ += part;
    bytes += part;
    length -= part;
  }
}

void OutputFile::close() {
  write(true);
  if (!ring_.drain()) fail();
  ring_.stop();
  if (sizeToSet_ && ftruncate(fd_, static_cast<off_t>(written_)) != 0) fail();
  if (kDataSync && placement_ == Placement::replacement && replacesOld_ && fdatasync(fd_) != 0)
    fail();
  // A world that is copied into its target is copied from this descriptor,
  // never from the temporary file's name, which another user may swap where
  // its folder is shared; so is one whose rename is refused below.
  int source = -1;
  if (placement_ == Placement::copied || placement_ == Placement::replacement) {
    source = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (source < 0) fail();
  }
  if (placement_ == Placement::standardOutput) endStandardOutput();  // whole: nothing to cut
  int result = ::close(fd_);
  fd_ = source;  // closed by release() however the run goes on
  if (result != 0) fail();
  if (placement_ == Placement::replacement) {
    PendingFileGuard guard;
    if (renameat(temporaryFolderFd_, temporaryName_.c_str(), folderFd_, finalName_.c_str()) == 0) {
      releasePendingFile(pendingSlot_);
      pendingSlot_ = -1;
    } else {
      // Refused (a sticky folder, a file made immutable, a security module):
      // the file there may still take the bytes, copied in.
      if (!(errno == EPERM || errno == EACCES || errno == EBUSY)) fail();
      placement_ = Placement::copied;
      if (!openCopyTarget()) failRun(writeFailure_);
    }
  }
  if (placement_ == Placement::copied) {
    if (!copyIntoTarget(fd_)) fail();
    removeTemporary();
  }
  release();
}

// A long run of bytes: while the workers compose the next chunks, this
// thread's only work is the kernel's copy, so the bytes are not copied into
// a buffer first.
void OutputFile::appendStraight(const char* bytes, size_t length) {
  flush();
  preallocate(written_ + length);
  // Writes through the ring carry their offsets and leave the descriptor's
  // position alone, so once it runs these go to their offset too.
  const bool written = ring_.running() ? place(written_, bytes, length) : writePlain(bytes, length);
  if (!written) fail();
  written_ += length;
  if (gWriteObserver != nullptr) gWriteObserver(written_);
}

uint64_t OutputFile::beginPlacing(uint64_t plannedLength) {
  flush();
  preallocate(written_ + plannedLength);
  return written_;
}

bool OutputFile::place(uint64_t offset, const char* bytes, size_t length) const {
  const int error = writeAllAt(fd_, bytes, length, static_cast<off_t>(offset));
  if (error == 0) return true;
  int none = 0;
  placeError_.compare_exchange_strong(none, error > 0 ? error : 0);
  return false;
}

void OutputFile::placedUpTo(uint64_t end) {
  preallocate(end);
  if (gWriteObserver != nullptr) gWriteObserver(end);
}

void OutputFile::endPlacing(uint64_t length, bool failed) {
  if (failed) fail(placeError_.load());
  const uint64_t end = written_ + length;
  // Plain writes go on from the descriptor's position, which must pass the
  // placed bytes; writes through the ring carry their offsets.
  if (!ring_.running() && lseek(fd_, static_cast<off_t>(end), SEEK_SET) < 0) fail();
  written_ = end;
  sizeToSet_ = true;  // placed bytes at the very end may lie past the preallocated size
  if (gWriteObserver != nullptr) gWriteObserver(written_);
}

void OutputFile::needRoom(uint64_t bytes, bool exact) {
  struct stat file;
  if (bytes == 0 || fd_ < 0 || fstat(fd_, &file) != 0 || !S_ISREG(file.st_mode)) return;
  const uint64_t held = static_cast<uint64_t>(file.st_blocks) * 512;  // already this file's
  uint64_t need = bytes > held ? bytes - held : 0;
  int64_t free = freeBytesFor(fd_);
  if (placement_ == Placement::copied) {
    // The target is written over in place: beyond the temporary file, it
    // needs the room by which the world passes its old size.
    struct stat target;
    if (fstat(targetFd_, &target) != 0) return;
    const uint64_t old = static_cast<uint64_t>(target.st_size);
    const uint64_t growth = bytes > old ? bytes - old : 0;
    // On one file system both count against its free space, and against
    // one quota where both files have one owner and group (or the runner is
    // root, whom quotas do not hold); the growth of another's file counts
    // against their quota, so it is checked alone, as on another disk.
    const bool oneCharge =
        geteuid() == 0 || (target.st_uid == file.st_uid && target.st_gid == file.st_gid);
    if (target.st_dev == file.st_dev && oneCharge) {
      need += growth;
    } else {
      int64_t targetFree = freeBytesFor(targetFd_);
      if (targetFree >= 0 && growth > static_cast<uint64_t>(targetFree)) {
        need = growth;
        free = targetFree;
      }
    }
  }
  if (free < 0 || need <= static_cast<uint64_t>(free)) return;
  const std::string words = writeFailure_.substr(0, writeFailure_.find_last_not_of(".\n") + 1);
  discard();
  failRun(words + ": the world needs " + (exact ? "" : "at least ") + std::to_string(need) +
          " bytes, and only " + std::to_string(free) + " are free.\n");
}

bool OutputFile::copyIntoTarget(int source) {
  pauseForTest("VANTREL_TEST_PAUSE_BEFORE_COPY");
  // The lock keeps a second run from copying into the target meanwhile. It
  // is waited for with the signals deliverable: a run interrupted while it
  // waits keeps the old file and ends as the signal would.
  if (flock(targetFd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) noteWaitForLock(displayName_);
    while (flock(targetFd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  // The ending signals wait until the target is whole again (SIGKILL
  // cannot), in every thread: the workers never take them.
  PendingFileGuard guard;
  // Room first: a size limit or a full disk refuses before the old file
  // changes at all.
  struct rlimit limit;
  bool fits = !(getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
                written_ > limit.rlim_cur);
  if (fits && written_ > 0 &&
      fallocate(targetFd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(written_)) != 0) {
    fits = !(errno == ENOSPC || errno == EDQUOT || errno == EFBIG);
  }
  bool copied = fits;
  if (fits) {
    targetTouched_ = true;
    copied = copyBytes(source) && ftruncate(targetFd_, static_cast<off_t>(written_)) == 0 &&
             (!kDataSync || fdatasync(targetFd_) == 0);
  }
  if (copied) targetTouched_ = false;
  return copied;  // the lock goes with the descriptor
}

bool OutputFile::copyBytes(int source) {
  off_t in = 0;
  off_t out = 0;
  uint64_t left = written_;
  bool kernelCopy = true;
  bool firstPiece = true;
  while (left > 0) {
    size_t part = static_cast<size_t>(std::min<uint64_t>(left, kBufferSize));
    ssize_t done = -1;
    if (kernelCopy) {
      done = copy_file_range(source, &in, targetFd_, &out, part, 0);
      if (done < 0 &&
          (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) &&
          out == 0) {
        kernelCopy = false;  // not between these files: through the buffer
        continue;
      }
    } else {
      done = pread(source, buffers_[0], part, in);
      if (done > 0 && writeAllAt(targetFd_, buffers_[0], static_cast<size_t>(done), out) != 0)
        return false;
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
