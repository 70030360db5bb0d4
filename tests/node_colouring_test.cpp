/*
 * Colours small in-memory node tables and compares the result with text files and with fixed
 * expectations. Tables come either from directives in a file or from literals in a test, and pass
 * through fill() into a NodeTable before they are coloured. For the file comparison, describe()
 * turns each colouring back into text lines, so a mismatch shows up as differing lines. The number
 * cases go straight to readDecimalNumber, without a table.
 */
#include "scene/node_colouring.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The converter's colouring against the page's: tests/colouring/expected.txt
// is what the page's colours.js computes for the tables of tables.txt
// (page_colours.mjs writes it; the colouring_page test checks that it still
// does).

namespace {

// Splits at raw tabs and undoes the backslash escapes in the same pass, so an escaped tab stays
// inside its field. An empty line gives one empty field, which lets callers read f[0] unchecked. A
// backslash that ends the line is kept as it is.
std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  // Runs one step past the last character, so that the final field is pushed too, even when it is
  // empty.
  for (size_t at = 0; at <= line.size(); ++at) {
    if (at == line.size() || line[at] == '\t') {
      fields.push_back(field);
      field.clear();
    } else if (line[at] == '\\' && at + 1 < line.size()) {
      char c = line[++at];
      field += c == 't' ? '\t' : c == 'n' ? '\n' : c == 's' ? ' ' : c;
    } else {
      field += line[at];
    }
  }
  return fields;
}

// A file that cannot be opened records a failure but still returns, with an empty list.
std::vector<std::string> readLines(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << path;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Rows may be shorter than columns: fill() pads them with empty fields and ignores fields beyond
// the last column.
struct TestTable {
  std::string name;
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;
};

// The table as loadNodeTable holds one.
void fill(const TestTable& t, NodeTable& table) {
  table.columns = t.columns;
  table.rowCount = static_cast<int32_t>(t.rows.size());
  std::string text;
  std::vector<int64_t> starts;
  std::vector<uint16_t> lengths;
  for (const auto& row : t.rows) {
    // Fields are stored back to back with no separator, so a field is found from its row's start
    // plus the lengths before it. The row "a", "1", "#00FF00" has lengths 1, 1 and 7, and the next
    // row starts at 9.
    starts.push_back(static_cast<int64_t>(text.size()));
    for (size_t c = 0; c < t.columns.size(); ++c) {
      std::string field = c < row.size() ? row[c] : "";
      text += field;
      lengths.push_back(static_cast<uint16_t>(field.size()));
    }
  }
  table.text.resize(text.size());
  std::copy(text.begin(), text.end(), table.text.data());
  table.rowStarts.resize(starts.size());
  std::copy(starts.begin(), starts.end(), table.rowStarts.data());
  table.lengths.resize(lengths.size());
  std::copy(lengths.begin(), lengths.end(), table.lengths.data());
}

// The seven characters are "#" and six hex digits. The buffer has no room for a terminator, hence
// the explicit length.
std::string hexOf(Rgb8 colour) {
  char text[7];
  formatHexColour(colour, text);
  return std::string(text, 7);
}

// The colouring as expected.txt writes the page's.
std::vector<std::string> describe(const TestTable& t, const std::string& column) {
  NodeTable table;
  fill(t, table);
  NodeColouring colouring = colourNodesBy(table, table.columnNamed(column));
  std::vector<std::string> lines{"colouring " + t.name + " " + column + " " +
                                 (colouring.numeric ? "numeric" : "categorical")};
  for (const ColourLegendEntry& e : colouring.legend) {
    std::string value = e.other ? "other" : std::string(e.value), escaped;
    // Escapes tab, newline and backslash, so that each legend entry stays on one line with its
    // tabs as separators.
    for (char c : value) escaped += c == '\t' ? "\\t" : c == '\n' ? "\\n" : c == '\\' ? "\\\\" : std::string(1, c);
    lines.push_back("entry " + escaped + "\t" + std::to_string(e.count) + "\t" + hexOf(colouring.colours[e.colour]));
  }
  std::string nodes = "nodes";
  for (int32_t i = 0; i < table.rowCount; ++i)
    nodes += " " + hexOf(colouring.colours[colouring.colourOf[static_cast<size_t>(i)]]);
  lines.push_back(nodes);
  return lines;
}

TEST(NodeColouring, AgreesWithThePage) {
  std::vector<std::string> ours;
  TestTable table;
  for (const std::string& line : readLines(VANTREL_COLOURING "/tables.txt")) {
    std::vector<std::string> f = splitTabs(line);
    if (f[0] == "table") table = {f[1], {}, {}};
    if (f[0] == "columns") table.columns.assign(f.begin() + 1, f.end());
    if (f[0] == "row") table.rows.emplace_back(f.begin() + 1, f.end());
    // Describes the table as read so far, so a "by" line has to come after the rows it covers.
    if (f[0] == "by") {
      for (size_t k = 1; k < f.size(); ++k) {
        for (std::string& l : describe(table, f[k])) ours.push_back(l);
      }
    }
  }
  std::vector<std::string> page = readLines(VANTREL_COLOURING "/expected.txt");
  ASSERT_FALSE(page.empty());
  // The page's numeric legend is its ten bins, which no other format shows.
  for (size_t at = 0, colouring = 0; at < page.size(); ++at) {
    // Remembers the latest heading, which tells whether the entries below it are numeric. Lines
    // are blanked here and erased after the loop, so the indices stay valid. Our own lines are not
    // filtered: a numeric colouring must have an empty legend to match.
    if (page[at].rfind("colouring", 0) == 0) colouring = at;
    if (page[colouring].find(" numeric") != std::string::npos && page[at].rfind("entry", 0) == 0) page[at].clear();
  }
  std::erase(page, "");
  EXPECT_EQ(ours, page);
}

TEST(NodeColouring, DefaultColumnAndColourIndices) {
  NodeTable table;
  fill({"t", {"name", "community", "colour"}, {{"a", "1", "#00FF00"}, {"b", "2", "#00ff00"}, {"c", "1", "bad"}}},
       table);
  // `colour` first: two values of one colour share it; a bad one is grey.
  NodeColouring given = colourNodes(table);
  EXPECT_EQ(given.column, 2);
  // Stops the test here on a wrong size, since the next lines index the colours.
  ASSERT_EQ(given.colours.size(), 2u);
  EXPECT_EQ(hexOf(given.colours[0]), "#00ff00");
  EXPECT_EQ(hexOf(given.colours[1]), "#808080");
  EXPECT_EQ(given.colourOf[0], 0u);
  EXPECT_EQ(given.colourOf[1], 0u);
  EXPECT_EQ(given.colourOf[2], 1u);
  // Without it, `community`.
  table.columns[2] = "note";
  NodeColouring community = colourNodes(table);
  EXPECT_EQ(community.column, 1);
  EXPECT_EQ(community.colours.size(), 2u);
  EXPECT_EQ(community.colourOf[2], community.colourOf[0]);
  // Neither: no colouring.
  table.columns[1] = "group";
  NodeColouring none = colourNodes(table);
  EXPECT_EQ(none.column, -1);
  EXPECT_TRUE(none.colours.empty());
}

// The one rule for numbers, from the case table the page is held to as well.
TEST(NodeColouring, DecimalNumbersAsTheCaseTableSays) {
  int cases = 0;
  for (const std::string& line : readLines(VANTREL_COLOURING "/numbers.txt")) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f = splitTabs(line);
    ASSERT_GE(f.size(), 2u) << line;
    const std::string& text = f[1];
    // A value that no call has set, so a reader that returns true without storing its result does
    // not pass as zero.
    double value = -99;
    const bool number = f[0] == "number";
    EXPECT_EQ(readDecimalNumber(text, value), number) << line;
    if (number) {
      ASSERT_EQ(f.size(), 3u) << line;
      EXPECT_EQ(value, std::strtod(f[2].c_str(), nullptr)) << line;
    }
    ++cases;
  }
  // Fails when the file is missing or holds only comments, where the loop would check nothing.
  EXPECT_GT(cases, 0);
}

