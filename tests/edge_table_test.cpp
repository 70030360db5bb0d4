#include "edges/edge_table.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

EdgeTable tableOf(bool directed, const std::vector<std::pair<int32_t, int32_t>>& rows, int32_t nodes) {
  EdgeTable table;
  table.directed = directed;
  table.fields.rowCount = static_cast<int32_t>(rows.size());
  table.source.resize(rows.size());
  table.target.resize(rows.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    table.source[r] = rows[r].first;
    table.target[r] = rows[r].second;
  }
  indexEdgePairs(table, nodes);
  return table;
}

}  // namespace

TEST(EdgeTable, EachDrawnEdgeFindsItsRowsInEitherDirection) {
  // Rows in the file's order, written from either end; 2 <-> 3 both ways,
  // the row against first in the file.
  const EdgeTable table = tableOf(true, {{1, 0}, {3, 2}, {0, 4}, {2, 3}, {4, 1}}, 5);
  struct Case {
    int32_t from, to;
    int32_t along, against;
  };
  const Case cases[] = {
      {0, 1, -1, 0},  {2, 3, 3, 1}, {0, 4, 2, -1}, {1, 4, -1, 4}, {0, 2, -1, -1},  // not a pair
      {3, 4, -1, -1},                                                              // a node whose span is empty
  };
  for (const Case& c : cases) {
    const EdgeRows rows = rowsOfEdge(table, c.from, c.to);
    EXPECT_EQ(rows.along, c.along) << c.from << "-" << c.to;
    EXPECT_EQ(rows.against, c.against) << c.from << "-" << c.to;
  }
}

TEST(EdgeTable, AHubsPairsAreIndexedInOrder) {
  // An undirected star written from the leaves, highest first: each row is
  // its pair's row along, and the hub's entries end up
  // sorted by the other end with no per-node sort.
  constexpr int32_t kLeaves = 100000;
  std::vector<std::pair<int32_t, int32_t>> rows;
  for (int32_t leaf = kLeaves; leaf >= 1; --leaf) rows.emplace_back(leaf, 0);
  const EdgeTable table = tableOf(false, rows, kLeaves + 1);
  for (int32_t leaf = 1; leaf <= kLeaves; ++leaf) {
    ASSERT_EQ(rowsOfEdge(table, 0, leaf).along, kLeaves - leaf) << leaf;
  }
  EXPECT_EQ(rowsOfEdge(table, 1, 2).along, -1);
}
