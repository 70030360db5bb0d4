/*
 * Checks how the rows of an edge table become colours and widths of the edges drawn in a star
 * layout, whose hub is node 0. The first test only asks which columns are picked by default. The
 * others build a table with edgeTableOf, hand it to styleEdges together with the layout and a
 * worker pool, and read the result through styleOfEdge or the styling's own range. Width factors
 * run from 0.5 to 3.0, and an edge that no weight sizes has 1.0.
 */
#include "scene/edge_styling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/edge_fixture.h"

namespace {

using Row = EdgeFixtureRow;

// A negative colour index means the table gives this edge no colour, told here as "style" so that
// one string comparison covers both outcomes. The buffer holds exactly the seven characters of
// "#rrggbb" and no terminating zero, hence the explicit length.
std::string colourOf(const EdgeStyling& styling, const EdgeStyle& style) {
  if (style.colour < 0) return "style";
  char hex[7];
  formatHexColour(styling.colouring.colours[static_cast<size_t>(style.colour)], hex);
  return std::string(hex, 7);
}

}  // namespace

TEST(EdgeStyling, TheDefaultColumns) {
  struct Case {
    std::vector<std::string> columns;
    std::vector<std::string> fields;
    int colour, width;
  };
  // Expected numbers are column indices, -1 for none. Type wins over kind and colour over type
  // although each winner stands later in its table. Names must match exactly, so "Type" and
  // "weights" are passed over, and a number may have spaces around it.
  const Case cases[] = {
      {{"weight", "kind", "type"}, {"1", "k", "t"}, 2, 0},
      {{"kind", "weight"}, {"k", " 2.5e0 "}, 0, 1},
      {{"type", "colour"}, {"t", "#ff0000"}, 1, -1},
      {{"weight"}, {"heavy"}, -1, -1},  // a weight that is no number sizes nothing
      {{"Type", "weights"}, {"t", "1"}, -1, -1},
      {{"label", "value"}, {"l", "3"}, -1, 1},       // GML's weight
      {{"value", "weight"}, {"2", "1"}, -1, 1},      // weight first
      {{"weight", "value"}, {"heavy", "3"}, -1, 1},  // else a numeric value
  };
  for (const Case& c : cases) {
    const EdgeTable table = edgeTableOf(false, c.columns, {{0, 1, c.fields}}, 2);
    EXPECT_EQ(defaultEdgeColourColumn(table.fields), c.colour) << c.columns[0];
    EXPECT_EQ(defaultEdgeWidthColumn(table.fields), c.width) << c.columns[0];
  }
}

