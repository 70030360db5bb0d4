#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// SHA-256 (FIPS 180-4) of a stream of bytes, fed in pieces of any length:
// the fingerprint by which a node table names the layout it belongs to.
// Holds one 64-byte block; nothing is allocated. Where the processor has
// the SHA instructions (x86's SHA-NI) the blocks are hashed with them, some
// four times as fast: the fingerprint of a large layout is read at the
// speed of the disk cache. `portable` keeps to the plain code (to test it
// against the other).
class Sha256 {
 public:
  explicit Sha256(bool portable = false);
  void add(const void* bytes, size_t length);
  // The digest as 64 lower-case hex digits. The object is spent after it.
  std::string hexDigest();

 private:
  // `count` blocks of 64 bytes.
  void blocks(const unsigned char* bytes, size_t count);
  void block(const unsigned char* bytes);

  bool instructions_;  // the SHA instructions are used
  uint32_t state_[8];
  unsigned char pending_[64];
  size_t pendingBytes_ = 0;
  uint64_t totalBytes_ = 0;
};
