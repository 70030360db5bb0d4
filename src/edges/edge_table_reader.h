#pragma once

// Reads the edge table at `tablePath` (-edges TABLE, vantrel-layout's
// OUT.edges.tsv: docs/node-table.md) for the layout `graph` read from
// `layoutPath`, keeping the fields of `columns` (every column but `source`
// and `target` when it is empty), in the table's order of columns.
//
// The text rules are the node table's (node_table_reader.h: tabs, the five
// escapes of vantrel-layout's tables, or quoted fields as pandas writes
// them, a carriage return before a newline dropped, a byte order mark
// passed over). The first line `# directed layout sha256:HEX NAME` or
// `# undirected layout sha256:HEX NAME` says the table's direction and
// names the layout it belongs to, checked as the node table's is (a table
// without it is undirected and taken unchecked); then a header whose first
// two columns are `source` and `target`, then a row per edge, its ends
// 0-based node indices.
//
// Refused (the texts are in docs/hacking.md), each in one line naming the
// file and the line at fault: what the node table refuses for its text
// (a file that cannot be read, no header, a malformed or foreign
// fingerprint, a column named twice, a row of the wrong field count, a
// field over kNodeFieldBytes or not UTF-8, a quoted field left open, a
// column of `columns` the table lacks), a header without `source` and
// `target` first, an end that is not a node index, a self loop, a pair
// given twice (an unordered pair in an undirected table, an ordered one in
// a directed table), a row whose pair is not neighbours in the layout, and
// a pair of the layout's lists (a lists b or b lists a, a != b) without a
// row. Of several faults the first in the file is the table's, the rows'
// own faults before those of the pairs.
//
// Memory is the file's size, the rows' ends and the index of pairs
// (edge_table.h), the fields' lengths and a byte a row for the check,
// nothing allocated per row. With a pool of several workers the rows are
// decoded in pieces on the workers (as the node table's), and the layout's
// lists are walked once on them, each entry's rows found in the index of
// pairs.

#include <string>
#include <vector>

#include "edges/edge_table.h"
#include "layout/layout_graph.h"
#include "nodes/node_table_reader.h"

class WorkerPool;
class LayoutHashing;

NodeTableFailure readEdgeTable(const char* tablePath, const char* layoutPath,
                               const LayoutGraph& graph, const std::vector<std::string>& columns,
                               EdgeTable& table, WorkerPool* pool = nullptr,
                               LayoutHashing* hashing = nullptr);

// readEdgeTable, ending the run with its failure's message.
void loadEdgeTable(const char* tablePath, const char* layoutPath, const LayoutGraph& graph,
                   const std::vector<std::string>& columns, EdgeTable& table,
                   WorkerPool* pool = nullptr, LayoutHashing* hashing = nullptr);
