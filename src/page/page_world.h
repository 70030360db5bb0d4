#pragma once

#include <cstdint>

#include "geometry/fit.h"
#include "layout/layout_graph.h"
#include "scene/world_format.h"

// Writes a web page of a fitted and centred graph to `request.outputPath`: one HTML
// file that shows the scene with three.js. Built with three.js embedded
// (src/page/three/embed.cmake), the page holds the viewer bundled with
// three.js, gzip'd, and needs no network; otherwise it loads three.js from
// its public address (pinned to one release, with integrity hashes). The
// page embeds
//   - the instance data of every sphere and, when `showEdges` is set, every
//     drawn edge (page/page_packing.h), as base64 in script blocks of at
//     most kPageBlockBytes of text each (browsers stall on one huge text);
//   - the scene's fixed style, the view, the counts and the node scale it
//     opens with (smaller than 1 when the spheres would cover the window),
//     as one JSON block;
//   - the viewer (the modules of page/viewer), which decodes, draws and answers the
//     user, and applies no rule of the world.
//   - with a node table (request.nodes, -nodes), the carried columns but
//     those the page derives (index, id, degree) as one gzip stream
//     (output/gzip_chunks.h, deflated in chunks on the workers) of a JSON
//     array a column, in base64 blocks like the instance data's, and one
//     JSON block (#vantrel-nodes) naming the columns and those a display
//     name comes from (the page makes the names), every text escaped by
//     output/json_text.h's appendString: no value can end its script;
//     without a table the page is byte for byte what it was;
//   - with an edge table (request.edges, -edges) and the edges shown, after
//     the node table's, each drawn edge's direction code and rows' columns,
//     in the cylinders' order, as one gzip stream in blocks of class
//     vantrel-edge-table and a JSON block #vantrel-edges
//     (page_edge_table.cpp gives the format).
// With `showLabels` each sphere's index is drawn beside it.
//
// `request.bounds` are the fitted positions' bounds (fitToScene), which span the
// packing grid. Streams: the scene is walked once; what is written goes through a staging buffer of
// a few KiB, and nothing per node or edge is held. A file that cannot be created ends the run with
// "can not create html file.\n", a failed write with "can not write html file.\n" (and the cut-off
// file is removed).
//
// With a pool of more than one worker, the shapes are packed and the node
// table deflated on its workers, and encoded in order: the same bytes.
void writePageWorld(const WorldRequest& request);

// The page's size, for the progress line.
uint64_t estimatedPageBytes(const WorldSize& size);

inline constexpr WorldFormat kPageFormat = {
    {"html", ""}, ".html", "html", &estimatedPageBytes, &writePageWorld};

// Largest text of one embedded data block: 6 MiB of bytes as base64.
inline constexpr unsigned long kPageBlockBytes = 8ul << 20;
