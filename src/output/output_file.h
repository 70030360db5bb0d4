#pragma once

#include <sys/types.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "output/output_routes.h"
#include "output/write_ring.h"

// Fuzz builds use a small buffer, so that small worlds reach the flushes.
#ifndef VANTREL_OUTPUT_BUFFER_SIZE
#define VANTREL_OUTPUT_BUFFER_SIZE (size_t{1} << 20)
#endif

// The file a writer fills: bytes composed straight into large buffers and
// handed to the kernel with few system calls. It knows nothing of what it
// holds; its caller names the one line that a failed write or close ends the
// run with.
//
// Replacing, not overwriting: when the name leads (after its symbolic links)
// to a regular file with one link, or to nothing yet, the bytes go into a new
// temporary file beside it (".NAME.vantrel-XXXXXX", created exclusively),
// which takes the old file's permission bits and owner (a new one gets 0666
// less the umask) and is renamed over the final name only when the last byte
// is written and the file closed without error. Until then the old file is
// untouched; a symbolic link stays and leads to the new file.
//
// A file that cannot be replaced by a rename keeps its identity: a file with
// several hard links, one in a folder the runner may not write, a sticky
// folder's file of another owner, or one whose rename is refused at the end.
// The world is still written whole to a temporary file first (beside the
// file where the folder allows, else in $TMPDIR or /tmp), then copied into
// the file under an exclusive lock (flock) on it, with the ending signals
// held, and the file cut to the new length. Room is checked before the first
// byte changes (the size limit, and space reserved with fallocate where the
// file system can); only an I/O error during that copy, or SIGKILL, can
// still damage the old file, and such an error empties it.
//
// A world that takes an old one's place is forced to the disk (fdatasync)
// before the rename, or after the copy, so that a power loss leaves the old
// world or the whole new one.
//
// A temporary file that cannot be created (no room, no inode, no right) is a
// refusal: open() is false and nothing changed. Only outputs that never take
// a temporary file are written in place, as a plain open would: devices such
// as /dev/null, FIFOs, sockets, and /dev/stdout and other names through /proc.
//
// "-" is standard output (output/stream_output.h): descriptor 1 written as it
// stands, never reopened; a failure cuts a regular file back to where the
// run began, while nothing else has written after it.
//
// Nothing the run did not create is removed. A failed write or close, or
// destruction before close(), removes the temporary file; a regular file
// reached through /proc and written in place is emptied (it cannot be given
// back its old bytes, and must not be left looking complete); a device or
// pipe is left as it is. The temporary file also goes when the process exits
// through std::exit or ends by any signal whose default ends it (see
// pending_files.h). SIGXFSZ is ignored while a file is open, so a size limit
// is a failed write like a full disk.
//
// Each of these ways is a route of its own (output/output_routes.h), chosen
// once when the file is opened; the file itself keeps the buffers, the
// write ring and the growth ahead of the writes, and knows no route.
//
// A file the run creates is written through a WriteRing when the kernel
// allows it, so that a buffer is composed while the one before is being
// written; a temporary file on ext4 is also preallocated ahead of the writes
// (its delayed allocation costs the writes, and a rename over an old file
// would first write all of it out), and its size set at close().
// Told after each buffer is handed to the file, with the bytes written so
// far: a progress display counts with it. None by default.
using WriteObserver = void (*)(uint64_t bytesWritten);
void setWriteObserver(WriteObserver observer);

class OutputFile {
 public:
  static constexpr size_t kBufferSize = VANTREL_OUTPUT_BUFFER_SIZE;
  // reserve() hands out room for a whole block, and the largest block (an
  // edge whose eight numbers take the most room "%f" can need) is about 3 KiB.
  static_assert(kBufferSize >= 16384, "the output buffer must hold the largest block");

  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens the output for writing (see above for where the bytes go). False
  // when it cannot be; nothing is created or changed then. `writeFailure`
  // is the message (with its line break) of a later failed write or close.
  bool open(const char* path, std::string_view writeFailure);
  ~OutputFile();

  // Room for at least `bytes` (at most kBufferSize) at the returned place;
  // what is written there is handed back with commit().
  char* reserve(size_t bytes) {
    if (capacity_ - used_ < bytes) flush();
    return buffer_ + used_;
  }
  void commit(char* end) { used_ = static_cast<size_t>(end - buffer_); }

