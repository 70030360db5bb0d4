/*
 * Compares the two number scanners with the C library and with tables of fixed cases. The first
 * two tests build seeded random texts, let strtod or strtoll say what value and stopping point to
 * expect, and count disagreements rather than report each one. The last two pin edge cases by
 * hand: where scanning stops, and the limits of int32_t.
 */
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
  // With no whole digits a fraction is forced, at least one digit long, so the text holds a digit
  // even when both counts are 0.
  if (decimals > 0 || whole == 0) {
    text += '.';
    for (int i = 0; i < std::max(decimals, 1); ++i) text += static_cast<char>('0' + random() % 10);
  }
  // Exponents run from -350 to 349, past both ends of what a double holds, so overflow and
  // underflow occur too.
  if (random() % 4 == 0) text += "e" + std::to_string(static_cast<int>(random() % 700) - 350);
  return text;
}

// What may follow a number on a line: nothing, the next words, or bytes
// that could be taken for more of it.
std::string randomTail(std::mt19937_64& random) {
  // Some tails lengthen the number: "12" followed by "0" reads as 120. That is fine, as the
  // expected result is taken from the joined text.
  static const char* const kTails[] = {
      "", " 133878 136408 451216", ",", "x", "e", "e+", ".5 7 8 9", "/12", " ", "\t1234567 89 ", "0", "9876543210 1 2"};
  return kTails[random() % std::size(kTails)];
}

TEST(NumberScan, CoordinatesEqualStrtodBitForBit) {
  std::mt19937_64 random(11);
  long wrong = 0;
  std::string first;
  for (int i = 0; i < 1000000; ++i) {
    std::string text = randomDecimal(random) + randomTail(random);
    char* expectedStop = nullptr;
    double expected = std::strtod(text.c_str(), &expectedStop);
    double value = -1;
    const char* stop = nullptr;
    ScanResult result = scanCoordinate(text.data(), text.data() + text.size(), value, &stop);
    // Comparing bytes tells -0.0 from 0.0, which == would not. When strtod overflows to infinity
    // only the result code is checked, not the value or stop.
    bool same = std::isfinite(expected) ? (result == ScanResult::ok &&
                                           std::memcmp(&value, &expected, sizeof value) == 0 && stop == expectedStop)
                                        : result == ScanResult::outOfRange;
    // The count rises only on a mismatch, and only the first failing text is kept.
    if (!same && wrong++ == 0) first = text;
  }
  EXPECT_EQ(wrong, 0) << "first: " << first;
}

TEST(NumberScan, Int32EqualsStrtollWithinRange) {
  std::mt19937_64 random(12);
  long wrong = 0;
  std::string first;
  for (int i = 0; i < 1000000; ++i) {
    static const char* const kSigns[] = {"", "-", "+"};
    std::string text = kSigns[random() % 3];
    const int digits = static_cast<int>(random() % 13) + 1;
    for (int k = 0; k < digits; ++k) text += static_cast<char>('0' + random() % 10);
    text += randomTail(random);
    char* expectedStop = nullptr;
    long long expected = std::strtoll(text.c_str(), &expectedStop, 10);
    int32_t value = 0;
    const char* stop = nullptr;
    ScanResult result = scanInt32(text.data(), text.data() + text.size(), value, &stop);
    // Up to 23 digits can meet here. strtoll then clamps to the limits of long long, which still
    // lie outside int32_t, so the verdict holds.
    bool inRange = expected >= INT32_MIN && expected <= INT32_MAX;
    bool same = inRange ? result == ScanResult::ok && value == expected && stop == expectedStop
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
  // An exponent without digits is left unread: "1e+" gives 1 and stops at offset 1, before the
  // 'e'.
  const Case cases[] = {
      {"41.267130 7", 41.26713, 9}, {"1e5x", 1e5, 3}, {"1e+", 1, 1}, {"2.5/3", 2.5, 3}, {"7.", 7, 2},
      {".5e-1,", 0.05, 5},          {"abc", 0, 0},
  };
  for (const Case& c : cases) {
    // Starting at -1 shows that "abc" must set the value to 0, not leave it alone.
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
    // For the other results the table's 0 is a filler and is not compared.
    if (c.result == ScanResult::ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

}  // namespace
