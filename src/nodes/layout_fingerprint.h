#pragma once

#include <string>
#include <thread>

// The SHA-256 of the layout file's bytes as 64 lower-case hex digits: what
// the first line of a vantrel-layout node table names. Empty when the
// layout is not a regular file (standard input, a pipe): its bytes are gone
// once read, and such a table is taken without the check.
//
// A run hashes the very file it read: the descriptor the layout reader
// opened (a duplicate of it), read from its first byte with pread, so a
// file put in the layout's place by rename meanwhile is not the one hashed.

// The digest of the file open on `fd` (its offset is not moved): false when
// it cannot be read (`error` is then errno's value), else the digest (or
// empty, as above) in `digest`.
bool tryFingerprintOf(int fd, std::string& digest, int& error);

// The same for the file at `layoutPath`, opened now; "-" (standard input,
// already read) has no digest.
bool tryLayoutFingerprint(const char* layoutPath, std::string& digest, int& error);

// One layout's digest, taken once: on a thread of its own, started ahead of
// the digest's use (a large layout takes about as long to hash as to read,
// or to read its table), or on the caller's thread when it is first asked
// for. Owns the descriptor it is given and closes it; the thread is joined
// by wait() or at the latest on destruction.
class LayoutHashing {
 public:
  LayoutHashing() = default;
  LayoutHashing(const LayoutHashing&) = delete;
  LayoutHashing& operator=(const LayoutHashing&) = delete;
  ~LayoutHashing();

  // The layout open on `fd` (-1: none, the digest is empty), hashed on a
  // thread of its own when `background`.
  void start(int fd, bool background);
  bool started() const { return started_; }
  // The digest (tryFingerprintOf's); the same at every call.
  bool wait(std::string& digest, int& error);

 private:
  void hash();
  bool started_ = false;
  bool done_ = false;
  int fd_ = -1;
  bool read_ = false;
  std::string digest_;
  int error_ = 0;
  std::jthread thread_;
};
