#pragma once

#include <cstddef>
#include <cstdint>

// How many output buffers take turns: one being filled while the others are
// copied into the file by the kernel.
#ifndef VANTREL_OUTPUT_RING_BUFFERS
#define VANTREL_OUTPUT_RING_BUFFERS 4
#endif

struct io_uring;

// Writes of whole buffers into a regular file, run by the kernel in its own
// workers (io_uring, each request forced to a worker), so that the program
// composes the next buffer while the kernel copies the last one into the
// page cache. The program itself stays single-threaded: it submits and waits.
//
// The caller owns the buffers and names each with a tag below kBuffers; a
// tag's buffer must not change from its submit() until waitFor() (or
// drain()) has seen its write complete. Writes carry their file offset, so
// the file's bytes do not depend on the order in which they complete.
//
// Without liburing at build time, or when the kernel refuses io_uring at
// run time (containers often do), start() is false and the caller writes
// with write(2) instead.
class WriteRing {
 public:
  static constexpr int kBuffers = VANTREL_OUTPUT_RING_BUFFERS;  // at least 2 (write_ring.cpp)

  WriteRing() = default;
  WriteRing(const WriteRing&) = delete;
  WriteRing& operator=(const WriteRing&) = delete;
  ~WriteRing() { stop(); }

  // Sets up the ring for writes into `fd`. False when asynchronous writes
  // are not available; nothing is held then.
  bool start(int fd);
  bool running() const { return ring_ != nullptr; }

  // Queues the write of `length` bytes at `data` to `offset` of the file.
  // False when the kernel does not take the request.
  bool submit(int tag, const char* data, size_t length, uint64_t offset);

  // Waits until the write of `tag`'s buffer (if one is queued) has
  // completed. False once any write has failed or written fewer bytes than
  // asked (a full disk, a size limit): then the file is incomplete.
  bool waitFor(int tag);

  // Waits for every queued write; false as for waitFor().
  bool drain();

  // Waits for what is queued (results ignored) and releases the ring.
  void stop();

 private:
  bool reapOne();  // false when waiting itself fails

  io_uring* ring_ = nullptr;
  int fd_ = -1;
  size_t expected_[kBuffers] = {};
  bool queued_[kBuffers] = {};
  int queuedCount_ = 0;
  bool failed_ = false;
};
