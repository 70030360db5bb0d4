/*
 * Turns bytes into base64 text through a table, built at compile time, that maps 12 bits to two
 * characters. encodeBase64 does all the encoding, and Base64Stream calls it on whole groups of
 * three, holding back the bytes of an unfinished group so that padding can appear only when
 * finish() is called.
 */
#include "output/base64.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The two characters of every 12 bits: half the lookups of one per 6 bits,
// from a table of 8 KiB that stays in the first-level cache.
struct CharPairs {
  char pair[4096][2];
};
constexpr CharPairs makeCharPairs() {
  CharPairs t{};
  // The high six bits choose the first character and the low six the second: 0x4D6 gives 19 and
  // 22, "TW".
  for (int v = 0; v < 4096; ++v) {
    t.pair[v][0] = kAlphabet[v >> 6];
    t.pair[v][1] = kAlphabet[v & 63];
  }
  return t;
}
constexpr CharPairs kPairs = makeCharPairs();

// Groups of three bytes a stream encodes per reserve() of the output.
constexpr size_t kGroupsPerBlock = 1024;

}  // namespace

// The caller provides base64Length(length) characters at `out`; no terminating zero is written.
// The bytes 4D 61 6E split into 0x4D6 and 0x16E and become "TWFu".
char* encodeBase64(const unsigned char* bytes, size_t length, char* out) {
  size_t i = 0;
  // Six bytes, 48 bits, four pairs of characters at a time.
  for (; i + 6 <= length; i += 6) {
    const uint64_t bits = (uint64_t{bytes[i]} << 40) | (uint64_t{bytes[i + 1]} << 32) |
                          (uint64_t{bytes[i + 2]} << 24) | (uint64_t{bytes[i + 3]} << 16) |
                          (uint64_t{bytes[i + 4]} << 8) | uint64_t{bytes[i + 5]};
    std::memcpy(out, kPairs.pair[bits >> 36], 2);
    std::memcpy(out + 2, kPairs.pair[(bits >> 24) & 0xfff], 2);
    std::memcpy(out + 4, kPairs.pair[(bits >> 12) & 0xfff], 2);
    std::memcpy(out + 6, kPairs.pair[bits & 0xfff], 2);
    out += 8;
  }
  for (; i + 3 <= length; i += 3) {
    unsigned group = (unsigned{bytes[i]} << 16) | (unsigned{bytes[i + 1]} << 8) | bytes[i + 2];
    std::memcpy(out, kPairs.pair[group >> 12], 2);
    std::memcpy(out + 2, kPairs.pair[group & 0xfff], 2);
    out += 4;
  }
  // One or two bytes are left, and the missing low bits count as zero. The single byte 4D gives
  // "TQ==".
  if (i < length) {
    unsigned group = unsigned{bytes[i]} << 16;
    if (i + 1 < length) group |= unsigned{bytes[i + 1]} << 8;
    out[0] = kAlphabet[group >> 18];
    out[1] = kAlphabet[(group >> 12) & 63];
    out[2] = i + 1 < length ? kAlphabet[(group >> 6) & 63] : '=';
    out[3] = '=';
    out += 4;
  }
  return out;
}

// A waiting group is completed first, since its text precedes that of the new bytes. After puts of
// 2 and then 5 bytes, two groups are written and one byte waits.
void Base64Stream::put(const unsigned char* bytes, size_t length) {
  if (pendingCount_ > 0) {
    while (pendingCount_ < 3 && length > 0) {
      pending_[pendingCount_++] = *bytes++;
      --length;
    }
    if (pendingCount_ < 3) return;
    out_.commit(encodeBase64(pending_, 3, out_.reserve(4)));
    pendingCount_ = 0;
  }
  while (length >= 3) {
    size_t groups = std::min(length / 3, kGroupsPerBlock);
    out_.commit(encodeBase64(bytes, 3 * groups, out_.reserve(4 * groups)));
    bytes += 3 * groups;
    length -= 3 * groups;
  }
  // Fewer than three bytes remain and nothing is pending here, so pending_ cannot overflow.
  for (; length > 0; --length) pending_[pendingCount_++] = *bytes++;
}

void Base64Stream::finish() {
  if (pendingCount_ == 0) return;
  out_.commit(encodeBase64(pending_, pendingCount_, out_.reserve(4)));
  pendingCount_ = 0;
}

void Base64Stream::putEncoded(const char* text, size_t length) {
  assert(pendingCount_ == 0);
  out_.append(text, length);
}
