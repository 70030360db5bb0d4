#pragma once

// Base64 (RFC 4648, with '=' padding, no line breaks) streamed into an
// output file: bytes go in in pieces of any size, the text comes out as if
// the whole had been encoded at once. Up to two bytes wait between calls;
// finish() writes them out.

#include <cstddef>

#include "output/output_file.h"

class Base64Stream {
 public:
  explicit Base64Stream(OutputFile& out) : out_(out) {}
  void put(const unsigned char* bytes, size_t length);
  void finish();

  // The length of the text for `bytes` bytes.
  static constexpr size_t encodedLength(size_t bytes) { return (bytes + 2) / 3 * 4; }

 private:
  OutputFile& out_;
  unsigned char pending_[3];
  size_t pendingCount_ = 0;
};
