#pragma once

#include <cstdint>
#include <string_view>

#include "layout/layout_graph.h"

// Every scene is fitted into this extent: the layout spans 20 units.
constexpr double kSceneExtent = 20.0;

// The smallest and largest coordinate on each axis (x, y, z).
struct LayoutBounds {
  double low[3];
  double high[3];
};

// The fit of a run: refuses a layout whose coordinates lie too far apart
// ("NAME: coordinates lie too far apart to be fitted into the scene", status
// 1), then scales it into kSceneExtent and centres it. Returns the bounds of
// the fitted positions (all zero for a graph without nodes), so that no
// writer walks the nodes again to find them.
// With a pool, a large layout is fitted on its workers, to the same bits.
class WorkerPool;
LayoutBounds fitToScene(LayoutGraph& graph, std::string_view inputName, WorkerPool* pool = nullptr);

// Moves every axis so that its smallest value becomes 0 and scales the whole
// layout by one factor so that its largest axis extent becomes `extent`:
// v' = extent * (v - min) / d, where d is the largest of the three axis
// extents, so proportions are kept. When d is 0 (one node, or all nodes at
// one point) every coordinate becomes 0. Does nothing for a count <= 0.
void scaleLayout(PositionTable& positions, int32_t nodeCount, double extent);

// Moves the layout so that the mean of all positions is the origin. The three
// means are taken before any value changes. Returns the bounds of the moved
// positions; does nothing for a count <= 0 and returns zero bounds.
LayoutBounds centreLayout(PositionTable& positions, int32_t nodeCount);

// False when scaleLayout with this extent would leave finite arithmetic: an
// axis extent, or extent times an axis extent, that is not finite.
bool layoutFitsExtent(const PositionTable& positions, int32_t nodeCount, double extent);
