#pragma once

#include <cstdint>

#include "layout/layout_graph.h"

// Moves every axis so that its smallest value becomes 0 and scales the whole
// layout by one factor so that its largest axis extent becomes `extent`:
// v' = extent * (v - min) / d, where d is the largest of the three axis
// extents, so proportions are kept. When d is 0 (one node, or all nodes at
// one point) every coordinate becomes 0. Does nothing for a count <= 0.
void scaleLayout(PositionTable& positions, int32_t nodeCount, double extent);

// Moves the layout so that the mean of all positions is the origin. The three
// means are taken before any value changes. Does nothing for a count <= 0.
void centreLayout(PositionTable& positions, int32_t nodeCount);

// False when scaleLayout with this extent would leave finite arithmetic: an
// axis extent, or extent times an axis extent, that is not finite.
bool layoutFitsExtent(const PositionTable& positions, int32_t nodeCount, double extent);
