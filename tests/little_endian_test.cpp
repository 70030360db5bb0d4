// The little-endian writer of the output stage: known bytes for each kind
// of number, and the portable form (the one a big-endian host takes) giving
// the same bytes as the copied one, also when staged in several pieces.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "output/little_endian.h"

namespace {

template <typename T>
std::string bytesOf(T value) {
  char out[sizeof(T)];
  EXPECT_EQ(putLittleEndian(out, value), out + sizeof(T));
  return std::string(out, sizeof(T));
}

template <typename T>
std::string bytewise(const std::vector<T>& values) {
  std::string out(sizeof(T) * values.size(), '?');
  EXPECT_EQ(putLittleEndianBytewise(out.data(), values.data(), values.size()), out.data() + out.size());
  return out;
}

TEST(LittleEndian, KnownBytesOfEveryKind) {
  EXPECT_EQ(bytesOf(uint16_t{0x0102}), std::string("\x02\x01", 2));
  EXPECT_EQ(bytesOf(uint32_t{0x01020304}), std::string("\x04\x03\x02\x01", 4));
  EXPECT_EQ(bytesOf(uint64_t{0x0102030405060708}), std::string("\x08\x07\x06\x05\x04\x03\x02\x01", 8));
  EXPECT_EQ(bytesOf(1.0f), std::string("\x00\x00\x80\x3f", 4));
  EXPECT_EQ(bytesOf(-2.5), std::string("\x00\x00\x00\x00\x00\x00\x04\xc0", 8));
}

struct Collect {
  std::string bytes;
  int calls = 0;
  void put(const void* data, size_t length) {
    bytes.append(static_cast<const char*>(data), length);
    ++calls;
  }
};

TEST(LittleEndian, ThePortableFormGivesTheSameBytes) {
  std::vector<float> floats;
  std::vector<uint16_t> shorts;
  std::vector<uint64_t> words;
  for (int i = 0; i < 1000; ++i) {
    floats.push_back(static_cast<float>(i) * 0.37f - 100.0f);
    shorts.push_back(static_cast<uint16_t>(i * 65));
    words.push_back(uint64_t{0x9E3779B97F4A7C15} * static_cast<uint64_t>(i));
  }
  std::string copied(sizeof(float) * floats.size(), '?');
  putLittleEndian(copied.data(), floats.data(), floats.size());
  EXPECT_EQ(bytewise(floats), copied);
  EXPECT_EQ(bytewise(std::vector<float>{1.0f}), bytesOf(1.0f));
  EXPECT_EQ(bytewise(std::vector<uint16_t>{0x0102}), bytesOf(uint16_t{0x0102}));

  // Staged in blocks (1000 floats are several): the bytes of one call.
  Collect staged;
  putLittleEndianStaged(staged, floats.data(), floats.size());
  EXPECT_GT(staged.calls, 1);
  EXPECT_EQ(staged.bytes, copied);
  Collect direct;
  putLittleEndianTo(direct, floats.data(), floats.size());
  EXPECT_EQ(direct.bytes, copied);
  Collect shortsStaged;
  putLittleEndianStaged(shortsStaged, shorts.data(), shorts.size());
  EXPECT_EQ(shortsStaged.bytes, bytewise(shorts));
  Collect wordsStaged;
  putLittleEndianStaged(wordsStaged, words.data(), words.size());
  EXPECT_EQ(wordsStaged.bytes, bytewise(words));
}

}  // namespace
