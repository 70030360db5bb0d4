#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Reads a file descriptor line by line through one large block buffer.
// Lines end at a newline only; a line is handed out without its newline and
// may be of any length (the buffer grows to hold the longest line, the only
// allocation after the first). Views stay valid until the next call.
class LineReader {
 public:
  // Takes ownership of `fd`. `name` is used in the message of a read error.
  LineReader(int fd, const char* name);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line, or false at the end of the file. A read error ends the run.
  bool nextLine(std::string_view& line);

  // 1-based number of the line last handed out.
  int64_t lineNumber() const { return lineNumber_; }

  // Bytes of the file that have not been handed out as lines yet, for a file
  // whose size is known (a regular file); -1 otherwise.
  int64_t bytesLeft() const;

 private:
  bool fill();  // reads more; false at the end of the file

  int fd_;
  const char* name_;
  char* buffer_ = nullptr;
  size_t capacity_ = 0;
  size_t begin_ = 0;    // first byte not yet handed out
  size_t end_ = 0;      // end of the bytes read
  size_t scanned_ = 0;  // bytes from begin_ known to hold no newline
  bool atEnd_ = false;
  int64_t lineNumber_ = 0;
  int64_t fileSize_ = -1;
  int64_t bytesRead_ = 0;
};
