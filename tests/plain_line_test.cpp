#include <random>
#include <string>

#include "support/line_checks.h"
#include "support/test_support.h"

namespace {

struct Case {
  std::string line;
  PlainReading how;
};

// 64 bytes of a line, so that words can be put across the blocks it is
// read in.
const std::string kBlock = "1.000000 2.000000 3.000000 11 22 33 44 55 66 77 88 99 10 20 30 4";
// Ids, 60 bytes.
const std::string kIds = [] {
  std::string ids;
  for (int k = 0; k < 20; ++k) ids += "12 ";
  return ids;
}();

TEST(PlainLine, ReadsTheUsualLinesAsTheGeneralReadingDoes) {
  ASSERT_EQ(kBlock.size(), 64u);
  const Case cases[] = {
      {"41.267130 37.745681 36.369553 133878 136408 451216", PlainReading::read},
      {"41.267130 37.745681 36.369553 133878 136408 451216\n2 3 4 5", PlainReading::read},
      {"-0.5 -0 -7. 1", PlainReading::read},
      {"  1 2 3   ", PlainReading::read},
      {"1 2 3", PlainReading::read},
      {"9999999.9999999 0 0 00500000", PlainReading::read},  // the longest parts taken
      {kBlock, PlainReading::read},                          // ends at a block's end
      {kBlock + "5", PlainReading::read},                    // a word across two blocks
      {kBlock + " 6", PlainReading::read},
      {kBlock.substr(0, 62) + "9", PlainReading::read},  // ends a byte before a block's end
      {kBlock + " " + kIds + "19", PlainReading::read},
      {std::string(63, ' ') + "1 2 3 4", PlainReading::read},
      {std::string(200, ' ') + "1 2 3" + std::string(200, ' ') + "4", PlainReading::read},
      // Left to the general reading: every other form.
      {"1 2", PlainReading::leftToGeneral},
      {"", PlainReading::leftToGeneral},
      {"1 2 3 0", PlainReading::leftToGeneral},          // id 0 stays in the list there
      {"1 2 3 500001", PlainReading::leftToGeneral},     // above the node count: refused
      {"1 2 3 123456789", PlainReading::leftToGeneral},  // nine digits
      {"1 2 3 -4", PlainReading::leftToGeneral},
      {"1 2 3 +4", PlainReading::leftToGeneral},
      {"1 2 3 4\r", PlainReading::read},  // CRLF line ends
      {"1 2 3\r\n4 5 6", PlainReading::read},
      {"1 2\r", PlainReading::leftToGeneral},  // refused there
      {"1 2 3 4\r\r", PlainReading::leftToGeneral},
      {"1 2 3 4\r5", PlainReading::leftToGeneral},
      {kBlock.substr(0, 62) + "\r", PlainReading::read},
      {"1\t2 3 4", PlainReading::leftToGeneral},
      {"1,2,3,4", PlainReading::leftToGeneral},
      {"1 2 3 4/5", PlainReading::leftToGeneral},
      {"1e3 2 3 4", PlainReading::leftToGeneral},
      {"12345678.5 2 3", PlainReading::leftToGeneral},  // eight whole digits
      {"1.12345678 2 3", PlainReading::leftToGeneral},  // eight decimals
      {".5 2 3", PlainReading::leftToGeneral},
      {"inf 2 3", PlainReading::leftToGeneral},
      {"1.2.3 2 3", PlainReading::leftToGeneral},
      {"1 2 3 4x", PlainReading::leftToGeneral},
      {std::string("1 2 3 4\0 5", 10), PlainReading::leftToGeneral},
      {kBlock + "x", PlainReading::leftToGeneral},  // a bad word across two blocks
  };
  for (const Case& c : cases) {
    PlainReading how;
    EXPECT_EQ(plainLineFault(c.line, 500000, how), "") << c.line;
    EXPECT_EQ(how, c.how) << c.line;
  }
}

// Lines of random words from a small alphabet around the usual form, of
// random lengths across several blocks.
TEST(PlainLine, RandomLinesAreReadAsTheGeneralReadingDoes) {
  static const char* const kPieces[] = {"0",    "1", "7",  "42", "999", "1000", "12345678", "-",  ".", "5.25",
                                        "-3.0", " ", "  ", "\t", ",",   "e",    "\r",       "\n", "x", "123456789"};
  std::mt19937_64 random(21);
  long read = 0;
  for (int i = 0; i < 200000; ++i) {
    std::string line;
    const int pieces = static_cast<int>(random() % 60);
    for (int k = 0; k < pieces; ++k) {
      line += kPieces[random() % std::size(kPieces)];
      if (random() % 3 != 0) line += ' ';
    }
    PlainReading how;
    const int32_t nodeCount = random() % 2 == 0 ? 1000 : INT32_MAX;
    ASSERT_EQ(plainLineFault(line, nodeCount, how), "") << line;
    read += how == PlainReading::read;
  }
  // Enough of them are of the usual form to test that reading too.
  EXPECT_GT(read, 1000);
}

}  // namespace
