#include "layout/layout_graph.h"

#include "test_support.h"

namespace {

TEST(LayoutGraph, ReleasingTwiceReleasesOnceAndLeavesNull) {
  LayoutGraph graph;
  buildGraph(graph, 3, 7);
  NodeTable table = graph.nodeTable;
  ASSERT_NE(table, nullptr);
  releaseNodeTable(&graph.nodeTable);
  EXPECT_EQ(graph.nodeTable, nullptr);
  releaseNodeTable(&graph.nodeTable);  // a second call does nothing
  EXPECT_EQ(graph.nodeTable, nullptr);
  releasePositionTable(&graph.positionTable);
  EXPECT_EQ(graph.positionTable, nullptr);
}

TEST(LayoutGraph, BuildingAgainReleasesTheOldNodeTable) {
  LayoutGraph graph;
  buildGraph(graph, 2, 4);
  releasePositionTable(&graph.positionTable);  // the caller's duty before a second load
  buildGraph(graph, 5, 9);  // the old table and its IdBuffer go (checked by the leak sanitizer)
  EXPECT_NE(graph.nodeTable[0].ids, nullptr);
  releaseGraph(graph);
  EXPECT_EQ(graph.nodeTable, nullptr);
  EXPECT_EQ(graph.positionTable, nullptr);
}

TEST(LayoutGraph, AGraphWithoutNodesStillOwnsItsIdBuffer) {
  LayoutGraph graph;
  buildGraph(graph, 0, 0);
  ASSERT_NE(graph.nodeTable, nullptr);
  EXPECT_NE(graph.nodeTable[0].ids, nullptr);
  releaseGraph(graph);
}

}  // namespace
