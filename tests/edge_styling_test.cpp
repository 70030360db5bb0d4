#include "scene/edge_styling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geometry/fit.h"
#include "layout/layout_reader.h"
#include "support/test_support.h"

namespace {

// A star: node 0 at the centre, `leaves` leaves on a circle around it, so
// that every edge 0-k is drawn.
LayoutGraph star(int32_t leaves) {
  std::string text = std::to_string(leaves + 1) + " " + std::to_string(leaves) + "\n0 0 0";
  for (int32_t k = 1; k <= leaves; ++k) text += " " + std::to_string(k + 1);
  text += "\n";
  for (int32_t k = 1; k <= leaves; ++k) {
    const double angle = 6.283185307179586 * k / leaves;
    text += std::to_string(10 * std::cos(angle)) + " " + std::to_string(10 * std::sin(angle)) + " 0 1\n";
  }
  ScratchDir dir;
  const std::string path = dir.write("star.uugxyz", text);
  LayoutGraph graph;
  loadLayout(path.c_str(), graph);
  fitToScene(graph, path);
  return graph;
}

struct Row {
  int32_t source, target;
  std::vector<std::string> fields;
};

// The table as the edge table reader holds one.
EdgeTable tableOf(bool directed, const std::vector<std::string>& columns, const std::vector<Row>& rows, int32_t nodes) {
  EdgeTable table;
  table.directed = directed;
  NodeTable& fields = table.fields;
  fields.columns = columns;
  fields.rowCount = static_cast<int32_t>(rows.size());
  std::string text;
  std::vector<int64_t> starts;
  std::vector<uint16_t> lengths;
  table.source.resize(rows.size());
  table.target.resize(rows.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    table.source[r] = rows[r].source;
    table.target[r] = rows[r].target;
    starts.push_back(static_cast<int64_t>(text.size()));
    for (size_t c = 0; c < columns.size(); ++c) {
      text += rows[r].fields[c];
      lengths.push_back(static_cast<uint16_t>(rows[r].fields[c].size()));
    }
  }
  fields.text.resize(text.size());
  std::copy(text.begin(), text.end(), fields.text.data());
  fields.rowStarts.resize(starts.size());
  std::copy(starts.begin(), starts.end(), fields.rowStarts.data());
  fields.lengths.resize(lengths.size());
  std::copy(lengths.begin(), lengths.end(), fields.lengths.data());
  indexEdgePairs(table, nodes);
  return table;
}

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
  const Case cases[] = {
      {{"weight", "kind", "type"}, {"1", "k", "t"}, 2, 0},
      {{"kind", "weight"}, {"k", " 2.5e0 "}, 0, 1},
      {{"type", "colour"}, {"t", "#ff0000"}, 1, -1},
      {{"weight"}, {"heavy"}, -1, -1},  // a weight that is no number sizes nothing
      {{"Type", "weights"}, {"t", "1"}, -1, -1},
  };
  for (const Case& c : cases) {
    const EdgeTable table = tableOf(false, c.columns, {{0, 1, c.fields}}, 2);
    EXPECT_EQ(defaultEdgeColourColumn(table.fields), c.colour) << c.columns[0];
    EXPECT_EQ(defaultEdgeWidthColumn(table.fields), c.width) << c.columns[0];
  }
}

TEST(EdgeStyling, EachDrawnEdgeTakesItsRowsColourAndWidth) {
  const LayoutGraph graph = star(4);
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
    const EdgeTable table = tableOf(c.directed, c.columns, c.rows, graph.nodeCount());
    const EdgeStyling styling = styleEdges(table, graph, pool);
    for (int32_t k = 1; k <= 4; ++k) {
      const EdgeStyle style = styleOfEdge(styling, 0, k);
      const Expected& expected = c.edges[static_cast<size_t>(k - 1)];
      EXPECT_EQ(colourOf(styling, style), expected.colour) << c.what << ", edge 0-" << k;
      EXPECT_EQ(style.factor, expected.factor) << c.what << ", edge 0-" << k;
    }
  }
}

TEST(EdgeStyling, ANumericColumnRunsAlongTheMap) {
  // More distinct numbers than there are categories: the numeric map, the
  // lowest at its first colour and the highest at its last.
  constexpr int32_t kLeaves = 24;
  const LayoutGraph graph = star(kLeaves);
  std::vector<Row> rows;
  for (int32_t k = 1; k <= kLeaves; ++k) rows.push_back({0, k, {std::to_string(k * k)}});
  const EdgeTable table = tableOf(false, {"type"}, rows, graph.nodeCount());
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
  const LayoutGraph graph = star(3000);
  std::vector<Row> rows;
  for (int32_t k = 1; k <= 3000; ++k) rows.push_back({k, 0, {std::to_string(k % 977 + 10)}});
  rows.push_back({1, 2, {"100000"}});
  const EdgeTable table = tableOf(false, {"weight"}, rows, graph.nodeCount());
  for (int workers : {1, 2, 5}) {
    WorkerPool pool(workers);
    const EdgeStyling styling = styleEdges(table, graph, pool);
    EXPECT_EQ(styling.low, 10) << workers;
    EXPECT_EQ(styling.high, 986) << workers;
  }
}