  // Appends bytes of any length. A long run of bytes (a worker's chunk,
  // base/parallel.h) is not copied into the buffer: what is buffered is
  // handed to the file first, then these bytes are written straight from
  // where they are, and the call returns once the kernel holds them, so the
  // caller may reuse them at once.
  void append(const char* bytes, size_t length);
  void append(std::string_view bytes) { append(bytes.data(), bytes.size()); }

  // Chunk placement, the one way bytes composed on other threads reach the
  // file at offsets of their own: beginPlacing() hands what is buffered to
  // the file and returns the offset of its end, where the placed bytes
  // begin; place() writes bytes at an offset from there on, from any thread
  // and in any order, and says whether they were written; endPlacing(), on
  // the file's own thread once every place() is done, makes the `length`
  // bytes from that offset part of the file (the next bytes go after them),
  // or ends the run as a failed append() would when a placing failed.
  // `plannedLength` (0 when unknown) reserves the room at once; a caller
  // placing one piece after another, one thread at a time, may instead
  // reserve as it goes and tell the progress display (placedUpTo, with the
  // end of the bytes placed so far). Only files the run creates take
  // placements (canPlace): not a pipe, socket or device, nor a file that was
  // there (it may be one of /proc's, which take plain writes only).
  bool canPlace() const { return routeMadeTheFile(route_); }
  uint64_t beginPlacing(uint64_t plannedLength);
  bool place(uint64_t offset, const char* bytes, size_t length) const;
  void placedUpTo(uint64_t end);
  void endPlacing(uint64_t length, bool failed);

  // Refuses the world before its first byte when the file system cannot
  // hold `bytes` (exact, or a lower bound: `exact` false) beside what this
  // file has taken (output/free_space.h): a copy into a target needs room
  // for the temporary file and for the target's growth. The run ends with
  // one line naming both sizes, the write failure's words followed by ": the
  // world needs [at least] N bytes, and only M are free.", and nothing but
  // the temporary file changed. Where the room cannot be known, or for a
  // device or pipe, nothing is checked.
  void needRoom(uint64_t bytes, bool exact);

  // Writes out the buffers, closes the file and (for a replacement) renames
  // it over the final name; a failure ends the run.
  void close();

  // For tests: whether the bytes go to a temporary file renamed at close(),
  // or to one copied into the target at close(), the temporary file's name
  // (in the final file's folder, or the system's), and whether the writes so
  // far went through the kernel's asynchronous I/O.
  bool replacing() const { return std::holds_alternative<ReplaceRoute>(route_); }
  bool copying() const { return std::holds_alternative<CopyBackRoute>(route_); }
  const std::string& temporaryName() const;
  bool asynchronous() const { return ring_.running(); }

  // Why open() failed: an errno value, or 0 when it is not known.
  int openError() const { return openError_; }

 private:
  void flush();
  void appendStraight(const char* bytes, size_t length);
  void write(bool last);  // hands the buffer to the file; `last` from close()
  void preallocate(uint64_t end);
  void release();
  // Undoes what the run did to the file system (see above) and releases.
  void discard();
  // Undoes what the run did and ends it with the write failure, and with
  // `error` (an errno value, 0 for none) as its reason.
  [[noreturn]] void fail(int error = errno);

  OutputRoute route_;
  int fd_ = -1;                // the route's descriptor, written to
  bool asyncAllowed_ = false;  // through the ring when the kernel allows it
  bool signalsBegun_ = false;
  std::string writeFailure_;
  std::string displayName_;  // the output's name as messages show it
  int openError_ = 0;
  mutable std::atomic<int> placeError_{0};  // the first failed place()'s errno

  // The buffer being filled, one of buffers_ (the others may be in flight).
  char* buffer_ = nullptr;
  size_t used_ = 0;
  size_t capacity_ = 0;
  char* buffers_[WriteRing::kBuffers] = {};
  int current_ = 0;
  bool ringTried_ = false;
  WriteRing ring_;

  uint64_t written_ = 0;          // the file's end so far
  uint64_t preallocatedEnd_ = 0;  // the file's room reserved ahead of the writes
  bool preallocating_ = false;
  bool sizeToSet_ = false;  // preallocation moved the file's end
};
