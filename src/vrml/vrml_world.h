#pragma once

#include <cstdint>

#include "scene/world_format.h"

// Writes the VRML 2.0 world of a fitted and centred graph to
// `request.outputPath`: the header, WorldInfo, Viewpoint and Background
// blocks, a node block per sphere of the scene (labelled with its index when
// `showLabels` is set), an edge block per drawn edge when `showEdges` is set,
// and the trailer. With an edge table (`request.edges`), the edges take
// their colours and widths (scene/edge_styling.h), each colour's Material
// defined once before the nodes. Streams: nothing per node or edge is held. A file that
// cannot be created or written ends the run (vrml/vrml_writer.h).
//
// With a pool of more than one worker, ranges of nodes are formatted on the
// workers (scene/scene_chunks.h): the same bytes.
void writeVrmlWorld(const WorldRequest& request);

// The world's size, for the progress line.
uint64_t estimatedVrmlBytes(const WorldSize& size);

// VRML is the default: every output name that names no other format.
inline constexpr WorldFormat kVrmlFormat = {
    {"wrl", "vrml"}, ".wrl", "vrml", &estimatedVrmlBytes, &writeVrmlWorld};
