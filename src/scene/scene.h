#pragma once

// The scene of a world, the same for every output format: which shapes it
// holds, where they stand, how large they are, and how they look.
//
// The caller fits and centres the positions first (geometry/fit.h); the walk
// then hands a sink every sphere, in node index order, and every drawn edge,
// in the order of the edge pass, one at a time. Nothing is collected: a sink
// that must hold shapes (instance arrays, say) says so in its own header.
//
// A sink is any type with
//   void sphere(const SceneSphere& sphere);
//   void edge(const SceneEdge& edge);
// and the walk is a template, so that a writer's block code is inlined into
// the loops.

#include <cmath>
#include <cstdint>
#include <string_view>

#include "layout/layout_graph.h"

constexpr double kSceneExtent = 20.0;   // the fit's extent: the layout spans 20 units
constexpr double kViewDistance = 20.0;  // the viewpoint stands on the z axis, this far out

// A colour as the world writes it ("r g b", copied as it stands) and as
// numbers (each from 0 to 1) for formats that store numbers.
struct SceneColour {
  std::string_view text;
  double red;
  double green;
  double blue;
};

// The fixed appearance of every scene.
struct SceneStyle {
  double labelSize;             // text height of a label
  SceneColour labelColour;
  double nodeRadiusUnit;        // sphere radius per unit of size factor; also
                                // shortens every edge cylinder at both ends
  SceneColour nodeColour;
  double nodeTransparency;      // 0 opaque, 1 invisible
  double edgeRadius;            // radius of every edge cylinder
  SceneColour edgeColour;
  double edgeTransparency;
  SceneColour backgroundColour;
  std::string_view title;
  std::string_view credit;      // one line of plain text, no quotes
};

inline constexpr SceneStyle kSceneStyle = {
    0.6,
    {"0 0 1", 0.0, 0.0, 1.0},
    0.2,
    {"1 0.95 0.7", 1.0, 0.95, 0.7},
    0.5,
    0.1,
    {"0.5 0.5 1", 0.5, 0.5, 1.0},
    0.5,
    {"0 0 0", 0.0, 0.0, 0.0},
    "Vantrel",
    "Written by Vantrel from a 3D graph layout",
};

// One node's sphere. Its label is the decimal text of `index`.
struct SceneSphere {
  int32_t index;      // 0-based node index
  double x, y, z;     // centre, after fit and centre
  double sizeFactor;  // square root of the node's list length
  double radius;      // sizeFactor * nodeRadiusUnit
};

// One drawn edge, from node `from` to its neighbour `to` (to > from).
//
// The cylinder (axis along its local y, centred on its origin) is laid along
// the edge by two turns: first by innerAngle about x, then by outerAngle
// about (0, axisY, axisZ); then it is moved to the midpoint. Its axis then
// runs along (dx, dy, dz), towards `to` for dy >= 0 and towards `from` for a
// negative dy; its ends lie on the segment, nodeRadiusUnit short of each
// centre.
struct SceneEdge {
  int32_t from, to;
  double fromX, fromY, fromZ;  // the two sphere centres
  double toX, toY, toZ;
  double midX, midY, midZ;     // (from + to) * 0.5 on each axis
  double dx, dy, dz;           // to - from
  double length;               // sqrt(dz^2 + dy^2 + dx^2), in that order
  double height;               // cylinder height: length - 2 * nodeRadiusUnit
  double innerAngle;           // atan(dz / dy), radians
  double outerAngle;           // asin(dx / length), radians
  double axisY, axisZ;         // the outer turn's axis is (0, axisY, axisZ)
};

// The smallest height a world can show: "%f" writes a height of at most
// this double as 0.000000, and a cylinder must have a height above zero.
constexpr double kLargestHiddenHeight = 5e-7;

// An outer axis this short in both components would lose its direction to
// the six decimals of a world; it is scaled up to length one (in its larger
// component) instead.
constexpr double kShortestPlainAxis = 0.001;

