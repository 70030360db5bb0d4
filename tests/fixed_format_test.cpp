#include "vrml/fixed_format.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "support/test_support.h"

namespace {

std::string ours(double v) {
  char text[kMaxFixedLength];
  return std::string(text, formatFixed6(v, text));
}

std::string library(double v) {
  char text[kMaxFixedLength + 8];
  int length = std::snprintf(text, sizeof text, "%f", v);
  return std::string(text, static_cast<size_t>(length));
}

// Counts mismatches rather than failing each one, so a broken formatter
// reports one line and its first bad value instead of millions.
struct Comparison {
  long checked = 0;
  long wrong = 0;
  double firstWrong = 0;
  void check(double v) {
    ++checked;
    if (ours(v) != library(v) && wrong++ == 0) firstWrong = v;
  }
  void checkBothSigns(double v) {
    check(v);
    check(-v);
  }
};

void expectAllEqual(const Comparison& c) {
  EXPECT_EQ(c.wrong, 0) << "first value: " << library(c.firstWrong) << " ours: " << ours(c.firstWrong) << " ("
                        << c.checked << " checked)";
}

TEST(FixedFormat, KnownTexts) {
  EXPECT_EQ(ours(0.6), "0.600000");
  EXPECT_EQ(ours(20.0), "20.000000");
  EXPECT_EQ(ours(-2.25), "-2.250000");
  EXPECT_EQ(ours(-0.0), "-0.000000");
  EXPECT_EQ(ours(-1e-9), "-0.000000");
  EXPECT_EQ(ours(1e9), "1000000000.000000");
  EXPECT_EQ(ours(1.0 / 128), "0.007812");  // an exact tie rounds to even
  EXPECT_EQ(ours(3.0 / 128), "0.023438");
}

TEST(FixedFormat, ExactTiesAtTheSeventhDecimal) {
  // Odd multiples of 1/128 are the doubles whose seventh decimal is an exact
  // 5 followed by zeros.
  Comparison c;
  for (long m = 1; m < 2000000; m += 2) c.checkBothSigns(static_cast<double>(m) / 128.0);
  for (long m = 1; m < 200000; m += 2) c.checkBothSigns(std::ldexp(static_cast<double>(m), 20) / 128.0);
  expectAllEqual(c);
}

TEST(FixedFormat, NeighboursOfDecimalsAndPowersOfTen) {
  Comparison c;
  for (long k = 0; k < 300000; ++k) {
    double v = static_cast<double>(k) / 1e6 + 5e-7;  // near the rounding point
    c.checkBothSigns(v);
    c.checkBothSigns(std::nextafter(v, 0.0));
    c.checkBothSigns(std::nextafter(v, 1.0));
  }
  for (int e = -30; e <= 308; ++e) {
    double p = std::pow(10.0, e);
    for (double v : {p, std::nextafter(p, 0.0), std::nextafter(p, INFINITY), p * 0.5, p * 9.999999}) {
      c.checkBothSigns(v);
    }
  }
  for (int e = -1074; e <= 1023; ++e) {
    double p = std::ldexp(1.0, e);
    c.checkBothSigns(p);
    c.checkBothSigns(std::nextafter(p, 0.0));
    c.checkBothSigns(std::nextafter(p, INFINITY));
  }
  for (double v : {0.0, DBL_MIN, DBL_TRUE_MIN, DBL_MAX, 4.9999999999999996e-7, 5e-7, 5.0000000000000004e-7,
                   8796093022207.999, 8796093022208.0, 9007199254740993.0, 18446744073709551615.0}) {
    c.checkBothSigns(v);
  }
  expectAllEqual(c);
}

TEST(FixedFormat, RandomDoublesOfEveryMagnitude) {
  std::mt19937_64 random(20261222);
  Comparison c;
  // Any bit pattern: mostly huge or tiny values.
  for (int i = 0; i < 500000; ++i) {
    uint64_t bits = random();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (std::isfinite(v)) c.check(v);
  }
  // The range worlds use: scene coordinates, lengths and angles.
  std::uniform_real_distribution<double> scene(-40.0, 40.0);
  for (int i = 0; i < 2000000; ++i) c.check(scene(random));
  // Every binary exponent from 2^-30 to 2^70, with random mantissas.
  std::uniform_int_distribution<int> exponent(-30, 70);
  std::uniform_real_distribution<double> unit(1.0, 2.0);
  for (int i = 0; i < 1000000; ++i) c.checkBothSigns(std::ldexp(unit(random), exponent(random)));
  expectAllEqual(c);
}

TEST(FixedFormat, EveryDecimalText) {
  // Each of the 10^6 six-digit decimal texts, behind whole parts of one, two
  // and more digits, and just below and above each rounding point.
  Comparison c;
  for (long k = 0; k < 1000000; ++k) {
    double d = static_cast<double>(k) / 1e6;
    c.check(3.0 + d);
    c.checkBothSigns(42.0 + d);
    if (k % 7 == 0) c.check(123456.0 + d);
    double tie = 7.0 + (static_cast<double>(k) + 0.5) / 1e6;
    c.check(std::nextafter(tie, 0.0));
    c.check(std::nextafter(tie, INFINITY));
  }
  expectAllEqual(c);
}

TEST(FixedFormat, RoundingCarriesIntoTheWholePart) {
  // x.9999995 and above round up to the next whole number, which may need
  // one more digit; and the edges of the magnitudes with a fast path.
  Comparison c;
  for (double whole = 1; whole < 1e17; whole *= 10) {
    for (double w : {whole - 1, whole, whole + 1}) {
      double v = w + 0.9999995;
      for (int step = 0; step < 8; ++step) {
        c.checkBothSigns(v);
        v = std::nextafter(v, INFINITY);
      }
      c.checkBothSigns(std::nextafter(w + 0.9999995, 0.0));
    }
  }
  for (int e : {-22, -21, -12, -11, -10, 51, 52, 53}) {
    double p = std::ldexp(1.0, e);
    for (double v : {p, std::nextafter(p, 0.0), std::nextafter(p, INFINITY), p * 1.5, p * 1.9999999}) {
      c.checkBothSigns(v);
    }
  }
  expectAllEqual(c);
}

TEST(FixedFormat, Integers) {
  char text[kMaxIntLength];
  for (int32_t v : {0, 7, 12, 99, 100, 123456789, INT32_MAX, -1, INT32_MIN}) {
    EXPECT_EQ(std::string(text, formatInt32(v, text)), std::to_string(v));
  }
}

}  // namespace
