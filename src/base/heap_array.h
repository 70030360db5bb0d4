#pragma once

#include <cstddef>
#include <cstdlib>
#include <utility>

#include "base/huge_pages.h"
#include "base/run_end.h"

// One block of `T` from malloc, owned by exactly one holder and freed when
// that holder goes. Move-only. The block is never cleared: the caller writes
// every element it later reads. Growing is one realloc that keeps what the
// block holds. A failed allocation ends the run (status 1, no message), and
// the block held before stays owned, so an unwinding run still frees it.
//
// A block of kHugePageBlock bytes or more is asked to be held in huge pages
// (base/huge_pages.h).
//
// For trivially copyable element types only (numbers), since realloc moves
// bytes.
template <typename T>
class HeapArray {
 public:
  HeapArray() = default;
  explicit HeapArray(size_t count) { resize(count); }
  HeapArray(HeapArray&& other) noexcept : data_(std::exchange(other.data_, nullptr)) {}
  HeapArray& operator=(HeapArray&& other) noexcept {
    if (this != &other) {
      std::free(data_);
      data_ = std::exchange(other.data_, nullptr);
    }
    return *this;
  }
  HeapArray(const HeapArray&) = delete;
  HeapArray& operator=(const HeapArray&) = delete;
  ~HeapArray() { std::free(data_); }

  // Room for `count` elements; the first min(old, count) keep their values.
  void resize(size_t count) {
    // Never ask for zero bytes: realloc(p, 0) may free p and return null,
    // which would read as a failure.
    size_t bytes = sizeof(T) * (count > 0 ? count : 1);
    void* block = std::realloc(data_, bytes);
    if (block == nullptr) failOutOfMemory();
    data_ = static_cast<T*>(block);
    adviseHugePages(block, bytes);
  }

  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](size_t i) { return data_[i]; }
  const T& operator[](size_t i) const { return data_[i]; }

 private:
  T* data_ = nullptr;
};
