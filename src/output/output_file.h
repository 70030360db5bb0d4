#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Fuzz builds use a small buffer, so that small worlds reach the flushes.
#ifndef VANTREL_OUTPUT_BUFFER_SIZE
#define VANTREL_OUTPUT_BUFFER_SIZE (size_t{1} << 20)
#endif

// The file a writer fills: bytes composed straight into one large buffer and
// written out with few system calls. It knows nothing of what it holds; its
// caller names the one line that a failed write or close ends the run with.
// After such a failure the incomplete file is removed when it is a regular
// one, so no cut-off file is left looking complete.
class OutputFile {
 public:
  static constexpr size_t kBufferSize = VANTREL_OUTPUT_BUFFER_SIZE;
  // reserve() hands out room for a whole block, and the largest block (an
  // edge whose eight numbers take the most room "%f" can need) is about 3 KiB.
  static_assert(kBufferSize >= 16384, "the output buffer must hold the largest block");

  // Creates or truncates the file. False when it cannot be opened for
  // writing; nothing is created then. `writeFailure` is the message (with
  // its line break) of a later failed write or close.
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

  // Writes out the buffer and closes the file; a failure ends the run.
  void close();

 private:
  void flush();
  [[noreturn]] void fail();

  int fd_ = -1;
  bool regular_ = false;
  std::string path_;
  std::string writeFailure_;
  char* buffer_ = nullptr;
  size_t used_ = 0;
  size_t capacity_ = 0;
};
