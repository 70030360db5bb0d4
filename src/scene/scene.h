#pragma once

// The scene of a world, the same for every output format: which shapes it
// holds, where they stand, how large they are, and how they look.
//
// The caller fits and centres the positions first (geometry/fit.h); the walk
// then hands a sink every sphere, in node index order, and every drawn edge,
// in the order of the edge pass, one at a time. Nothing is collected: a sink
// that must hold shapes (instance arrays, say) says so in its own header.
//
// A sink is any type with (the concept SceneSink)
//   void sphere(const SceneSphere& sphere);
//   void edge(const SceneEdge& edge);
// and the walk is a template, so that a writer's block code is inlined into
// the loops.

#include <cmath>
#include <concepts>
#include <cstdint>
#include <string_view>

#include "geometry/fit.h"
#include "layout/layout_graph.h"

constexpr double kViewDistance = 20.0;  // the viewpoint stands on the z axis, this far out
// The viewpoint's field of view (radians): what a VRML viewpoint without a
// fieldOfView field sees across the smaller side of the window, and what the
// other formats' cameras are given.
constexpr double kViewFieldOfView = 0.785398;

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
  double labelSize;  // text height of a label
  SceneColour labelColour;
  double nodeRadiusUnit;  // sphere radius per unit of size factor; also
                          // shortens every edge cylinder at both ends
  SceneColour nodeColour;
  double nodeTransparency;  // 0 opaque, 1 invisible
  double edgeRadius;        // radius of every edge cylinder
  SceneColour edgeColour;
  double edgeTransparency;
  SceneColour backgroundColour;
  std::string_view title;
  std::string_view credit;  // one line of plain text, no quotes
};

