#pragma once

// One gzip stream made of chunks deflated independently, on any thread:
//
//   header (kGzipHeader), deflateChunk(chunk 0), ..., deflateChunk(last,
//   lastChunk = true), trailer (GzipTrailer)
//
// Each chunk is deflated by a compressor of its own, which refers to no byte
// before the chunk, and ends on a byte boundary (a sync flush: an empty
// stored block), the last one with the stream's final block. Their bytes
// one after another therefore decode as one stream, whatever thread made
// each chunk: the bytes depend on the chunks' texts alone. A chunk loses
// what it could have found in the text before it, a few hundredths of the
// size for chunks of some hundred kilobytes of text.
//
// Built with zlib, gzip_chunks.cpp deflates; without it, gzip_stored.cpp
// writes each chunk as stored blocks (the level is then unused): the same
// stream to any reader, only larger.

#include <cstddef>
#include <cstdint>

#include "base/chunk_buffer.h"

// No file name, no time (so that a page is the same from run to run), the
// operating system unknown.
inline constexpr unsigned char kGzipHeader[10] = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 0xff};

// What the trailer needs of a chunk: the CRC-32 of its text and its length.
struct GzipChunkSum {
  uint32_t crc = 0;
  uint64_t bytes = 0;
};

// Whether this build's chunks are deflated (zlib) or stored as they are:
// what a size estimate of a gzip'd text must know.
extern const bool kGzipDeflates;

// Deflates `length` bytes of `text` into `out` (appended), at zlib's level
// `level`, and returns the chunk's sum. A chunk whose room could not grow
// leaves `out` failed (chunk_buffer.h); the thread that lands it ends the run.
GzipChunkSum deflateChunk(const char* text, size_t length, bool lastChunk, int level,
                          ChunkBuffer& out);

// The stream's trailer: the CRC-32 of the whole text and its length
// modulo 2^32, from the chunks' sums taken in order.
class GzipTrailer {
 public:
  void add(const GzipChunkSum& chunk);
  // The 8 bytes, little-endian.
  void bytes(unsigned char out[8]) const {
    const auto length = static_cast<uint32_t>(bytes_);
    for (int k = 0; k < 4; ++k) {
      out[k] = static_cast<unsigned char>(crc_ >> (8 * k));
      out[4 + k] = static_cast<unsigned char>(length >> (8 * k));
    }
  }

 private:
  uint32_t crc_ = 0;
  uint64_t bytes_ = 0;
};
