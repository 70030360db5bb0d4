#pragma once

// Base64 (RFC 4648, with '=' padding, no line breaks), for the formats that
// embed binary data in text: a glTF buffer as a data URI, a page's blocks.

#include <cstddef>

#include "output/output_file.h"

// Characters that `bytes` input bytes take.
constexpr size_t base64Length(size_t bytes) { return (bytes + 2) / 3 * 4; }

// Writes the text of `length` bytes at `out` and returns its end. Only the
// last group is padded, so a text cut at a multiple of 3 bytes is several
// texts that each decode on their own.
char* encodeBase64(const unsigned char* bytes, size_t length, char* out);

// The same text streamed into an output file: bytes go in in pieces of any
// size, the text comes out as if the whole had been encoded at once. Up to
// two bytes wait between calls; finish() writes them out.
class Base64Stream {
 public:
  explicit Base64Stream(OutputFile& out) : out_(out) {}
  void put(const unsigned char* bytes, size_t length);
  void finish();
  // Text encoded elsewhere (output/base64_chunks.h) of bytes that follow
  // those put so far, which must have ended at a multiple of 3 (no byte
  // waiting); written from where it is.
  void putEncoded(const char* text, size_t length);

  static constexpr size_t encodedLength(size_t bytes) { return base64Length(bytes); }

 private:
  OutputFile& out_;
  unsigned char pending_[3];
  size_t pendingCount_ = 0;
};