// A numeric column with empty fields stays numeric: those nodes take the
// no-value colour, after the steps.
TEST(NodeColouring, EmptyFieldsOfANumericColumnHaveNoValue) {
  TestTable t{"t", {"income"}, {}};
  // Nodes 3 and 23 get an empty field and node 13 two spaces, which must count as missing too. The
  // others hold i * 100, from 0 to 2900.
  for (int i = 0; i < 30; ++i) t.rows.push_back({i % 10 == 3 ? (i % 20 == 3 ? "" : "  ") : std::to_string(i * 100)});
  NodeTable table;
  fill(t, table);
  NodeColouring c = colourNodesBy(table, 0);
  ASSERT_TRUE(c.numeric);
  EXPECT_EQ(c.low, 0);
  EXPECT_EQ(c.high, 2900);
  ASSERT_EQ(c.colours.size(), c.steps.size() + 1);
  EXPECT_EQ(hexOf(c.colours.back()), "#808080");
  for (int i = 0; i < 30; ++i) {
    const bool missing = i % 10 == 3;
    // Checks both directions: missing nodes take the last colour, and no node with a number does.
    EXPECT_EQ(c.colourOf[static_cast<size_t>(i)] == c.colours.size() - 1, missing) << i;
  }
  // A field that is not a decimal number makes it categorical.
  t.rows[5] = {"0x10"};
  fill(t, table);
  EXPECT_FALSE(colourNodesBy(table, 0).numeric);
}

}  // namespace
