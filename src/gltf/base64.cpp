/*
 * Turns bytes into Base64 text as they arrive: put() first completes a group left over from the
 * call before, then encodes whole groups straight into space reserved in the output, and keeps the
 * last one or two bytes. finish() has to follow the last put(), or those bytes never reach the
 * output.
 */
#include "gltf/base64.h"

#include <algorithm>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Groups of three bytes encoded per reserve() of the output.
constexpr size_t kGroupsPerBlock = 1024;

inline char* encodeGroup(const unsigned char* in, char* out) {
  unsigned v = (unsigned{in[0]} << 16) | (unsigned{in[1]} << 8) | unsigned{in[2]};
  out[0] = kAlphabet[v >> 18];
  out[1] = kAlphabet[(v >> 12) & 63];
  out[2] = kAlphabet[(v >> 6) & 63];
  out[3] = kAlphabet[v & 63];
  return out + 4;
}

}  // namespace

void Base64Stream::put(const unsigned char* bytes, size_t length) {
  if (pendingCount_ > 0) {
    while (pendingCount_ < 3 && length > 0) {
      pending_[pendingCount_++] = *bytes++;
      --length;
    }
    if (pendingCount_ < 3) return;
    char* out = out_.reserve(4);
    out_.commit(encodeGroup(pending_, out));
    pendingCount_ = 0;
  }
  while (length >= 3) {
    size_t groups = std::min(length / 3, kGroupsPerBlock);
    char* out = out_.reserve(4 * groups);
    for (size_t g = 0; g < groups; ++g, bytes += 3) out = encodeGroup(bytes, out);
    out_.commit(out);
    length -= 3 * groups;
  }
  for (; length > 0; --length) pending_[pendingCount_++] = *bytes++;
}

void Base64Stream::finish() {
  if (pendingCount_ == 0) return;
  // Absent bytes count as zero, and the characters that carry nothing of the input become '=': the
  // single byte 0xFF gives "/w==".
  unsigned char last[3] = {pending_[0], pendingCount_ > 1 ? pending_[1] : static_cast<unsigned char>(0), 0};
  char* out = out_.reserve(4);
  encodeGroup(last, out);
  out[3] = '=';
  if (pendingCount_ == 1) out[2] = '=';
  out_.commit(out + 4);
  pendingCount_ = 0;
}
