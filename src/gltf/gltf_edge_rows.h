#pragma once

// The edge table (-edges) in a glTF world with a node per shape: each edge's
// node carries its rows in `extras`, the row along first, then the row
// against (a reciprocal pair of a directed table has both), each with its
// ends as node indices, in the row's direction, and the carried columns as
// strings (output/json_text.h):
//   "extras":{"rows":[{"source":12,"target":40,"columns":{"weight":"3",...}}]}
// An edge without a row has no extras.

#include <string>

#include "edges/edge_table.h"

void appendGltfEdgeExtras(std::string& text, const EdgeTable& table, EdgeRows rows);
