#pragma once

#include <cstdint>
#include <string_view>

#include "layout/layout_graph.h"
#include "scene/world_format.h"

// Writes the binary STL file of a fitted and centred graph to
// `request.outputPath`: every sphere of the scene and (when `showEdges` is
// set) every drawn edge's cylinder, each as a closed triangle shell of its own (stl/stl_mesh.h), in
// the scene's units, in the order the scene walks them. No labels and no
// colour: STL has neither.
//
// The file is the common binary form: an 80-byte header (kStlHeader, padded
// with zero bytes; it does not begin with "solid", which would make readers take
// the file for the text form), the facet count as a little-endian 32-bit
// integer, and 50 bytes per facet (normal, three corners counter-clockwise
// seen from outside, as little-endian floats, and a zero attribute word).
//
// The count comes first, so the edges are counted before anything is
// written (one extra pass over them); then the facets are streamed: nothing
// per node or edge is held. A scene of more facets than the count can hold
// is refused before the file is created. A file that cannot be created ends
// the run with "can not create stl file.\n", a failed write with
// "can not write stl file.\n".
//
// With a pool of more than one worker, node ranges are made into facets on
// its workers: the same bytes. `showLabels` is ignored.
void writeStlWorld(const WorldRequest& request);

// The file's size, for the progress line.
uint64_t estimatedStlBytes(const WorldSize& size);

inline constexpr WorldFormat kStlFormat = {
    {"stl", ""}, ".stl", "stl", &estimatedStlBytes, &writeStlWorld};

constexpr std::string_view kStlHeader =
    "binary STL from Vantrel: the spheres and cylinders of a 3D graph layout";
static_assert(kStlHeader.size() <= 80 && !kStlHeader.starts_with("solid"));

// The most facets the 32-bit count of a binary STL file can state.
constexpr int64_t kStlMostFacets = 0xFFFFFFFF;

// The facets of a file with these many spheres and cylinders.
int64_t stlFacetCount(int64_t spheres, int64_t cylinders);

// A cylinder's height in the file is at least this (scene units, keeping its
// midpoint), so that its side facets stay far above float precision; a
// shorter one bridges spheres that all but touch.
constexpr double kStlShortestCylinder = 0.01;
