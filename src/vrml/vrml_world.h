#pragma once

#include "layout/layout_graph.h"

// Writes the VRML 2.0 world of a fitted and centred graph to `outputPath`:
// the header, WorldInfo, Viewpoint and Background blocks, a node block per
// sphere of the scene, an edge block per drawn edge when `showEdges` is set,
// and the trailer. Streams: nothing per node or edge is held. A file that
// cannot be created or written ends the run (vrml/vrml_writer.h).
void writeVrmlWorld(const char* outputPath, const LayoutGraph& graph, bool showEdges,
                    bool showLabels);
