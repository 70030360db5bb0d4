#include "layout/number_scan.h"

#include <charconv>
#include <cmath>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithNoCase(const char* p, const char* end, const char* word) {
  for (; *word != '\0'; ++p, ++word) {
    if (p == end || lower(*p) != *word) return false;
  }
  return true;
}

// For a number that from_chars finds out of range: true when it is too large
// (not finite), false when it is too small (it reads as zero). Decides by the
// decimal exponent of its first non-zero digit.
bool overflows(const char* p, const char* end) {
  int64_t leadingDigits = 0;  // digits before the point from the first non-zero one
  int64_t zerosAfterPoint = 0;
  bool seenNonZero = false;
  for (; p != end && isDigit(*p); ++p) {
    if (*p != '0') seenNonZero = true;
    if (seenNonZero) ++leadingDigits;
  }
  if (p != end && *p == '.') {
    for (++p; p != end && isDigit(*p); ++p) {
      if (*p != '0') {
        seenNonZero = true;
        break;
      }
      if (!seenNonZero) ++zerosAfterPoint;
    }
    while (p != end && isDigit(*p)) ++p;
  }
  int64_t exponent = 0;
  if (p != end && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    bool negative = false;
    if (q != end && (*q == '+' || *q == '-')) negative = *q++ == '-';
    for (; q != end && isDigit(*q); ++q) {
      if (exponent < 100000000) exponent = exponent * 10 + (*q - '0');
    }
    if (negative) exponent = -exponent;
  }
  int64_t magnitude =
      leadingDigits > 0 ? leadingDigits - 1 + exponent : exponent - zerosAfterPoint - 1;
  return magnitude > 0;
}

// Powers of ten that a double holds exactly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The common case, digits with an optional point and no exponent: when the
// digits form an integer of at most 2^53 and there are at most 22 decimals,
// one division of two exact doubles gives the correctly rounded value.
// Returns false when the text needs the general conversion.
bool scanPlainDecimal(const char* p, const char* end, double& magnitude, const char** stop) {
  uint64_t digits = 0;
  int count = 0;
  int decimals = 0;
  for (; p != end && isDigit(*p); ++p, ++count)
    digits = digits * 10 + static_cast<uint64_t>(*p - '0');
  if (p != end && *p == '.') {
    for (++p; p != end && isDigit(*p); ++p, ++count, ++decimals) {
      digits = digits * 10 + static_cast<uint64_t>(*p - '0');
    }
  }
  if (count > 19 || decimals > 22 || digits > (uint64_t{1} << 53)) return false;
  if (p != end && (*p == 'e' || *p == 'E')) return false;
  magnitude = static_cast<double>(digits) / kExactPowersOfTen[decimals];
  *stop = p;
  return true;
}

}  // namespace

ScanResult scanCoordinate(const char* begin, const char* end, double& value, const char** stop) {
  const char* p = begin;
  const char* unused;
  if (stop == nullptr) stop = &unused;
  *stop = begin;
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  if (startsWithNoCase(p, end, "inf") || startsWithNoCase(p, end, "nan"))
    return ScanResult::outOfRange;
  bool startsNumber = p != end && (isDigit(*p) || (*p == '.' && p + 1 != end && isDigit(p[1])));
  if (!startsNumber) {
    value = 0.0;
    return ScanResult::noNumber;
  }
  double magnitude = 0.0;
  if (!scanPlainDecimal(p, end, magnitude, stop)) {
    // from_chars takes no '+' and, in general format, no hexadecimal:
    // exactly the decimal grammar wanted here, and independent of the locale.
    auto [after, error] = std::from_chars(p, end, magnitude, std::chars_format::general);
    *stop = after;
    if (error == std::errc::result_out_of_range) {
      if (overflows(p, end)) return ScanResult::outOfRange;
      magnitude = 0.0;
    } else if (error != std::errc()) {
      magnitude = 0.0;
    }
  }
  value = negative ? -magnitude : magnitude;
  return ScanResult::ok;
}

ScanResult scanInt32(const char* begin, const char* end, int32_t& value, const char** stop) {
  const char* p = begin;
  bool negative = false;
  if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  if (p == end || !isDigit(*p)) return ScanResult::noNumber;
  // Accumulate with a ceiling just above the 32-bit range, so that any number
  // of digits (leading zeros included) is read without overflow.
  constexpr int64_t kCeiling = int64_t{1} << 32;
  int64_t magnitude = 0;
  for (; p != end && isDigit(*p); ++p) {
    magnitude = magnitude * 10 + (*p - '0');
    if (magnitude > kCeiling) magnitude = kCeiling;
  }
  if (stop != nullptr) *stop = p;
  int64_t signedValue = negative ? -magnitude : magnitude;
  if (signedValue < INT32_MIN || signedValue > INT32_MAX) return ScanResult::outOfRange;
  value = static_cast<int32_t>(signedValue);
  return ScanResult::ok;
}
