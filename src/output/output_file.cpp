#include "output/output_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/printable_name.h"
#include "base/run_end.h"
#include "output/free_space.h"
#include "output/pending_files.h"
#include "output/write_all.h"

namespace {

// Preallocation grows with the file, doubling up to this step ahead of the
// writes; a world smaller than one buffer is written at close() and never
// preallocated.
#ifndef VANTREL_OUTPUT_PREALLOCATE_STEP
#define VANTREL_OUTPUT_PREALLOCATE_STEP (uint64_t{64} << 20)
#endif
constexpr uint64_t kPreallocateStep = VANTREL_OUTPUT_PREALLOCATE_STEP;

bool preallocationPays(int fd) {
  // Measured on ext4: its delayed allocation costs the writes dearly, and
  // blocks reserved up front take that away.
  struct statfs info;
  return fstatfs(fd, &info) == 0 && info.f_type == EXT4_SUPER_MAGIC;
}

WriteObserver gWriteObserver = nullptr;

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
  if (!openRoute(route_, path)) {
    openError_ = errno;
    release();
    return false;
  }
  fd_ = routeFd(route_);
  asyncAllowed_ = routeMadeTheFile(route_);
  preallocating_ = routeHasTemporaryFile(route_) && preallocationPays(fd_);
  return true;
}

const std::string& OutputFile::temporaryName() const {
  static const std::string kNone;
  if (const ReplaceRoute* replace = std::get_if<ReplaceRoute>(&route_))
    return replace->temporary.name;
  if (const CopyBackRoute* copy = std::get_if<CopyBackRoute>(&route_)) return copy->temporary.name;
  return kNone;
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
  fd_ = -1;  // the route's, which finish() or discard() closed
  if (signalsBegun_) endOutputSignals();
  signalsBegun_ = false;
}

void OutputFile::discard() {
  // No write may land after the cleanup below.
  ring_.stop();
  discardRoute(route_);
  release();
}

void OutputFile::fail(int error) {
  discard();
  setFailureReason(failureReasonFor(displayName_, error));
  failRun(writeFailure_);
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
    if (!writeToRoute(route_, buffer_, used_)) fail();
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
  const int error = finishRoute(route_, RouteEnd{written_, buffers_[0], kBufferSize, displayName_});
  if (error != 0) fail(error > 0 ? error : 0);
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
  const bool written =
      ring_.running() ? place(written_, bytes, length) : writeToRoute(route_, bytes, length);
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
  if (const int targetFd = routeCopyTargetFd(route_); targetFd >= 0) {
    // The target is written over in place: beyond the temporary file, it
    // needs the room by which the world passes its old size.
    struct stat target;
    if (fstat(targetFd, &target) != 0) return;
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
      int64_t targetFree = freeBytesFor(targetFd);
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
