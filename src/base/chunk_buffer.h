#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "base/run_end.h"

// The bytes of one chunk of a world, composed on a worker thread (see
// base/parallel.h) and later appended to the output file in order. It has the
// output file's composing calls (reserve, commit, append), so a format's
// block code writes into either.
//
// It grows by doubling and is reused from chunk to chunk, so a run allocates
// only while its chunks still grow. A worker must not end the run: when
// growing fails, the buffer keeps its block, drops what it holds and is
// marked failed; the thread that consumes it ends the run. The first block
// (made by the constructor, on the caller's thread) holds any single
// reservation, so a failed buffer can still be written into.
class ChunkBuffer {
 public:
  explicit ChunkBuffer(size_t firstBytes) : capacity_(firstBytes) {
    data_ = static_cast<char*>(std::malloc(capacity_));
    failed_ = data_ == nullptr;
    if (failed_) capacity_ = 0;
  }
  ChunkBuffer(ChunkBuffer&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        used_(std::exchange(other.used_, 0)),
        capacity_(std::exchange(other.capacity_, 0)),
        failed_(other.failed_) {}
  ChunkBuffer(const ChunkBuffer&) = delete;
  ChunkBuffer& operator=(const ChunkBuffer&) = delete;
  ~ChunkBuffer() { std::free(data_); }

  char* reserve(size_t bytes) {
    if (capacity_ - used_ < bytes) grow(used_ + bytes);
    return data_ + used_;
  }
  void commit(char* end) { used_ = static_cast<size_t>(end - data_); }
  void append(const char* bytes, size_t length) {
    char* at = reserve(length);
    if (capacity_ - used_ < length) return;  // failed: nothing more is held
    std::memcpy(at, bytes, length);
    used_ += length;
  }

  const char* data() const { return data_; }
  size_t size() const { return used_; }
  bool failed() const { return failed_; }
  // Empties the buffer for the next chunk; a failure stays.
  void clear() { used_ = 0; }

 private:
  void grow(size_t wanted) {
    size_t bigger = capacity_ == 0 ? 1 : capacity_;
    while (bigger < wanted) bigger *= 2;
    void* block = std::realloc(data_, bigger);
    if (block == nullptr) {
      failed_ = true;
      used_ = 0;
      return;
    }
    data_ = static_cast<char*>(block);
    capacity_ = bigger;
  }

  char* data_ = nullptr;
  size_t used_ = 0;
  size_t capacity_ = 0;
  bool failed_ = false;
};

// The buffers of a window of `count` chunks in flight, each made with room
// for `firstBytes` (a ChunkBuffer, or a type of such buffers with a
// failed()). Made on the caller's thread, so that a failed first block ends
// the run there (failOutOfMemory).
template <typename Slot>
std::vector<Slot> makeChunkSlots(int count, size_t firstBytes) {
  std::vector<Slot> slots;
  slots.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    slots.emplace_back(firstBytes);
    if (slots.back().failed()) failOutOfMemory();
  }
  return slots;
}
