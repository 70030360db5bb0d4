#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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
// untouched; a symbolic link stays and leads to the new file. Every other
// output (devices such as /dev/null, FIFOs, /dev/stdout and other names
// through /proc, a file with several hard links, a folder where no new file
// can be made) is written in place, as a plain open would.
//
// Nothing the run did not create is removed. A failed write or close, or
// destruction before close(), removes the temporary file; a regular file
// written in place that the run created is removed, one that existed before
// is emptied (it cannot be given back its old bytes, and must not be left
// looking complete); a device or pipe is left as it is. The temporary file
// also goes when the process exits through std::exit or ends by SIGINT,
// SIGTERM or SIGHUP (see pending_files.h). SIGXFSZ is ignored while a file
// is open, so a size limit is a failed write like a full disk.
//
// A file the run creates is written through a WriteRing when the kernel
// allows it, so that a buffer is composed while the one before is being
// written; a temporary file on ext4 is also preallocated ahead of the writes
// (its delayed allocation costs the writes, and a rename over an old file
// would first write all of it out), and its size set at close().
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

  // Appends bytes of any length.
  void append(const char* bytes, size_t length);
  void append(std::string_view bytes) { append(bytes.data(), bytes.size()); }

  // Appends bytes composed elsewhere (a worker's chunk, base/parallel.h)
  // without copying them into the buffer: what is buffered is handed to the
  // file first, then these bytes are written straight from where they are,
  // and the call returns once the kernel holds them, so the caller may
  // reuse them at once. A failure ends the run as for append().
  void appendWhole(const char* bytes, size_t length);

  // Writes out the buffers, closes the file and (for a replacement) renames
  // it over the final name; a failure ends the run.
  void close();

  // For tests: whether the bytes go to a temporary file renamed at close(),
  // its name (in the final file's folder), and whether the writes so far
  // went through the kernel's asynchronous I/O.
  bool replacing() const { return placement_ == Placement::replacement; }
  const std::string& temporaryName() const { return temporaryName_; }
  bool asynchronous() const { return ring_.running(); }

 private:
  enum class Placement {
    none,
    replacement,      // a temporary file, renamed at the end
    createdInPlace,   // a regular file the run created under the final name
    existingInPlace,  // a regular file that was there before
    stream,           // a device, FIFO or socket
  };

  bool openReplacement(const std::string& folder, const std::string& name, bool exists,
                       const struct stat& info);
  bool openInPlace(const char* path, const std::string& missingPath);
  void flush();
  void write(bool last);  // hands the buffer to the file; `last` from close()
  bool writePlain(const char* from, size_t length);
  void preallocate(uint64_t end);
  void removeTemporary();
  void release();
  // Undoes what the run did to the file system (see above) and releases.
  void discard();
  [[noreturn]] void fail();

  int fd_ = -1;
  Placement placement_ = Placement::none;
  bool asyncAllowed_ = false;  // through the ring when the kernel allows it
  bool signalsBegun_ = false;
  std::string writeFailure_;

  // A replacement: the folder, the names in it, the slot of the temporary
  // file among the run's pending files.
  int folderFd_ = -1;
  std::string finalName_;
  std::string temporaryName_;
  int pendingSlot_ = -1;
  // A file created in place: its path and identity, so that a failure
  // removes it only while it is still the same file.
  std::string createdPath_;
  dev_t createdDevice_ = 0;
  ino_t createdInode_ = 0;

  // The buffer being filled, one of buffers_ (the others may be in flight).
  char* buffer_ = nullptr;
  size_t used_ = 0;
  size_t capacity_ = 0;
  char* buffers_[WriteRing::kBuffers] = {};
  int current_ = 0;
  bool ringTried_ = false;
  WriteRing ring_;

  uint64_t written_ = 0;         // bytes handed to the file so far
  uint64_t preallocatedEnd_ = 0; // the file's room reserved ahead of the writes
  bool preallocating_ = false;
  bool sizeToSet_ = false;       // preallocation moved the file's end
};
