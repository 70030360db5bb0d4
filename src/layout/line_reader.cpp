#include "layout/line_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/run_end.h"

// Fuzz builds read in tiny blocks, so that small inputs reach the refill
// and growth paths too.
#ifndef VANTREL_READ_BLOCK_SIZE
#define VANTREL_READ_BLOCK_SIZE (size_t{1} << 20)
#endif

namespace {
constexpr size_t kReadBlockSize = VANTREL_READ_BLOCK_SIZE;
}

LineReader::LineReader(int fd, const char* name) : fd_(fd), name_(name) {
  struct stat info;
  // A size of 0 is not trusted: files of /proc report it and still hold
  // text (a truly empty file has no header, which is found anyway).
  if (fstat(fd_, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) fileSize_ = info.st_size;
  capacity_ = kReadBlockSize;
  buffer_ = static_cast<char*>(std::malloc(capacity_));
  if (buffer_ == nullptr) failOutOfMemory();
}

LineReader::~LineReader() {
  std::free(buffer_);
  if (fd_ >= 0) close(fd_);
}

int64_t LineReader::bytesLeft() const {
  if (fileSize_ < 0) return -1;
  int64_t buffered = static_cast<int64_t>(end_ - begin_);
  int64_t left = fileSize_ - bytesRead_ + buffered;
  return left < buffered ? buffered : left;  // the file grew while it was read
}

bool LineReader::fill() {
  if (atEnd_) return false;
  // Keep the unfinished line, move it to the front, and make room behind it.
  if (begin_ > 0) {
    std::memmove(buffer_, buffer_ + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == capacity_) {
    size_t grown = capacity_ * 2;
    char* bigger = static_cast<char*>(std::realloc(buffer_, grown));
    if (bigger == nullptr) failOutOfMemory();
    buffer_ = bigger;
    capacity_ = grown;
  }
  for (;;) {
    ssize_t got = read(fd_, buffer_ + end_, capacity_ - end_);
    if (got > 0) {
      end_ += static_cast<size_t>(got);
      bytesRead_ += got;
      return true;
    }
    if (got == 0) {
      atEnd_ = true;
      return false;
    }
    if (errno == EINTR) continue;
    failRun(std::string(name_) + ": cannot read the file: " + std::strerror(errno) + ".\n");
  }
}

bool LineReader::nextLine(std::string_view& line) {
  for (;;) {
    const char* from = buffer_ + begin_ + scanned_;
    size_t left = end_ - begin_ - scanned_;
    const void* newline = left > 0 ? std::memchr(from, '\n', left) : nullptr;
    if (newline != nullptr) {
      size_t length = static_cast<size_t>(static_cast<const char*>(newline) - (buffer_ + begin_));
      line = std::string_view(buffer_ + begin_, length);
      begin_ += length + 1;
      scanned_ = 0;
      ++lineNumber_;
      return true;
    }
    scanned_ = end_ - begin_;
    if (!fill()) {
      if (begin_ == end_) return false;
      // A last line without a newline.
      line = std::string_view(buffer_ + begin_, end_ - begin_);
      begin_ = end_;
      scanned_ = 0;
      ++lineNumber_;
      return true;
    }
  }
}
