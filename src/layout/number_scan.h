#pragma once

#include <cstdint>

// Conversions of the pieces of words in a layout file. Each reads from the
// start of [begin, end) and ignores whatever follows the number.

enum class ScanResult {
  ok,
  noNumber,    // the text does not begin with a number
  outOfRange,  // a number, but not one that the caller can hold
};

// The longest leading decimal floating-point number (optional sign, digits
// with an optional point, optional exponent), correctly rounded, as atof
// reads it; 0.0 when the text does not begin with one (hexadecimal included:
// "0x10" reads as 0). Returns outOfRange for a value that is not finite: a
// text that begins, after an optional sign, with "inf" or "nan" in any case,
// or a number too large for a double. A number too small for a double reads
// as zero of its sign.
// `*stop`, when given, is set just past the number (to begin when there is
// none).
ScanResult scanCoordinate(const char* begin, const char* end, double& value,
                          const char** stop = nullptr);

// An optionally signed decimal integer at the start of the text, as "%d"
// reads it. outOfRange when its value does not fit 32 bits; leading zeros are
// fine. `*stop`, when given, is set just past the digits.
ScanResult scanInt32(const char* begin, const char* end, int32_t& value,
                     const char** stop = nullptr);
