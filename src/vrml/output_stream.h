#pragma once

#include <cstddef>
#include <string>

// The output file of a world: text composed straight into one large buffer
// and written out with few system calls. A write that fails ends the run
// with "can not write vrml file.\n", after removing the incomplete file when
// it is a regular one, so no cut-off world is left looking complete.
class OutputStream {
 public:
  static constexpr size_t kBufferSize = size_t{1} << 20;

  // Creates or truncates the file. False when it cannot be opened for
  // writing; nothing is created then.
  bool open(const char* path);
  ~OutputStream();

  // Room for at least `bytes` (at most kBufferSize) at the returned place;
  // what is written there is handed back with commit().
  char* reserve(size_t bytes) {
    if (capacity_ - used_ < bytes) flush();
    return buffer_ + used_;
  }
  void commit(char* end) { used_ = static_cast<size_t>(end - buffer_); }

  // Appends text of any length.
  void append(const char* text, size_t length);

  // Writes out the buffer and closes the file; a failure ends the run.
  void close();

 private:
  void flush();
  [[noreturn]] void fail();

  int fd_ = -1;
  bool regular_ = false;
  std::string path_;
  char* buffer_ = nullptr;
  size_t used_ = 0;
  size_t capacity_ = 0;
};
