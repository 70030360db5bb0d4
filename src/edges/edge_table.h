#pragma once

// The edge table of a run (-edges TABLE): what vantrel-layout's
// OUT.edges.tsv says about the layout's edges, and where each drawn edge
// finds its rows. Only the edge table reader fills one.
//
// The rows' fields are held as a node table's are (nodes/node_table.h): the
// carried columns (-edgecolumns, else every column but `source` and
// `target`), a row per line of the file, in the file's order, so that the
// node colouring's rules (scene/node_colouring.h) colour rows as they
// colour nodes. Each row's ends are node indices, in the row's direction.
//
// An undirected table has one row per unordered pair of the layout's
// neighbour lists; a directed one a row per pair and direction (two for a
// reciprocal pair, which is still one drawn edge).
//
// The pairs are indexed from their lower node: the rows whose ends are
// {a, b}, a < b, are listed under a, by b upwards, a pair's row from a to
// b before its row from b to a. 8 bytes a row for the ends, 8 for the index, 8 a node, no per-row
// allocation.
//
// Building the index takes two linear passes over the rows (a count and a
// placing, on the workers with a pool) and an ordering of each node's span
// by its higher ends (insertion for a node's few entries, a sort of d log d
// for a hub's d), on the workers by ranges of nodes: the same index on any
// pool.

#include <cstdint>

#include "base/heap_array.h"
#include "nodes/node_table.h"

class WorkerPool;

struct EdgeTable {
  bool directed = false;
  NodeTable fields;           // rowCount is the table's row count
  HeapArray<int32_t> source;  // per row: its source node
  HeapArray<int32_t> target;  // per row: its target node
  // The index of pairs (indexEdgePairs): node a's entries are
  // [pairStart[a], pairStart[a + 1]); each names the higher end and the row.
  int32_t nodeCount = 0;
  HeapArray<int64_t> pairStart;  // nodeCount + 1
  HeapArray<int32_t> pairOther;  // per entry: the pair's higher end
  HeapArray<int32_t> pairRow;    // per entry: the row

  int32_t rowCount() const { return fields.rowCount; }
};

// A drawn edge's rows, for the edge from node `from` to node `to`, from <
// to: `along` is the row from `from` to `to` (an undirected table's row),
// `against` the row from `to` to `from` (directed tables only); -1 where
// there is none.
struct EdgeRows {
  int32_t along = -1;
  int32_t against = -1;
};

// Builds the index of pairs from `source` and `target`, for a layout of
// `nodeCount` nodes. Every end must be below nodeCount, and the ends of a
// row differ (the reader refuses any other row). With a pool, on its
// workers.
void indexEdgePairs(EdgeTable& table, int32_t nodeCount, WorkerPool* pool = nullptr);

// The rows of the pair {from, to}, from < to: a binary search among from's
// entries.
EdgeRows rowsOfEdge(const EdgeTable& table, int32_t from, int32_t to);
