#pragma once

#include "layout/layout_graph.h"

class WorkerPool;

// Writes the VRML 2.0 world of a fitted and centred graph to `outputPath`:
// the header, WorldInfo, Viewpoint and Background blocks, a node block per
// sphere of the scene, an edge block per drawn edge when `showEdges` is set,
// and the trailer. Streams: nothing per node or edge is held. A file that
// cannot be created or written ends the run (vrml/vrml_writer.h).
//
// With a pool of more than one worker, ranges of nodes are formatted on the
// workers and appended in order (scene/scene_chunks.h): the same bytes.
void writeVrmlWorld(const char* outputPath, const LayoutGraph& graph, bool showEdges,
                    bool showLabels, WorkerPool* pool = nullptr);
