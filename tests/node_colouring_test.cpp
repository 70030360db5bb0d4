#include "scene/node_colouring.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The converter's colouring against the page's: tests/colouring/expected.txt
// is what the page's colours.js computes for the tables of tables.txt
// (page_colours.mjs writes it; the colouring_page test checks that it still
// does).

namespace {

std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  for (size_t at = 0; at <= line.size(); ++at) {
    if (at == line.size() || line[at] == '\t') {
      fields.push_back(field);
      field.clear();
    } else if (line[at] == '\\' && at + 1 < line.size()) {
      char c = line[++at];
      field += c == 't' ? '\t' : c == 'n' ? '\n' : c;
    } else {
      field += line[at];
    }
  }
  return fields;
}

std::vector<std::string> readLines(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << path;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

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

TEST(NodeColouring, NumbersAsThePageReadsThem) {
  struct Case {
    const char* text;
    bool finite;
    double value;
  };
  const Case cases[] = {
      {"12", true, 12},
      {" -1.5e2\t", true, -150},
      {"+.5", true, 0.5},
      {"5.", true, 5},
      {"0x1F", true, 31},
      {"0X1f", true, 31},
      {"0o17", true, 15},
      {"0b101", true, 5},
      {"1e-400", true, 0},
      {"\xc2\xa0"
       "7\xe3\x80\x80",
       true, 7},
      {"007", true, 7},
      {"", false, 0},
      {"  ", false, 0},
      {"Infinity", false, 0},
      {"-Infinity", false, 0},
      {"1e400", false, 0},
      {"NaN", false, 0},
      {"-0x1", false, 0},
      {"0x", false, 0},
      {"1_000", false, 0},
      {"1e", false, 0},
      {".", false, 0},
      {"0b2", false, 0},
      {"1,5", false, 0},
      {"inf", false, 0},
      {"0x1p3", false, 0},
      {"\xe2\x80\x8b"
       "1",
       false, 0},
  };
  for (const Case& c : cases) {
    double value = -99;
    EXPECT_EQ(readPageNumber(c.text, value), c.finite) << c.text;
    if (c.finite) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

}  // namespace
