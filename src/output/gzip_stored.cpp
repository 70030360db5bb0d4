#include "output/gzip_chunks.h"

#include <cstdint>
#include <cstring>

// gzip_chunks.h's stream for a build without zlib: each chunk as stored
// deflate blocks (a block's header, its length and that length's
// complement, then the bytes as they are), with the CRC-32 computed here.
// Any gzip reader (the page's DecompressionStream) reads it the same; the
// page is only larger by the text it would have saved.

namespace {

// CRC-32 of gzip (the reflected polynomial 0xedb88320), a byte at a time.
struct CrcTable {
  uint32_t entry[256];
  constexpr CrcTable() : entry{} {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
      entry[n] = c;
    }
  }
};
constexpr CrcTable kCrc;

uint32_t crcOf(const unsigned char* bytes, size_t length) {
  uint32_t c = 0xffffffffu;
  for (size_t i = 0; i < length; ++i) c = kCrc.entry[(c ^ bytes[i]) & 0xff] ^ (c >> 8);
  return c ^ 0xffffffffu;
}

// a * b modulo the polynomial, in the reflected order (bit 31 is x^0).
uint32_t multiply(uint32_t a, uint32_t b) {
  uint32_t product = 0;
  for (uint32_t bit = 0x80000000u; bit != 0; bit >>= 1) {
    if ((a & bit) != 0) product ^= b;
    b = (b & 1) != 0 ? (b >> 1) ^ 0xedb88320u : b >> 1;
  }
  return product;
}

// x^(8 * bytes) modulo the polynomial: what appending that many bytes
// multiplies a CRC by.
uint32_t shiftOf(uint64_t bytes) {
  uint32_t result = 0x80000000u, square = 0x00800000u;  // x^0, x^8
  for (; bytes != 0; bytes >>= 1) {
    if ((bytes & 1) != 0) result = multiply(result, square);
    square = multiply(square, square);
  }
  return result;
}

constexpr size_t kStoredBlockBytes = 65535;  // a stored block's most

}  // namespace

const bool kGzipDeflates = false;

GzipChunkSum deflateChunk(const char* text, size_t length, bool lastChunk, int /*level*/,
                          ChunkBuffer& out) {
  GzipChunkSum sum;
  sum.bytes = length;
  sum.crc = crcOf(reinterpret_cast<const unsigned char*>(text), length);
  // Every block but the stream's last is not final; a chunk that is not
  // the last ends on a byte boundary anyway, as stored blocks do.
  size_t at = 0;
  do {
    const size_t part = length - at < kStoredBlockBytes ? length - at : kStoredBlockBytes;
    const bool final = lastChunk && at + part == length;
    char* block = out.reserve(5 + part);
    if (out.failed()) return sum;
    const auto n = static_cast<uint16_t>(part);
    const unsigned char head[5] = {
        static_cast<unsigned char>(final ? 1 : 0), static_cast<unsigned char>(n & 0xff),
        static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(~n & 0xff),
        static_cast<unsigned char>((~n >> 8) & 0xff)};
    std::memcpy(block, head, 5);
    if (part != 0) std::memcpy(block + 5, text + at, part);
    out.commit(block + 5 + part);
    at += part;
  } while (at < length);
  return sum;
}

void GzipTrailer::add(const GzipChunkSum& chunk) {
  crc_ = multiply(crc_, shiftOf(chunk.bytes)) ^ chunk.crc;
  bytes_ += chunk.bytes;
}
