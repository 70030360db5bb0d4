#pragma once

// Numbers as a world writes them, exactly as printf's "%f" and "%d" do, with
// no locale and no library call on the usual path.
//
// formatFixed6 is inline: a world is mostly numbers of a scene's magnitude,
// and the block writers compose each block straight into the output buffer,
// so the usual case is compiled into their loops. It covers 2^-11 <= |v| <
// 2^52 with one 64x64-to-128-bit multiply and no branch on the sign or on a
// whole part of one or two digits; every other value (zero, tiny, huge, not
// finite) takes the exact path out of line.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Longest text formatFixed6 writes: a sign, 309 integer digits, the point and
// six decimals, with room to spare.
constexpr size_t kMaxFixedLength = 336;

// Longest text formatInt32 writes: a sign and ten digits.
constexpr size_t kMaxIntLength = 11;

// Writes `value` in decimal as "%d" does. Returns the end of the text.
char* formatInt32(int32_t value, char* out);

namespace fixed_format_detail {

// "000" to "999", four bytes each (the fourth is not part of the text).
inline constexpr std::array<char, 4000> kDigitTriples = [] {
  std::array<char, 4000> texts{};
  for (size_t v = 0; v < 1000; ++v) {
    texts[4 * v] = static_cast<char>('0' + v / 100);
    texts[4 * v + 1] = static_cast<char>('0' + v / 10 % 10);
    texts[4 * v + 2] = static_cast<char>('0' + v % 10);
  }
  return texts;
}();

// The whole parts 0 to 99 with their point, four bytes each: "7.", or
// "42.", and in the last byte the number of digits. What follows the point
// is overwritten by the decimals.
inline constexpr std::array<char, 400> kWholeTexts = [] {
  std::array<char, 400> texts{};
  for (size_t w = 0; w < 100; ++w) {
    size_t at = 4 * w;
    if (w >= 10) texts[at++] = static_cast<char>('0' + w / 10);
    texts[at++] = static_cast<char>('0' + w % 10);
    texts[at] = '.';
    texts[4 * w + 3] = w < 10 ? 1 : 2;
  }
  return texts;
}();

// Every double, the exact way: a 128-bit product for small magnitudes, the
// library for large ones and for the non-finite values.
char* formatFixed6Exact(double value, char* out);

// The digits of a whole part of 100 or more.
char* formatWhole(uint64_t whole, char* out);

}  // namespace fixed_format_detail

// Writes `value` exactly as printf's "%f" does: fixed point, six decimals,
// the exact binary value rounded half to even, "-" for every negative value
// (negative zero and negatives that round to zero included), no exponent.
// Returns the end of the text; nothing is terminated. Up to kMaxFixedLength
// bytes at `out` may be written, also past the end of the text.
[[gnu::always_inline]] inline char* formatFixed6(double value, char* out) {
  using fixed_format_detail::kDigitTriples;
  using fixed_format_detail::kWholeTexts;
  __extension__ typedef unsigned __int128 UInt128;

  const uint64_t bits = std::bit_cast<uint64_t>(value);
  // |value| = mantissa * 2^-shift. For shift 1 to 63 the whole part and the
  // fraction each fit 64 bits exactly: 2^-11 <= |value| < 2^52.
  const uint32_t biased = static_cast<uint32_t>(bits >> 52) & 0x7FF;
  if (biased - 1012u > 62u) [[unlikely]]
    return fixed_format_detail::formatFixed6Exact(value, out);
  const uint32_t shift = 1075u - biased;
  const uint64_t mantissa = ((bits << 12) >> 12) | (uint64_t{1} << 52);
  uint64_t whole = mantissa >> shift;
  const uint64_t fraction = mantissa << (64 - shift);  // in units of 2^-64

  // fraction * 10^6: the six decimals above, the exact rest below. Adding a
  // half carries into the decimals when the rest rounds them up; an exact
  // half (the rest then reads 0) rounds to the even one of the two.
  const UInt128 product = static_cast<UInt128>(fraction) * 1000000u + (uint64_t{1} << 63);
  uint64_t decimals = static_cast<uint64_t>(product >> 64);
  if (static_cast<uint64_t>(product) == 0) [[unlikely]]
    decimals &= ~uint64_t{1};
  if (decimals == 1000000) [[unlikely]] {  // a fraction of 0.9999995 or more
    whole += 1;
    decimals = 0;
  }

  *out = '-';
  out += bits >> 63;
  if (whole < 100) [[likely]] {
    std::memcpy(out, kWholeTexts.data() + 4 * whole, 4);
    out += kWholeTexts[4 * whole + 3];
  } else {
    out = fixed_format_detail::formatWhole(whole, out);
    *out = '.';
  }
  // Two groups of three digits, four bytes each; the fourth byte of the
  // second lands past the number, where the caller's next text goes.
  const uint32_t high = static_cast<uint32_t>(decimals) / 1000;
  const uint32_t low = static_cast<uint32_t>(decimals) - high * 1000;
  std::memcpy(out + 1, kDigitTriples.data() + 4 * high, 4);
  std::memcpy(out + 4, kDigitTriples.data() + 4 * low, 4);
  return out + 7;
}
