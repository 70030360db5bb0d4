#pragma once

#include <cstdint>

// The graph of one layout: for every node its position and the list of its
// neighbours. Node indices are 0-based places of the node lines in the file.

struct NodeEntry {
  int32_t listLength;  // ids in the list, the node itself included (>= 1)
  int32_t* ids;        // ids[0] is the node's own index, then its neighbours
};

// nodeCount entries, indexed by node. All lists live back to back in one
// block (the IdBuffer); entry 0's `ids` is both node 0's list and the only
// handle of that block. The table always has room for at least one entry, so
// the block has a handle even in a graph without nodes.
using NodeTable = NodeEntry*;

struct PositionTable {
  double* x;
  double* y;
  double* z;
};

struct LayoutGraph {
  int32_t nodeCount = 0;
  int32_t edgeCount = 0;  // as declared; only sizes the first IdBuffer
  NodeTable nodeTable = nullptr;
  PositionTable* positionTable = nullptr;
};

// Allocates the blocks of a graph with room for `nodeCount` nodes and
// `idSlots` list ids: the IdBuffer, then (after releasing a node table the
// graph already holds) the NodeTable, the PositionTable and its x, y and z
// arrays. Nothing is cleared. A failed allocation ends the run (status 1,
// no message). The position table of a graph is not released here.
void buildGraph(LayoutGraph& graph, int64_t nodeCount, int64_t idSlots);

// Gives a built graph room for `nodeCapacity` nodes, more than it had: the
// NodeTable and the x, y and z arrays grow and keep what they hold (the lists
// keep their place in the IdBuffer, which is not touched). Used while a file
// of unknown size is read, so that the table grows with the lines found
// rather than with the header's count. A failed allocation ends the run
// (status 1, no message); the graph is then still whole for its release.
void growGraph(LayoutGraph& graph, int64_t nodeCapacity);

// Releases a node table and its IdBuffer and sets the handle to null. A null
// handle is left as it is, so a second call does nothing.
void releaseNodeTable(NodeTable* table);

// Releases the z, y and x arrays and the table itself; sets the handle to null.
void releasePositionTable(PositionTable** table);

// Both of the above, for the end of a run.
void releaseGraph(LayoutGraph& graph);
