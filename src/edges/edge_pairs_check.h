#pragma once

// The check of an edge table's rows against the layout's neighbour lists,
// once every row has been read and the index of pairs built
// (indexEdgePairs): no pair given twice, no row whose pair the lists do not
// hold, no pair of the lists without a row. Linear: the index is walked
// once, the lists once (each entry's rows found by rowsOfEdge), the rows
// once; a byte a row marks those the lists reach.
//
// Returns the first fault (the one at the earliest line of the table:
// repeats, then rows of no layout pair; then the first pair of the lists in
// their order that has no row), or none. `lineOf(row)` is a row's line.

#include <cstdint>
#include <functional>

#include "edges/edge_table.h"
#include "layout/layout_graph.h"
#include "nodes/node_table_reader.h"

class WorkerPool;

NodeTableFailure checkEdgePairs(const EdgeTable& table, const LayoutGraph& graph,
                                const char* tablePath,
                                const std::function<int64_t(int32_t)>& lineOf, WorkerPool* pool);