inline constexpr SceneStyle kSceneStyle = {
    .labelSize = 0.6,
    .labelColour = {.text = "0 0 1", .red = 0.0, .green = 0.0, .blue = 1.0},
    .nodeRadiusUnit = 0.2,
    .nodeColour = {.text = "1 0.95 0.7", .red = 1.0, .green = 0.95, .blue = 0.7},
    .nodeTransparency = 0.5,
    .edgeRadius = 0.1,
    .edgeColour = {.text = "0.5 0.5 1", .red = 0.5, .green = 0.5, .blue = 1.0},
    .edgeTransparency = 0.5,
    .backgroundColour = {.text = "0 0 0", .red = 0.0, .green = 0.0, .blue = 0.0},
    .title = "Vantrel",
    .credit = "Written by Vantrel from a 3D graph layout",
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
// Its cylinder runs along (dx, dy, dz), centred on the midpoint, with its
// ends on the segment, nodeRadiusUnit short of each centre. How a format
// turns a cylinder onto that direction is the format's own (VRML's two
// rotations, glTF's quaternion, STL's facets, the page's packed ends).
struct SceneEdge {
  int32_t from, to;
  double fromX, fromY, fromZ;  // the two sphere centres
  double toX, toY, toZ;
  double midX, midY, midZ;  // (from + to) * 0.5 on each axis
  double dx, dy, dz;        // to - from
  double length;            // sqrt(dz^2 + dy^2 + dx^2), in that order
  double height;            // cylinder height: length - 2 * nodeRadiusUnit
};

// The smallest height a world can show: "%f" writes a height of at most
// this double as 0.000000, and a cylinder must have a height above zero.
constexpr double kLargestHiddenHeight = 5e-7;

// Whether an edge of this length is drawn: it is left out when its cylinder
// would have no height that a world can show (its ends overlap inside their
// spheres). False for a length that is not a number.
inline bool sceneEdgeIsDrawn(double length) {
  const double radiusUnit = kSceneStyle.nodeRadiusUnit;
  return length > 2.0 * radiusUnit && length - 2.0 * radiusUnit > kLargestHiddenHeight;
}

// Fills `edge` for the pair (j, n) and says whether it is drawn.
inline bool sceneEdgeBetween(ConstPositionTable p, int32_t j, int32_t n, SceneEdge& edge) {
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
  edge.height = length - 2.0 * kSceneStyle.nodeRadiusUnit;
  return sceneEdgeIsDrawn(length);
}

namespace scene_detail {

inline void prefetchNeighbours(std::span<const int32_t> list, int32_t self, int32_t nodeCount,
                               ConstPositionTable p) {
  for (size_t k = 1; k < list.size(); ++k) {
    int32_t n = list[k];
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

// The sinks of the walk: what they are handed, one shape at a time. A walk
// of the spheres alone or the edges alone takes a sink of that one shape.
template <typename S>
concept SceneSphereSink = requires(S& sink, const SceneSphere& sphere) {
  sink.sphere(sphere);
};
template <typename S>
concept SceneEdgeSink = requires(S& sink, const SceneEdge& edge) {
  sink.edge(edge);
};
template <typename S>
concept SceneSink = SceneSphereSink<S> && SceneEdgeSink<S>;

// The spheres of nodes first .. last - 1, in index order: a part of the
// walk below, for a worker that formats one range of nodes.
template <SceneSphereSink Sink>
void walkSphereRange(const LayoutGraph& graph, int32_t first, int32_t last, Sink& sink) {
  const ConstPositionTable p = graph.positions();
  SceneSphere sphere;
  for (int32_t i = first; i < last; ++i) {
    sphere.index = i;
    sphere.x = p.x[i];
    sphere.y = p.y[i];
    sphere.z = p.z[i];
    sphere.sizeFactor = std::sqrt(static_cast<double>(graph.listLength(i)));
    sphere.radius = sphere.sizeFactor * kSceneStyle.nodeRadiusUnit;
    sink.sphere(sphere);
  }
}

// Every node's sphere, in index order.
template <SceneSphereSink Sink>
void walkSpheres(const LayoutGraph& graph, Sink& sink) {
  walkSphereRange(graph, 0, graph.nodeCount(), sink);
}

// Every drawn edge: for each node j upwards, each neighbour entry n of its
// list in order with n > j, as often as it stands there, unless the edge is
// too short to show. Nothing is remembered between entries.
// walkEdgeRange hands out the edges of nodes j = first .. last - 1 alone,
// which are the same edges in the same order as that part of the whole walk.
template <SceneEdgeSink Sink>
void walkEdgeRange(const LayoutGraph& graph, int32_t first, int32_t last, Sink& sink) {
  const ConstPositionTable p = graph.positions();
  const int32_t nodeCount = graph.nodeCount();
  SceneEdge edge;
  for (int32_t j = first; j < last; ++j) {
    // Neighbours lie anywhere in the position arrays: ask for the next
    // node's ones now, so that their cache misses overlap this node's work.
    if (j + 1 < nodeCount) scene_detail::prefetchNeighbours(graph.list(j + 1), j + 1, nodeCount, p);
    const std::span<const int32_t> list = graph.list(j);
    for (size_t k = 1; k < list.size(); ++k) {
      int32_t n = list[k];
      // The reader refuses ids past the last node; the bound keeps any
      // other caller's table from reaching outside the positions.
      if (n > j && n < nodeCount && sceneEdgeBetween(p, j, n, edge)) sink.edge(edge);
    }
  }
}

template <SceneEdgeSink Sink>
void walkEdges(const LayoutGraph& graph, Sink& sink) {
  walkEdgeRange(graph, 0, graph.nodeCount(), sink);
}

// The whole scene: every sphere, then (when `showEdges` is set) every edge.
template <SceneSink Sink>
void walkScene(const LayoutGraph& graph, bool showEdges, Sink& sink) {
  walkSpheres(graph, sink);
  if (showEdges) walkEdges(graph, sink);
}

// The number of edges walkEdges hands out, for formats that must state
// counts before the shapes; with a pool, node ranges are counted on its
// workers.
class WorkerPool;
int64_t countSceneEdges(const LayoutGraph& graph, WorkerPool* pool = nullptr);
