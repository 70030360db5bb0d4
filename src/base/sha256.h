#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// SHA-256 (FIPS 180-4) of a stream of bytes, fed in pieces of any length:
// the fingerprint by which a node table names the layout it belongs to.
// Holds one 64-byte block; nothing is allocated.
class Sha256 {
 public:
  Sha256();
  void add(const void* bytes, size_t length);
  // The digest as 64 lower-case hex digits. The object is spent after it.
  std::string hexDigest();

 private:
  void block(const unsigned char* bytes);

  uint32_t state_[8];
  unsigned char pending_[64];
  size_t pendingBytes_ = 0;
  uint64_t totalBytes_ = 0;
};
