#include "edges/edge_table.h"

#include <gtest/gtest.h>

#include "base/parallel.h"

#include <utility>
#include <vector>

namespace {

EdgeTable tableOf(bool directed, const std::vector<std::pair<int32_t, int32_t>>& rows, int32_t nodes,
                  WorkerPool* pool = nullptr) {
  EdgeTable table;
  table.directed = directed;
  table.fields.rowCount = static_cast<int32_t>(rows.size());
  table.source.resize(rows.size());
  table.target.resize(rows.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    table.source[r] = rows[r].first;
    table.target[r] = rows[r].second;
  }
  indexEdgePairs(table, nodes, pool);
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
  // sorted by the other end.
  constexpr int32_t kLeaves = 100000;
  std::vector<std::pair<int32_t, int32_t>> rows;
  for (int32_t leaf = kLeaves; leaf >= 1; --leaf) rows.emplace_back(leaf, 0);
  const EdgeTable table = tableOf(false, rows, kLeaves + 1);
  for (int32_t leaf = 1; leaf <= kLeaves; ++leaf) {
    ASSERT_EQ(rowsOfEdge(table, 0, leaf).along, kLeaves - leaf) << leaf;
  }
  EXPECT_EQ(rowsOfEdge(table, 1, 2).along, -1);
}

TEST(EdgeTable, EveryPoolBuildsTheSameIndex) {
  // Rows spread over many tasks of rows and of nodes, a hub among them, each
  // pair given both ways (the row against first in the file half the
  // time): the entries ordered by the other end, the row along first.
  constexpr int32_t kNodes = 20000;
  std::vector<std::pair<int32_t, int32_t>> rows;
  for (int32_t a = 1; a < kNodes; ++a) {
    const int32_t b = (a * 7919) % kNodes;
    if (b == a) continue;
    rows.emplace_back(a % 2 ? b : a, a % 2 ? a : b);
    rows.emplace_back(a % 2 ? a : b, a % 2 ? b : a);
    rows.emplace_back(a, 0);
  }
  const EdgeTable alone = tableOf(true, rows, kNodes);
  for (const int threads : {2, 5}) {
    WorkerPool pool(threads);
    const EdgeTable table = tableOf(true, rows, kNodes, &pool);
    for (size_t k = 0; k < rows.size(); ++k) {
      ASSERT_EQ(table.pairOther[k], alone.pairOther[k]) << threads << " threads, entry " << k;
      ASSERT_EQ(table.pairRow[k], alone.pairRow[k]) << threads << " threads, entry " << k;
    }
  }
  for (int32_t a = 0; a < kNodes; ++a) {
    for (auto k = static_cast<size_t>(alone.pairStart[static_cast<size_t>(a)]) + 1;
         k < static_cast<size_t>(alone.pairStart[static_cast<size_t>(a) + 1]); ++k) {
      const bool back = alone.source[static_cast<size_t>(alone.pairRow[k])] != a;
      const bool earlierBack = alone.source[static_cast<size_t>(alone.pairRow[k - 1])] != a;
      ASSERT_LE(alone.pairOther[k - 1], alone.pairOther[k]) << a;
      if (alone.pairOther[k - 1] == alone.pairOther[k]) {
        ASSERT_FALSE(earlierBack && !back) << a;
      }
    }
  }
}
