#include "layout/line_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/printable_name.h"
#include "base/run_end.h"

LineReader::LineReader(int fd, const char* name, size_t blockSize)
    : fd_(fd), name_(name), blockSize_(std::max<size_t>(blockSize, 1)) {
  struct stat info;
  // A size of 0 is not trusted: files of /proc report it and still hold
  // text (a truly empty file has no header, which is found anyway).
  // A regular file is read from where its descriptor stands (standard input
  // read part way, say): offsets count from the file's start, sizes from
  // there.
  if (fstat(fd_, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    off_t at = lseek(fd_, 0, SEEK_CUR);
    start_ = at > 0 ? at : 0;
    if (info.st_size > start_) fileSize_ = info.st_size - start_;
  }
  capacity_ = blockSize_;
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
  // Keep the unfinished line, move it to the front, and read behind it. The
  // callers leave room (a line shorter than a block, or a buffer grown
  // first); a full buffer would read nothing and look like the end.
  if (begin_ > 0) {
    std::memmove(buffer_, buffer_ + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == capacity_) {
    char* bigger = static_cast<char*>(std::realloc(buffer_, capacity_ * 2));
    if (bigger == nullptr) failOutOfMemory();
    buffer_ = bigger;
    capacity_ *= 2;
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
    failRun(printableInputName(name_) + ": cannot read the file: " + std::strerror(errno) + ".\n");
  }
}

void LineReader::findLineEnd() {
  if (lineFound_) return;
  size_t left = end_ - begin_ - searched_;
  const void* newline = left > 0 ? std::memchr(buffer_ + begin_ + searched_, '\n', left) : nullptr;
  if (newline != nullptr) {
    lineFound_ = true;
    lineLength_ = static_cast<size_t>(static_cast<const char*>(newline) - (buffer_ + begin_));
  } else {
    searched_ = end_ - begin_;
  }
}

void LineReader::describe(LinePart& line) const {
  size_t length = lineFound_ ? lineLength_ : end_ - begin_;
  line.text = std::string_view(buffer_ + begin_, length);
  line.complete = lineFound_ || atEnd_;
}

bool LineReader::nextLine(LinePart& line) {
  skipRest();
  // The usual case first: the whole line is in the buffer already.
  size_t left = end_ - begin_;
  const void* newline = left > 0 ? std::memchr(buffer_ + begin_, '\n', left) : nullptr;
  if (newline != nullptr) {
    lineLength_ = static_cast<size_t>(static_cast<const char*>(newline) - (buffer_ + begin_));
    lineFound_ = true;
    inLine_ = true;
    ++lineNumber_;
    line.text = std::string_view(buffer_ + begin_, lineLength_);
    line.complete = true;
    return true;
  }
  searched_ = left;
  if (begin_ == end_ && !fill()) return false;
  ++lineNumber_;
  inLine_ = true;
  findLineEnd();
  while (!lineFound_ && end_ - begin_ < blockSize_ && fill()) findLineEnd();
  describe(line);
  return true;
}

// A run of separators (spaces, tabs, commas) as a node line's reading sees
// it: its leading blanks, then its leading commas (which a word before the
// run goes on through), then, from its first blank after them, whatever
// follows, which every reading passes over whole. So the run is held as at
// most three bytes: " ", ",", " ", each for a part that is there.
namespace {
enum RunPart : uint8_t { kNoRun, kLeadingBlanks, kCommas, kRest };
bool isBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

void LineReader::squeezeFrom(size_t from) {
  size_t write = from;
  size_t read = from;
  for (; read < end_; ++read) {
    char c = buffer_[read];
    if (c == '\n') {
      lineFound_ = true;
      break;
    }
    bool blank = isBlank(c);
    if (!blank && c != ',') {
      run_ = kNoRun;
      buffer_[write++] = c;
      continue;
    }
    uint8_t part = run_;
    if (run_ == kNoRun) {
      part = blank ? kLeadingBlanks : kCommas;
    } else if (run_ == kLeadingBlanks && !blank) {
      part = kCommas;
    } else if (run_ == kCommas && blank) {
      part = kRest;
    }
    if (part != run_) buffer_[write++] = blank ? ' ' : ',';
    run_ = part;
  }
  if (lineFound_) {
    lineLength_ = write - begin_;
    std::memmove(buffer_ + write, buffer_ + read, end_ - read);
  }
  end_ -= read - write;
  searched_ = (lineFound_ ? write : end_) - begin_;
}

void LineReader::holdMore(LinePart& line) {
  if (inLine_ && !lineFound_) {
    // A line held past its first block is held with its runs of separators
    // squeezed, so that blanks never fill the memory.
    if (!squeezing_) {
      squeezing_ = true;
      run_ = kNoRun;
      squeezeFrom(begin_);
    }
    size_t held = end_ - begin_;
    size_t wanted = std::max<size_t>(held * 2, held + 1);
    if (capacity_ < wanted) {
      size_t grown = capacity_;
      while (grown < wanted) grown *= 2;
      // Move the line to the front first, so that realloc copies only it.
      std::memmove(buffer_, buffer_ + begin_, held);
      begin_ = 0;
      end_ = held;
      char* bigger = static_cast<char*>(std::realloc(buffer_, grown));
      if (bigger == nullptr) failOutOfMemory();
      buffer_ = bigger;
      capacity_ = grown;
    }
    while (!lineFound_ && end_ - begin_ < wanted && fill()) squeezeFrom(begin_ + searched_);
  }
  describe(line);
}

void LineReader::skipRest() {
  if (!inLine_) return;
  inLine_ = false;
  squeezing_ = false;
  if (lineFound_) {
    begin_ += lineLength_ + 1;
  } else {
    passOverRest();
  }
  searched_ = 0;
  lineFound_ = false;
}

// None of the rest is held: each block is searched for the newline and
// dropped.
void LineReader::passOverRest() {
  begin_ = end_;
  while (fill()) {
    const void* newline = std::memchr(buffer_, '\n', end_);
    if (newline != nullptr) {
      begin_ = static_cast<size_t>(static_cast<const char*>(newline) - buffer_) + 1;
      return;
    }
    begin_ = end_;
  }
}
