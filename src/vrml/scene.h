#pragma once

#include <cstdint>

#include "layout/layout_graph.h"

constexpr double kSceneExtent = 20.0;
constexpr double kViewDistance = 20.0;

// Fits and centres the positions in place, then writes the whole world to
// `outputPath`: the fixed opening blocks, one sphere per node in index order,
// one cylinder per selected edge when `showEdges` is set, and the trailer.
// An edge is selected for every neighbour entry whose index is above the
// node's own, as often as it stands there, unless its two ends are no
// further apart than the spheres reach (twice nodeRadiusUnit).
void writeScene(const char* outputPath, const NodeTable nodeTable, int32_t nodeCount,
                PositionTable& positionTable, bool showEdges, bool showLabels);
