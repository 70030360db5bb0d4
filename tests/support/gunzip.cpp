/*
 * Turns an in-memory gzip stream into its text, or into a parenthesised message, so a failed
 * comparison shows the reason. VANTREL_HAVE_ZLIB picks the body at build time: zlib's inflate, or
 * a walk over stored blocks that checks the trailer itself.
 */
#include "support/gunzip.h"

#include <cstdint>

#if defined(VANTREL_HAVE_ZLIB)
#include <zlib.h>

std::string gunzip(const std::string& stream) {
  z_stream z{};
  // 15 is the largest window, 32 KiB; the added 16 makes zlib accept only a gzip wrapper.
  if (inflateInit2(&z, 16 + 15) != Z_OK) return "(no zlib)";
  std::string text;
  char out[65536];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
  z.avail_in = static_cast<uInt>(stream.size());
  int status = Z_OK;
  // A cut-off stream ends the loop too: with no input left and no progress, inflate returns
  // Z_BUF_ERROR.
  while (status == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(out);
    z.avail_out = sizeof out;
    status = inflate(&z, Z_NO_FLUSH);
    text.append(out, sizeof out - z.avail_out);
  }
  const bool whole = status == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  return whole ? text : "(not one whole gzip stream: " + std::to_string(status) + ")";
}

#else

namespace {

unsigned byteAt(const std::string& s, size_t i) { return static_cast<unsigned char>(s[i]); }

// Bit by bit, unlike the converter's table: a second way to the same sum.
uint32_t crcOf(const std::string& text) {
  uint32_t c = 0xffffffffu;
  for (char ch : text) {
    c ^= static_cast<unsigned char>(ch);
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
  }
  return ~c;
}

}  // namespace

std::string gunzip(const std::string& stream) {
  // 18 is the 10-byte header plus the 8-byte trailer. Flags must be zero, since optional fields
  // would move the first block from offset 10.
  if (stream.size() < 18 || byteAt(stream, 0) != 0x1f || byteAt(stream, 1) != 0x8b || byteAt(stream, 2) != 8 ||
      byteAt(stream, 3) != 0) {
    return "(no gzip header)";
  }
  std::string text;
  size_t at = 10;
  for (bool final = false; !final;) {
    if (at + 5 > stream.size()) return "(cut off)";
    if ((byteAt(stream, at) & 6) != 0) return "(a block that is not stored)";
    final = (byteAt(stream, at) & 1) != 0;
    // Little-endian: the bytes 05 00 fa ff give length 5 and complement 0xfffa, which is 5 ^
    // 0xffff.
    const unsigned length = byteAt(stream, at + 1) | byteAt(stream, at + 2) << 8;
    const unsigned complement = byteAt(stream, at + 3) | byteAt(stream, at + 4) << 8;
    if ((length ^ 0xffffu) != complement) return "(a stored length without its complement)";
    if (at + 5 + length > stream.size()) return "(cut off)";
    text.append(stream, at + 5, length);
    at += 5 + length;
  }
  // Exactly the trailer must remain, which also keeps the reads below in range.
  if (at + 8 != stream.size()) return "(not one whole gzip stream)";
  uint32_t crc = 0, size = 0;
  for (int k = 3; k >= 0; --k) {
    crc = crc << 8 | byteAt(stream, at + static_cast<size_t>(k));
    size = size << 8 | byteAt(stream, at + 4 + static_cast<size_t>(k));
  }
  if (crc != crcOf(text) || size != static_cast<uint32_t>(text.size())) return "(a wrong trailer)";
  return text;
}

#endif
