#include "layout/layout_graph.h"

#include <utility>

#include "support/test_support.h"

namespace {

// Lists are offsets into one id block: growing the block (a realloc that may
// move it) leaves every list in place, and a moved graph takes its blocks
// along, leaving an empty graph behind (the leak sanitizer checks that each
// block is freed once).
TEST(LayoutGraph, ListsSurviveGrowthAndTheGraphMovesWhole) {
  LayoutGraph graph;
  graph.allocate(2, 1, 2, 4);
  int32_t* ids = graph.idBlock();
  ids[0] = 0;
  ids[1] = 1;
  graph.endList(0, 2);
  ids = graph.growIds(1 << 20);
  ids[2] = 1;
  ids[3] = 0;
  graph.endList(1, 4);
  graph.growNodes(8);
  EXPECT_EQ(graph.listLength(0), 2);
  EXPECT_EQ(graph.list(1)[1], 0);

  LayoutGraph moved = std::move(graph);
  EXPECT_EQ(moved.nodeCount(), 2);
  EXPECT_EQ(moved.list(0)[1], 1);
  EXPECT_EQ(graph.nodeCount(), 0);  // NOLINT(bugprone-use-after-move): a moved-from graph is empty
  graph = std::move(moved);
  EXPECT_EQ(graph.listLength(1), 2);
}

TEST(LayoutGraph, AGraphWithoutNodesHasNoIds) {
  LayoutGraph graph;
  graph.allocate(0, 5, 0, 0);
  EXPECT_EQ(graph.nodeCount(), 0);
  EXPECT_TRUE(graph.ids().empty());
}

}  // namespace
