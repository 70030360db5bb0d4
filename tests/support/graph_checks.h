#pragma once

// The invariants of every graph the reader hands out, checked from outside
// by the unit tests and the fuzz targets.

#include <string>

#include "layout/layout_graph.h"

// "" when the graph keeps them, else the first one it breaks: each list holds
// at least the node itself, starts with its own index, and follows the
// previous list in the one id block; every neighbour index is below the node
// count; every coordinate is finite.
std::string graphFault(const LayoutGraph& graph);
