/*
 * Turns each three bytes into four characters, then pads a last group of one or two; `out` needs
 * room for base64Length(length) characters, and no terminating zero is written.
 */
#include "page/base64.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

char* encodeBase64(const unsigned char* bytes, size_t length, char* out) {
  size_t i = 0;
  for (; i + 3 <= length; i += 3) {
    unsigned group = (unsigned{bytes[i]} << 16) | (unsigned{bytes[i + 1]} << 8) | bytes[i + 2];
    // The group has 24 bits, so this shift leaves at most 63 without a mask.
    out[0] = kAlphabet[group >> 18];
    out[1] = kAlphabet[(group >> 12) & 63];
    out[2] = kAlphabet[(group >> 6) & 63];
    out[3] = kAlphabet[group & 63];
    out += 4;
  }
  if (i < length) {
    // Absent bytes count as zero bits: the single byte 0x4D gives indices 19 and 16, so "TQ==".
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
