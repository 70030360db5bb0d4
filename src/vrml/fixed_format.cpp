#include "vrml/fixed_format.h"

#include <charconv>
#include <cstdio>

namespace {

__extension__ typedef unsigned __int128 UInt128;

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

int countDigits(uint64_t v) {
  int digits = 1;
  while (v >= 10000) {
    v /= 10000;
    digits += 4;
  }
  if (v >= 1000) return digits + 3;
  if (v >= 100) return digits + 2;
  if (v >= 10) return digits + 1;
  return digits;
}

// Writes `v` as exactly `digits` decimal digits ending at `end`.
void writeDigitsBackwards(uint64_t v, char* end, int digits) {
  while (digits >= 2) {
    uint64_t pair = v % 100;
    v /= 100;
    end -= 2;
    std::memcpy(end, kDigitPairs + 2 * pair, 2);
    digits -= 2;
  }
  if (digits == 1) *--end = static_cast<char>('0' + v % 10);
}

}  // namespace

namespace fixed_format_detail {

char* formatWhole(uint64_t whole, char* out) {
  int digits = countDigits(whole);
  writeDigitsBackwards(whole, out + digits, digits);
  return out + digits;
}

char* formatFixed6Exact(double value, char* out) {
  uint64_t bits = std::bit_cast<uint64_t>(value);
  bool negative = (bits >> 63) != 0;
  int biased = static_cast<int>((bits >> 52) & 0x7FF);
  uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);

  // Up to 2^43 the value times 10^6 fits 64 bits; beyond it, and for the
  // non-finite values that never reach a world, the library does the work.
  if (biased >= 1023 + 43) {
    if (biased == 0x7FF) return out + std::snprintf(out, kMaxFixedLength, "%f", value);
    return std::to_chars(out, out + kMaxFixedLength, value, std::chars_format::fixed, 6).ptr;
  }

  // value = mantissa * 2^-shift exactly, with shift >= 10 here. The scaled
  // value mantissa * 10^6 * 2^-shift is rounded to an integer, half to even,
  // on the exact 128-bit product, so the result is exact.
  uint64_t mantissa = biased == 0 ? fraction : (fraction | (uint64_t{1} << 52));
  int shift = biased == 0 ? 1074 : 1075 - biased;
  uint64_t scaled = 0;
  UInt128 product = static_cast<UInt128>(mantissa) * 1000000u;
  if (shift < 64) {
    uint64_t low = static_cast<uint64_t>(product);
    scaled = static_cast<uint64_t>(product >> shift);
    uint64_t rest = low & ((uint64_t{1} << shift) - 1);
    uint64_t half = uint64_t{1} << (shift - 1);
    scaled += static_cast<uint64_t>((rest > half) | ((rest == half) & (scaled & 1)));
  } else if (shift < 75) {  // from 75 on the product is below 2^73 and rounds to 0
    scaled = static_cast<uint64_t>(product >> shift);
    UInt128 rest = product & ((static_cast<UInt128>(1) << shift) - 1);
    UInt128 half = static_cast<UInt128>(1) << (shift - 1);
    scaled += static_cast<uint64_t>((rest > half) | ((rest == half) & (scaled & 1)));
  }

  *out = '-';
  out += negative;
  uint64_t whole = scaled / 1000000;
  uint32_t decimals = static_cast<uint32_t>(scaled - whole * 1000000);
  out = formatWhole(whole, out);
  *out = '.';
  uint32_t high = decimals / 10000;
  uint32_t rest4 = decimals - high * 10000;
  uint32_t middle = rest4 / 100;
  uint32_t low = rest4 - middle * 100;
  std::memcpy(out + 1, kDigitPairs + 2 * high, 2);
  std::memcpy(out + 3, kDigitPairs + 2 * middle, 2);
  std::memcpy(out + 5, kDigitPairs + 2 * low, 2);
  return out + 7;
}

}  // namespace fixed_format_detail

char* formatInt32(int32_t value, char* out) {
  uint64_t magnitude = static_cast<uint64_t>(value < 0 ? -int64_t{value} : int64_t{value});
  if (value < 0) *out++ = '-';
  return fixed_format_detail::formatWhole(magnitude, out);
}
