#pragma once

// Eight bytes of text at a time, in one 64-bit word. Most numbers of a
// layout are short runs of digits between spaces; read a byte at a time,
// each digit costs a multiply-add in a chain and the end of the run a
// mispredicted branch. In one word, the length of a run comes from one count
// of trailing zeros and its value from three multiplies, and the spaces of
// a line from a few operations per eight bytes.
//
// Only for little-endian machines (the first byte is the word's lowest):
// elsewhere kWordScan is false and the callers read byte by byte.

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace digit_words {

inline constexpr bool kWordScan = std::endian::native == std::endian::little;

inline uint64_t load(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The number of digits that begin the word, 0 to 8.
inline int leadingDigits(uint64_t word) {
  // A byte is a digit when its high nibble is 3 and adding 6 leaves it 3.
  // A carry out of a byte (from one of 250 or more, not a digit) reaches
  // only later bytes, past the first one that is not a digit.
  constexpr uint64_t kHighNibbles = 0xF0F0F0F0F0F0F0F0;
  constexpr uint64_t kThrees = 0x3030303030303030;
  uint64_t wrong =
      ((word & kHighNibbles) ^ kThrees) | (((word + 0x0606060606060606) & kHighNibbles) ^ kThrees);
  // One bit per byte, set for a byte that is not a digit.
  uint64_t marks = ((wrong >> 4) + 0x0F0F0F0F0F0F0F0F) & 0x1010101010101010;
  return marks == 0 ? 8 : std::countr_zero(marks) >> 3;
}

// The value of the first `count` (1 to 8) bytes of the word, all digits.
inline uint64_t digitsValue(uint64_t word, int count) {
  // Shifting the digits to the top puts zero digits before them; what
  // borrowing the other bytes do goes out at the top. Then pairs of digits,
  // pairs of pairs and pairs of those are joined, each by one multiply.
  uint64_t v = (word - 0x3030303030303030) << (8 * (8 - count));
  v = (v * (10 * 256 + 1)) >> 8;
  v = ((v & 0x00FF00FF00FF00FF) * (100 * 65536 + 1)) >> 16;
  return ((v & 0x0000FFFF0000FFFF) * (10000 * (uint64_t{1} << 32) + 1)) >> 32;
}

// One bit per byte of the eight, in order, set for a byte equal to `byte`.
inline uint32_t byteBits(uint64_t word, uint8_t byte) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F;
  uint64_t x = word ^ (0x0101010101010101 * byte);  // that byte becomes zero
  // 0x80 in exactly the bytes that are zero (no borrow between bytes).
  uint64_t zero = ~(((x & kLow7) + kLow7) | x | kLow7);
  return static_cast<uint32_t>(((zero >> 7) * 0x0102040810204080) >> 56);
}

// The bytes of 64 from p, one bit per byte, in order.
struct ByteMasks {
  uint64_t spaces;     // ' '
  uint64_t newlines;   // '\n'
  uint64_t nonDigits;  // anything but '0' to '9'
};

inline ByteMasks byteMasks64(const char* p) {
#if defined(__SSE2__)
  // Sixteen bytes at a time where the machine has them (every x86-64):
  // the same bits.
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i newline = _mm_set1_epi8('\n');
  const __m128i zero = _mm_set1_epi8('0');
  const __m128i nine = _mm_set1_epi8(9);
  ByteMasks masks{0, 0, 0};
  for (int k = 0; k < 4; ++k) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    // A digit less '0' is 0 to 9 unsigned, and so its own minimum with 9.
    const __m128i digit = _mm_sub_epi8(bytes, zero);
    const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(digit, nine), digit);
    const auto bits = [](__m128i m) {
      return uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(m))};
    };
    masks.spaces |= bits(_mm_cmpeq_epi8(bytes, space)) << (16 * k);
    masks.newlines |= bits(_mm_cmpeq_epi8(bytes, newline)) << (16 * k);
    masks.nonDigits |= (bits(isDigit) ^ 0xFFFF) << (16 * k);
  }
  return masks;
#else
  ByteMasks masks{0, 0, 0};
  for (int k = 0; k < 8; ++k) {
    const uint64_t word = load(p + 8 * k);
    masks.spaces |= uint64_t{byteBits(word, ' ')} << (8 * k);
    masks.newlines |= uint64_t{byteBits(word, '\n')} << (8 * k);
    uint32_t digits = 0;
    for (int b = 0; b < 8; ++b) {
      const uint8_t c = static_cast<uint8_t>(word >> (8 * b));
      digits |= uint32_t{c >= '0' && c <= '9'} << b;
    }
    masks.nonDigits |= uint64_t{digits ^ 0xFFu} << (8 * k);
  }
  return masks;
#endif
}

}  // namespace digit_words