TEST(EdgeStyling, EachDrawnEdgeTakesItsRowsColourAndWidth) {
  const LayoutGraph graph = starLayout(4);
  WorkerPool pool(3);
  struct Expected {
    std::string colour;
    double factor;
  };
  struct Case {
    const char* what;
    bool directed;
    std::vector<std::string> columns;
    std::vector<Row> rows;
    std::vector<Expected> edges;  // of 0-1 .. 0-4
  };
  // The lowest weight gives 0.5 and the highest 3.0. With 1 to 31, the weight 16 is halfway: 0.5 +
  // 15/30 * 2.5 = 1.75. In the reciprocal case edge 0-1 sums 3 + 2 = 5, halfway from 1 to 9, so it
  // is 1.75 too.
  const Case cases[] = {
      {"categories, largest first; weights 1 .. 31",
       false,
       {"type", "weight"},
       {{0, 1, {"b", "1"}}, {2, 0, {"a", "16"}}, {0, 3, {"a", "31"}}, {4, 0, {"b", "31"}}},
       {{"#e69f00", 0.5}, {"#56b4e9", 1.75}, {"#56b4e9", 3.0}, {"#e69f00", 3.0}}},
      {"colours as given, a field that is none grey; a missing weight counts for nothing",
       false,
       {"colour", "weight"},
       {{0, 1, {"#FF0000", "2"}}, {0, 2, {"00ff00", ""}}, {0, 3, {"red", "4"}}},
       {{"#ff0000", 0.5}, {"#00ff00", 1.0}, {"#808080", 3.0}, {"style", 1.0}}},
      {"a reciprocal pair: the row along's colour, the rows' weights summed",
       true,
       {"kind", "weight"},
       {{1, 0, {"x", "3"}}, {0, 1, {"y", "2"}}, {2, 0, {"x", "1"}}, {0, 3, {"y", "9"}}},
       {{"#56b4e9", 1.75}, {"#e69f00", 0.5}, {"#56b4e9", 3.0}, {"style", 1.0}}},
      {"a row against alone colours its edge",
       true,
       {"type"},
       {{1, 0, {"x"}}, {0, 2, {"y"}}},
       {{"#e69f00", 1.0}, {"#56b4e9", 1.0}, {"style", 1.0}, {"style", 1.0}}},
      {"equal weights, no colour column",
       false,
       {"weight", "label"},
       {{0, 1, {"7", "a"}}, {0, 2, {"7.0", "b"}}, {0, 4, {"", "c"}}},
       {{"style", 1.0}, {"style", 1.0}, {"style", 1.0}, {"style", 1.0}}},
  };
  for (const Case& c : cases) {
    const EdgeTable table = edgeTableOf(c.directed, c.columns, c.rows, graph.nodeCount());
    const EdgeStyling styling = styleEdges(table, graph, pool);
    for (int32_t k = 1; k <= 4; ++k) {
      const EdgeStyle style = styleOfEdge(styling, 0, k);
      const Expected& expected = c.edges[static_cast<size_t>(k - 1)];
      EXPECT_EQ(colourOf(styling, style), expected.colour) << c.what << ", edge 0-" << k;
      // Exact comparison works because 0.5, 1.0, 1.75 and 3.0 have exact binary forms.
      EXPECT_EQ(style.factor, expected.factor) << c.what << ", edge 0-" << k;
    }
  }
}

TEST(EdgeStyling, ANumericColumnRunsAlongTheMap) {
  // More distinct numbers than there are categories: the numeric map, the
  // lowest at its first colour and the highest at its last.
  constexpr int32_t kLeaves = 24;
  const LayoutGraph graph = starLayout(kLeaves);
  std::vector<Row> rows;
  // Squares keep the 24 values distinct, from 1 at leaf 1 to 576 at leaf 24, the two leaves
  // checked below.
  for (int32_t k = 1; k <= kLeaves; ++k) rows.push_back({0, k, {std::to_string(k * k)}});
  const EdgeTable table = edgeTableOf(false, {"type"}, rows, graph.nodeCount());
  WorkerPool pool(2);
  const EdgeStyling styling = styleEdges(table, graph, pool);
  ASSERT_TRUE(styling.colouring.numeric);
  EXPECT_EQ(colourOf(styling, styleOfEdge(styling, 0, 1)), "#440154");
  EXPECT_EQ(colourOf(styling, styleOfEdge(styling, 0, kLeaves)), "#fde725");
  EXPECT_EQ(styleOfEdge(styling, 0, 1).factor, 1.0);
}

TEST(EdgeStyling, TheRangeIsTheDrawnEdgesAlike) {
  // The same least and greatest values on every pool, from the drawn edges
  // only: a row of a pair that is no edge of the layout counts for nothing.
  const LayoutGraph graph = starLayout(3000);
  std::vector<Row> rows;
  // The weights cycle: k = 977 gives the lowest, 0 + 10 = 10, and k = 976 the highest, 976 + 10 =
  // 986.
  for (int32_t k = 1; k <= 3000; ++k) rows.push_back({k, 0, {std::to_string(k % 977 + 10)}});
  // Both ends are leaves, so the star has no such edge; if the row counted, the highest value
  // would be 100000.
  rows.push_back({1, 2, {"100000"}});
  const EdgeTable table = edgeTableOf(false, {"weight"}, rows, graph.nodeCount());
  for (int workers : {1, 2, 5}) {
    WorkerPool pool(workers);
    const EdgeStyling styling = styleEdges(table, graph, pool);
    EXPECT_EQ(styling.low, 10) << workers;
    EXPECT_EQ(styling.high, 986) << workers;
  }
}
