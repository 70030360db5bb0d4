#include "layout/number_scan.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "support/test_support.h"

namespace {

// Random decimal texts of the forms layout files hold, and of the forms
// that take the general path (long mantissas, exponents, tiny and huge).
std::string randomDecimal(std::mt19937_64& random) {
  static const char* const kSigns[] = {"", "-", "+"};
  std::string text = kSigns[random() % 3];
  int whole = static_cast<int>(random() % 12);
  int decimals = static_cast<int>(random() % 25);
  for (int i = 0; i < whole; ++i) text += static_cast<char>('0' + random() % 10);
  if (decimals > 0 || whole == 0) {
    text += '.';
    for (int i = 0; i < std::max(decimals, 1); ++i) text += static_cast<char>('0' + random() % 10);
  }
  if (random() % 4 == 0) text += "e" + std::to_string(static_cast<int>(random() % 700) - 350);
  return text;
}

TEST(NumberScan, CoordinatesEqualStrtodBitForBit) {
  std::mt19937_64 random(11);
  long wrong = 0;
  std::string first;
  for (int i = 0; i < 1000000; ++i) {
    std::string text = randomDecimal(random);
    double expected = std::strtod(text.c_str(), nullptr);
    double value = -1;
    ScanResult result = scanCoordinate(text.data(), text.data() + text.size(), value);
    bool same = std::isfinite(expected)
                    ? (result == ScanResult::ok && std::memcmp(&value, &expected, sizeof value) == 0)
                    : result == ScanResult::outOfRange;
    if (!same && wrong++ == 0) first = text;
  }
  EXPECT_EQ(wrong, 0) << "first: " << first;
}

TEST(NumberScan, StopsWhereTheNumberEnds) {
  struct Case {
    std::string text;
    double value;
    size_t stop;
  };
  const Case cases[] = {
      {"41.267130 7", 41.26713, 9}, {"1e5x", 1e5, 3}, {"1e+", 1, 1}, {"2.5/3", 2.5, 3}, {"7.", 7, 2},
      {".5e-1,", 0.05, 5},          {"abc", 0, 0},
  };
  for (const Case& c : cases) {
    double value = -1;
    const char* stop = nullptr;
    scanCoordinate(c.text.data(), c.text.data() + c.text.size(), value, &stop);
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(static_cast<size_t>(stop - c.text.data()), c.stop) << c.text;
  }
}

TEST(NumberScan, Int32Range) {
  struct Case {
    std::string text;
    ScanResult result;
    int32_t value;
  };
  const Case cases[] = {
      {"2147483647", ScanResult::ok, INT32_MAX},
      {"-2147483648", ScanResult::ok, INT32_MIN},
      {"2147483648", ScanResult::outOfRange, 0},
      {"-2147483649", ScanResult::outOfRange, 0},
      {"000000000000000000042", ScanResult::ok, 42},
      {"99999999999999999999999", ScanResult::outOfRange, 0},
      {"+7x", ScanResult::ok, 7},
      {"+", ScanResult::noNumber, 0},
      {"-", ScanResult::noNumber, 0},
      {"x1", ScanResult::noNumber, 0},
  };
  for (const Case& c : cases) {
    int32_t value = 0;
    EXPECT_EQ(scanInt32(c.text.data(), c.text.data() + c.text.size(), value), c.result) << c.text;
    if (c.result == ScanResult::ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

}  // namespace
