#pragma once

#include <cstddef>
#include <cstdint>

// Longest text formatFixed6 writes: a sign, 309 integer digits, the point and
// six decimals, with room to spare.
constexpr size_t kMaxFixedLength = 336;

// Longest text formatInt32 writes: a sign and ten digits.
constexpr size_t kMaxIntLength = 11;

// Writes `value` exactly as printf's "%f" does: fixed point, six decimals,
// the exact binary value rounded half to even, "-" for every negative value
// (negative zero and negatives that round to zero included), no exponent.
// Returns the end of the text; nothing is terminated.
char* formatFixed6(double value, char* out);

// Writes `value` in decimal as "%d" does. Returns the end of the text.
char* formatInt32(int32_t value, char* out);
