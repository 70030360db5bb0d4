#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The default size of a read: the first allocation of a reader, and the
// length up to which a line is always handed out whole.
// Fuzz builds read in tiny blocks, so that small inputs reach the refill and
// growth paths too.
#ifndef VANTREL_READ_BLOCK_SIZE
#define VANTREL_READ_BLOCK_SIZE (size_t{1} << 20)
#endif
constexpr size_t kReadBlockSize = VANTREL_READ_BLOCK_SIZE;

// A line as far as the reader holds it: its bytes from its start, without the
// newline. `complete` tells whether `text` is the whole line; when it is not,
// the line goes on past the end of `text`.
struct LinePart {
  std::string_view text;
  bool complete = false;
};

// Reads a file descriptor line by line through one block buffer. Lines end at
// a newline only and may be of any length, but only what a caller asks for is
// held: a line shorter than a block is handed out whole; a longer one is handed
// out as its first block or more, the caller asks for more of it only while it
// still needs its bytes, and the rest of it is passed over block by block
// when the next line is asked for. So memory grows only with the part of a
// line that is used (the buffer then doubles), never with a line that is
// skipped. Nothing is allocated per line. Views stay valid until the next
// call.
class LineReader {
 public:
  // Takes ownership of `fd`. `name` is used in the message of a read error.
  // `blockSize` (at least 1) is the size of a read and of the first buffer.
  LineReader(int fd, const char* name, size_t blockSize = kReadBlockSize);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Passes over the rest of the current line (see skipRest) and starts the
  // next one: `line` is complete when the line is shorter than a block.
  // False at the end of the file. A read error ends the run.
  bool nextLine(LinePart& line);

  // For a line that is not complete: holds more of it, at least twice as many
  // bytes as `line` had or all of it, and updates `line` (same line, same
  // start; earlier views are no longer valid).
  //
  // A line held so is held squeezed from its start: each run of separators
  // (spaces, tabs and commas) becomes its short form, which every reading of
  // a layout line reads as it reads the run (see layout_reader.cpp): its
  // leading blanks as one space, the commas after them as one comma, and the
  // rest of the run from its next blank on as one space. So a line that is
  // long only by its separators (megabytes of blanks after the last id, or
  // before the first coordinate) is held in a block, as a skipped line is.
  void holdMore(LinePart& line);

  // Passes over what is left of the current line, its newline included,
  // holding none of it. Done by nextLine when it is needed; called on its own
  // only to reach the start of the next line (see bytesLeft). A line that is
  // never finished is never read further, so nothing after the last line a
  // caller needs is read.
  void skipRest();

  // 1-based number of the line last started.
  int64_t lineNumber() const { return lineNumber_; }

  // Bytes of the file after the lines handed out so far (after skipRest, the
  // current one included), for a file whose size is known (a regular file);
  // -1 otherwise.
  int64_t bytesLeft() const;

  size_t blockSize() const { return blockSize_; }

  // The file offset of the first byte not yet handed out (after skipRest,
  // the start of the next line), and the descriptor, for a caller that reads
  // the rest of a regular file by itself (with pread).
  int64_t offset() const { return start_ + bytesRead_ - static_cast<int64_t>(end_ - begin_); }
  int fd() const { return fd_; }

 private:
  bool fill();         // moves the line to the front, reads more; false at the end
  void findLineEnd();  // looks for the newline in the bytes not yet searched
  void describe(LinePart& line) const;
  void passOverRest();  // the part of skipRest for a line not held to its end
  // Squeezes the runs of separators from `from` up to the end of the bytes
  // read or the line's newline (which it finds), and moves what follows the
  // newline down; `run_` carries a run on from one read to the next.
  void squeezeFrom(size_t from);

  int fd_;
  const char* name_;
  size_t blockSize_;
  char* buffer_ = nullptr;
  size_t capacity_ = 0;
  size_t begin_ = 0;       // start of the current line (or of the next one)
  size_t end_ = 0;         // end of the bytes read
  size_t searched_ = 0;    // bytes from begin_ known to hold no newline
  size_t lineLength_ = 0;  // the current line's length up to its newline, when lineFound_
  bool lineFound_ = false;
  bool inLine_ = false;     // a line was started and its rest not yet passed over
  bool squeezing_ = false;  // the current line is held squeezed (holdMore)
  uint8_t run_ = 0;         // where the squeeze stands in a run of separators
  bool atEnd_ = false;
  int64_t lineNumber_ = 0;
  int64_t start_ = 0;  // where the descriptor stood when the reading began
  int64_t fileSize_ = -1;
  int64_t bytesRead_ = 0;
};
