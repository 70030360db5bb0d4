#pragma once

// Numbers as the binary formats store them (glTF buffers and chunk headers,
// STL, the page's data): little-endian, whatever the host's byte order. On a
// little-endian host the bytes are the values' own, copied at once; on any
// other each value is byte-swapped on the way out, with the same bytes.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

template <typename T>
concept LittleEndianNumber = std::is_arithmetic_v<T> &&
    (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);

// The portable form, for any host: each value's bits, lowest byte first.
// Writes `count` values at `out` (room for sizeof(T) * count bytes) and
// returns the end of what it wrote.
template <LittleEndianNumber T>
char* putLittleEndianBytewise(char* out, const T* values, size_t count) {
  using Bits =
      std::conditional_t<sizeof(T) == 8, uint64_t,
                         std::conditional_t<sizeof(T) == 4, uint32_t,
                                            std::conditional_t<sizeof(T) == 2, uint16_t, uint8_t>>>;
  for (size_t i = 0; i < count; ++i) {
    const Bits bits = std::bit_cast<Bits>(values[i]);
    for (size_t k = 0; k < sizeof(T); ++k) *out++ = static_cast<char>(bits >> (8 * k));
  }
  return out;
}

// The same bytes, copied at once where the host's order is little-endian.
template <LittleEndianNumber T>
char* putLittleEndian(char* out, const T* values, size_t count) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, values, sizeof(T) * count);
    return out + sizeof(T) * count;
  } else {
    return putLittleEndianBytewise(out, values, count);
  }
}

template <LittleEndianNumber T>
char* putLittleEndian(char* out, T value) {
  return putLittleEndian(out, &value, 1);
}

// Hands `count` values to `sink.put(const void* bytes, size_t length)` as
// little-endian bytes, in pieces of a small staging block (the portable form).
template <typename Sink, LittleEndianNumber T>
void putLittleEndianStaged(Sink& sink, const T* values, size_t count) {
  char block[256];
  constexpr size_t kPerBlock = sizeof block / sizeof(T);
  while (count > 0) {
    const size_t part = count < kPerBlock ? count : kPerBlock;
    sink.put(block, static_cast<size_t>(putLittleEndianBytewise(block, values, part) - block));
    values += part;
    count -= part;
  }
}

// The same, in one call of the values' own bytes on a little-endian host.
template <typename Sink, LittleEndianNumber T>
void putLittleEndianTo(Sink& sink, const T* values, size_t count) {
  if constexpr (std::endian::native == std::endian::little) {
    sink.put(values, sizeof(T) * count);
  } else {
    putLittleEndianStaged(sink, values, count);
  }
}
