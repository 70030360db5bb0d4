#pragma once

#include "layout/layout_graph.h"

// Reads the layout file at `inputPath` into `graph`: the counts of its header
// and, for every node line, the node's position and neighbour list. Returns
// only with the whole layout loaded; a file that cannot be opened or read,
// or that breaks the format, ends the run with one line naming the file (and
// the line, where one line is at fault).
void loadLayout(const char* inputPath, LayoutGraph& graph);
