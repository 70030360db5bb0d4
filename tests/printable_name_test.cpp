// How a name from outside is shown in a message, held to the table of cases
// that vantrel-layout's test of its own escaping reads too
// (tests/escaping/cases.tsv): the two programs show every name alike.

#include "base/printable_name.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

struct EscapingCase {
  int line;
  std::string name;
  std::string shown;
};

std::string bytesOfHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

std::vector<EscapingCase> readCases() {
  std::ifstream file(VANTREL_ESCAPING "/cases.tsv");
  std::vector<EscapingCase> cases;
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) {
      ADD_FAILURE() << "cases.tsv:" << number << ": no tab";
      continue;
    }
    cases.push_back({number, bytesOfHex(line.substr(0, tab)), line.substr(tab + 1)});
  }
  return cases;
}

TEST(PrintableName, FollowsTheSharedTableOfCases) {
  const std::vector<EscapingCase> cases = readCases();
  ASSERT_GE(cases.size(), 20u) << "tests/escaping/cases.tsv not found or cut short";
  for (const EscapingCase& c : cases) {
    EXPECT_EQ(printableName(c.name), c.shown) << "cases.tsv:" << c.line;
  }
}

TEST(PrintableName, StandardStreamsByName) {
  EXPECT_EQ(printableInputName("-"), "standard input");
  EXPECT_EQ(printableOutputName("-"), "standard output");
  EXPECT_EQ(printableInputName("./-"), "./-");
}

}  // namespace
