#pragma once

#include <string>
#include <thread>

// The SHA-256 of the layout file's bytes as 64 lower-case hex digits: what
// the first line of a vantrel-layout node table names. Empty when the
// layout is not a regular file (standard input, a pipe): its bytes are gone
// once read, and such a table is taken without the check. A file that
// cannot be read again ends the run with "LAYOUT: cannot read the file:
// REASON.".
std::string layoutFingerprint(const char* layoutPath);

// The same without ending the run, for another thread: false when the file
// cannot be read (`error` is then errno's value), else the digest (or
// empty, as above) in `digest`.
bool tryLayoutFingerprint(const char* layoutPath, std::string& digest, int& error);

// tryLayoutFingerprint on a thread of its own, started ahead of the digest's
// use: a large layout takes about as long to hash as to read, or to read
// its table. The thread is joined by wait() or at the latest on
// destruction.
class LayoutHashing {
 public:
  void start(const char* layoutPath);
  bool started() const { return started_; }
  // The digest (tryLayoutFingerprint's); the same at every call.
  bool wait(std::string& digest, int& error);

 private:
  bool started_ = false;
  bool read_ = false;
  std::string digest_;
  int error_ = 0;
  std::jthread thread_;
};