// Fills `edge` for the pair (j, n) and says whether it is drawn: an edge is
// left out when its cylinder would have no height that a world can show
// (its ends overlap inside their spheres).
inline bool sceneEdgeBetween(const PositionTable& p, int32_t j, int32_t n, SceneEdge& edge) {
  const double radiusUnit = kSceneStyle.nodeRadiusUnit;
  edge.from = j;
  edge.to = n;
  edge.fromX = p.x[j];
  edge.fromY = p.y[j];
  edge.fromZ = p.z[j];
  edge.toX = p.x[n];
  edge.toY = p.y[n];
  edge.toZ = p.z[n];
  edge.midX = (edge.fromX + edge.toX) * 0.5;
  edge.midY = (edge.fromY + edge.toY) * 0.5;
  edge.midZ = (edge.fromZ + edge.toZ) * 0.5;
  const double dx = edge.toX - edge.fromX;
  const double dy = edge.toY - edge.fromY;
  const double dz = edge.toZ - edge.fromZ;
  edge.dx = dx;
  edge.dy = dy;
  edge.dz = dz;
  const double length = std::sqrt(dz * dz + dy * dy + dx * dx);
  edge.length = length;
  // Ends this close overlap inside their spheres (and the comparison is
  // false for a length that is not a number).
  if (!(length > 2.0 * radiusUnit)) return false;
  edge.height = length - 2.0 * radiusUnit;
  if (!(edge.height > kLargestHiddenHeight)) return false;
  if (dy == 0.0 && dz == 0.0) {
    // An edge along x alone: the general rule would turn about a zero axis by
    // a not-a-number angle. Its limit for a vanishing positive dy is used
    // instead: no inner turn, and a quarter turn about (0, 0, -1), which lays
    // the cylinder's y axis along x.
    edge.innerAngle = 0.0;
    edge.axisY = dz;
    edge.axisZ = -1.0;
  } else {
    edge.innerAngle = std::atan(dz / dy);  // one-argument: dz / dy may be an infinity
    const double m = std::fmax(std::fabs(dz), std::fabs(dy));
    if (m < kShortestPlainAxis) {
      edge.axisY = dz / m;
      edge.axisZ = -dy / m;
    } else {
      edge.axisY = dz;
      edge.axisZ = -dy;
    }
  }
  edge.outerAngle = std::asin(dx / length);
  return true;
}

namespace scene_detail {

inline void prefetchNeighbours(const NodeEntry& entry, int32_t self, int32_t nodeCount,
                               const PositionTable& p) {
  for (int32_t k = 1; k < entry.listLength; ++k) {
    int32_t n = entry.ids[k];
    if (n > self && n < nodeCount) {
      __builtin_prefetch(p.x + n);
      __builtin_prefetch(p.y + n);
      __builtin_prefetch(p.z + n);
      // A loop of nothing but prefetches counts as dead code to the
      // optimiser; this empty statement keeps it.
      asm volatile("" : : "r"(n));
    }
  }
}

}  // namespace scene_detail

// Every node's sphere, in index order.
template <typename Sink>
void walkSpheres(const LayoutGraph& graph, Sink& sink) {
  const PositionTable& p = *graph.positionTable;
  const NodeTable nodes = graph.nodeTable;
  SceneSphere sphere;
  for (int32_t i = 0; i < graph.nodeCount; ++i) {
    sphere.index = i;
    sphere.x = p.x[i];
    sphere.y = p.y[i];
    sphere.z = p.z[i];
    sphere.sizeFactor = std::sqrt(static_cast<double>(nodes[i].listLength));
    sphere.radius = sphere.sizeFactor * kSceneStyle.nodeRadiusUnit;
    sink.sphere(sphere);
  }
}

// Every drawn edge: for each node j upwards, each neighbour entry n of its
// list in order with n > j, as often as it stands there, unless the edge is
// too short to show. Nothing is remembered between entries.
template <typename Sink>
void walkEdges(const LayoutGraph& graph, Sink& sink) {
  const PositionTable& p = *graph.positionTable;
  const NodeTable nodes = graph.nodeTable;
  const int32_t nodeCount = graph.nodeCount;
  SceneEdge edge;
  for (int32_t j = 0; j < nodeCount; ++j) {
    // Neighbours lie anywhere in the position arrays: ask for the next
    // node's ones now, so that their cache misses overlap this node's work.
    if (j + 1 < nodeCount) scene_detail::prefetchNeighbours(nodes[j + 1], j + 1, nodeCount, p);
    const NodeEntry& entry = nodes[j];
    for (int32_t k = 1; k < entry.listLength; ++k) {
      int32_t n = entry.ids[k];
      // The reader refuses ids past the last node; the bound keeps any
      // other caller's table from reaching outside the positions.
      if (n > j && n < nodeCount && sceneEdgeBetween(p, j, n, edge)) sink.edge(edge);
    }
  }
}

// The whole scene: every sphere, then (when `showEdges` is set) every edge.
template <typename Sink>
void walkScene(const LayoutGraph& graph, bool showEdges, Sink& sink) {
  walkSpheres(graph, sink);
  if (showEdges) walkEdges(graph, sink);
}

// The number of edges walkEdges hands out, for formats that must state
// counts before the shapes.
int64_t countSceneEdges(const LayoutGraph& graph);
