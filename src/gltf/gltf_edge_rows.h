#pragma once

// The edge table (-edges) in a glTF world with a node per shape: each edge's
// node carries its rows in `extras`, the row along first, then the row
// against (a reciprocal pair of a directed table has both), each with its
// ends as node indices, in the row's direction, and the carried columns as
// strings (output/json_text.h):
//   "extras":{"rows":[{"source":12,"target":40,"columns":{"weight":"3",...}}]}
// An edge without a row has no extras.

#include <cstdint>
#include <string>
#include <vector>

#include "base/parallel.h"
#include "edges/edge_table.h"
#include "gltf/gltf_node_rows.h"
#include "layout/layout_graph.h"
#include "output/output_file.h"
#include "scene/scene_chunks.h"

void appendGltfEdgeExtras(std::string& text, const EdgeTable& table, EdgeRows rows);

// Instanced, the `edges` node carries the rows of every drawn edge, instance
// by instance, as flat lists: `rowCounts` (each instance's rows: 0, 1 or
// 2), then the rows themselves in instance order (each instance's row along
// first), their `sources` and `targets` as numbers and a list per carried
// column:
//   "extras":{"rowCounts":[1,2,0,...],"sources":[0,1,4,...],"targets":[...],
//             "columns":{"type":["road","rail",...],...}}
// Instance k's rows are those from the sum of the counts before it on.
// Like the spheres' lists this text grows with the table, so it is counted
// first, range by range of the planned edge ranges (`edges`, the instance
// lists' own), then written into the file by the scene emitter on the
// pool's workers, never held: the same bytes for every pool.
struct GltfEdgeExtrasPlan {
  GltfExtrasPlan pieces;            // list L's piece of range r: L * ranges + r
  std::vector<int64_t> rowsBefore;  // per range, the rows of the ranges before it
};
GltfEdgeExtrasPlan planGltfEdgesExtras(WorkerPool& pool, const LayoutGraph& graph,
                                       const EdgeTable& table, const SceneRanges& edges);
void putGltfEdgesExtras(WorkerPool& pool, const LayoutGraph& graph, const EdgeTable& table,
                        const SceneRanges& edges, const GltfEdgeExtrasPlan& plan, OutputFile& file);
