#pragma once

// The node table (-nodes) in a glTF world: each node's name and row, as JSON
// strings (output/json_text.h), all of them only with a table.
//
// A node's name is its display name (nodes/node_table.h), else, where it has
// none, its index ("12"), the name a world without a table gives it.
//
// - With a node per shape, each sphere's node carries its name as `name`
//   and, in `extras`, its index, its name as given (importers rewrite some
//   characters of a node's name) and its row, the carried columns as
//   strings:
//     "extras":{"index":12,"name":"Valjean","columns":{"label":"Valjean",...}}
// - Instanced, the `spheres` node carries them all in node order, a list
//   per column (instance i is node i):
//     "extras":{"names":["Myriel",...],"columns":{"label":["Myriel",...],...}}
//   This text grows with the table (tens of megabytes at a million nodes),
//   so it is never held: its length is counted first (a .glb file states
//   its JSON's length before it), then it is written into the file by the
//   scene emitter's chunks, node ranges on the pool's workers, the same
//   bytes for every pool.

#include <cstdint>
#include <string>
#include <vector>

#include "base/parallel.h"
#include "nodes/node_table.h"
#include "output/output_file.h"

// "name":NAME, the node's name as a JSON string, as a sphere's node begins
// (without a table, its index).
void appendGltfNodeName(std::string& text, const NodeTable* table, int32_t node);

// ,"extras":{...} of a sphere's node with a node per shape.
void appendGltfSphereExtras(std::string& text, const NodeTable& table, int32_t node);

// The instanced `spheres` node's ,"extras":{...} member, planned: the lists
// one after another, each cut at the same node ranges into pieces (piece
// L * ranges + r: list L's items of range r, the first piece of a list
// after its opening, the last piece before the closing), and where each
// piece begins, counted from the table; then written into `file` (as it
// stands: at its end): each range's pieces of every list made in one walk
// of its rows on a worker and placed where the plan puts them (into a pipe,
// a list at a time, in order).
struct GltfExtrasPlan {
  std::vector<int64_t> pieceAt;       // piece p's offset, then the whole length
  int64_t longestRange = 0;           // the most bytes of one range's pieces
  std::vector<std::string> openings;  // the words before each list
  int64_t length() const { return pieceAt.empty() ? 0 : pieceAt.back(); }
  int64_t pieceLength(size_t piece) const { return pieceAt[piece + 1] - pieceAt[piece]; }
};
GltfExtrasPlan planGltfSpheresExtras(WorkerPool& pool, const NodeTable& table);
void putGltfSpheresExtras(WorkerPool& pool, const NodeTable& table, const GltfExtrasPlan& plan,
                          OutputFile& file);
