#pragma once

#include <cstdint>

// Random numbers as a pure function of (seed, stream, index): every node
// draws its own from its index, so what it gets does not depend on which
// thread asks or in which order (splitmix64's finaliser as the hash).
inline uint64_t mixBits(uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

inline uint64_t randomBits(uint64_t seed, uint64_t stream, uint64_t index) {
  return mixBits(mixBits(seed ^ mixBits(stream)) + index);
}

// A double in [-0.5, 0.5), from the top 53 bits.
inline double randomCentred(uint64_t bits) {
  return static_cast<double>(bits >> 11) * 0x1.0p-53 - 0.5;
}
