/*
 * Hashes a byte stream with SHA-256, by a plain C++ path or by x86 SHA instructions, with the same
 * digest from both. The constructor picks the path once, and blocks sends whole 64-byte blocks
 * down it. Input enters through add, which hashes full blocks straight from the caller's memory
 * and keeps a shorter tail in pending_ for the next call. Both paths carry the result from block
 * to block in state_, which hexDigest pads out, finishes and prints. Since that padding goes
 * through add too, an object yields one digest and takes no input afterwards.
 */
#include "base/sha256.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace {

constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must stay within 1 to 31: with 0 the left shift would be by 32, which is undefined for a
// 32-bit value.
constexpr uint32_t rotate(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

#if defined(__x86_64__)
// CPUID: leaf 7's EBX bit 29 (SHA), leaf 1's ECX bits 9 and 19 (SSSE3,
// SSE4.1), which the rounds below use too.
bool hasShaInstructions() {
  unsigned a, b, c, d;
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0 || (b & (1u << 29)) == 0) return false;
  return __get_cpuid(1, &a, &b, &c, &d) != 0 && (c & (1u << 9)) != 0 && (c & (1u << 19)) != 0;
}

// The rounds with the SHA instructions. They hold the state as two
// registers, ABEF and CDGH; each sha256rnds2 makes two rounds, each
// message step (msg1, msg2) four words of the schedule.
__attribute__((target("sha,ssse3,sse4.1"))) void shaInstructionBlocks(uint32_t state[8],
                                                                      const unsigned char* bytes,
                                                                      size_t count) {
  // Reverses the bytes within each 32-bit lane, since the message words are big-endian: bytes 61
  // 62 63 80 load as 0x61626380.
  const __m128i bigEndian = _mm_set_epi64x(0x0c0d0e0f08090a0bll, 0x0405060700010203ll);
  __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
  __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
  // Register names read from the highest lane to the lowest, so the plain load of a, b, c, d is
  // dcba. The four shuffles regroup the two halves of the state into the order sha256rnds2
  // expects.
  const __m128i cdab = _mm_shuffle_epi32(dcba, 0xb1);
  const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1b);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xf0);
  for (; count > 0; --count, bytes += 64) {
    const __m128i abefBefore = abef, cdghBefore = cdgh;
    __m128i words[4];
    for (int g = 0; g < 16; ++g) {
      __m128i w;
      if (g < 4) {
        w = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * g)),
                             bigEndian);
      } else {
        // words is a ring of the last sixteen schedule words. Slot g & 3 holds the oldest four,
        // which are read here before the new four replace them.
        const __m128i& before4 = words[g & 3];  // words t-16 .. t-13
        const __m128i& before3 = words[(g + 1) & 3];
        const __m128i& before2 = words[(g + 2) & 3];
        const __m128i& before1 = words[(g + 3) & 3];  // words t-4 .. t-1
        w = _mm_sha256msg1_epu32(before4, before3);
        w = _mm_add_epi32(w, _mm_alignr_epi8(before1, before2, 4));  // words t-7 .. t-4
        w = _mm_sha256msg2_epu32(w, before1);
      }
      words[g & 3] = w;
      __m128i k =
          _mm_add_epi32(w, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRound + 4 * g)));
      // Two rounds turn the old ABEF into the new CDGH, so the result goes into the other register
      // and the roles swap. The second call, fed the upper two sums of k, swaps them back.
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, k);
      k = _mm_shuffle_epi32(k, 0x0e);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, k);
    }
    abef = _mm_add_epi32(abef, abefBefore);
    cdgh = _mm_add_epi32(cdgh, cdghBefore);
  }
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1b);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xb1);
  dcba = _mm_blend_epi16(feba, dchg, 0xf0);
  hgfe = _mm_alignr_epi8(dchg, feba, 8);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), dcba);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), hgfe);
}
#else
// With this answer instructions_ stays false, so the empty function below is there only for blocks
// to compile.
bool hasShaInstructions() { return false; }
void shaInstructionBlocks(uint32_t*, const unsigned char*, size_t) {}
#endif

}  // namespace

Sha256::Sha256(bool portable)
    : instructions_(!portable && hasShaInstructions()), state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372,
                                                               0xa54ff53a, 0x510e527f, 0x9b05688c,
                                                               0x1f83d9ab, 0x5be0cd19} {}

void Sha256::blocks(const unsigned char* bytes, size_t count) {
  if (instructions_) {
    shaInstructionBlocks(state_, bytes, count);
    return;
  }
  for (size_t k = 0; k < count; ++k) block(bytes + 64 * k);
}

void Sha256::block(const unsigned char* bytes) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i) {
    w[i] = uint32_t{bytes[4 * i]} << 24 | uint32_t{bytes[4 * i + 1]} << 16 |
           uint32_t{bytes[4 * i + 2]} << 8 | uint32_t{bytes[4 * i + 3]};
  }
  for (int i = 16; i < 64; ++i) {
    const uint32_t s0 = rotate(w[i - 15], 7) ^ rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const uint32_t s1 = rotate(w[i - 2], 17) ^ rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
  for (int i = 0; i < 64; ++i) {
    const uint32_t t1 = h + (rotate(e, 6) ^ rotate(e, 11) ^ rotate(e, 25)) + ((e & f) ^ (~e & g)) +
                        kRound[i] + w[i];
    const uint32_t t2 =
        (rotate(a, 2) ^ rotate(a, 13) ^ rotate(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    // The shift runs from h down, so that each variable is read before it is overwritten; e needs
    // the old d.
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
  state_[4] += e;
  state_[5] += f;
  state_[6] += g;
  state_[7] += h;
}

// Between calls pendingBytes_ is below 64. Adding 100 bytes hashes one block and keeps 36; 50 more
// fill that block with 28 and leave 22.
void Sha256::add(const void* bytes, size_t length) {
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  totalBytes_ += length;
  if (pendingBytes_ > 0) {
    const size_t part = std::min(length, sizeof pending_ - pendingBytes_);
    std::memcpy(pending_ + pendingBytes_, p, part);
    pendingBytes_ += part;
    p += part;
    length -= part;
    // The piece is used up here; going on would set pendingBytes_ to 0 and lose the tail.
    if (pendingBytes_ < sizeof pending_) return;
    blocks(pending_, 1);
    pendingBytes_ = 0;
  }
  blocks(p, length / 64);
  p += length / 64 * 64;
  length %= 64;
  std::memcpy(pending_, p, length);
  pendingBytes_ = length;
}

std::string Sha256::hexDigest() {
  // Taken before the padding, because add counts those bytes as well. Three bytes give 24 bits,
  // one 0x80 and 52 zeros; 60 bytes leave no room for the length, so the zeros run on into a
  // second block.
  const uint64_t bits = totalBytes_ * 8;
  const unsigned char one = 0x80;
  add(&one, 1);
  const unsigned char zero = 0;
  while (pendingBytes_ != 56) add(&zero, 1);
  unsigned char length[8];
  for (int i = 0; i < 8; ++i) length[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
  // These eight bytes complete the block at 64, so add hashes it and state_ is final.
  add(length, 8);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (uint32_t word : state_) {
    for (int shift = 28; shift >= 0; shift -= 4) text += kHex[(word >> shift) & 15];
  }
  return text;
}
