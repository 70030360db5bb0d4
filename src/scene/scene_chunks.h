#pragma once

// The scene cut into node ranges for a pool's workers (base/parallel.h):
// each range's spheres or edges are the same shapes in the same order as
// that part of the whole walk, so ranges made on any threads and put end to
// end give what one sink walking the whole scene would. How the ranges'
// bytes are made and where they land is output/scene_emit.h's.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/parallel.h"
#include "scene/scene.h"

enum class ScenePart { spheres, edges };

// The nodes of one range when a layout's nodes are cut for a pool's workers:
// at most `mostNodesPerChunk`, fewer for a small layout, so that every
// worker gets about four ranges.
inline int32_t sceneNodesPerChunk(const WorkerPool& pool, int32_t nodeCount,
                                  int32_t mostNodesPerChunk) {
  const int64_t quarters = 4 * int64_t{pool.workers()};
  const int64_t share = (int64_t{nodeCount} + quarters - 1) / quarters;
  return static_cast<int32_t>(std::clamp<int64_t>(share, 1, std::max(mostNodesPerChunk, 1)));
}

// The node ranges of one part of the scene as a pool's workers take them:
// at most `mostNodesPerChunk` nodes each (fewer for a small layout), and,
// when planned, the shapes before each, so that a range's records can be
// placed before those before it are made.
struct SceneRanges {
  ScenePart part = ScenePart::spheres;
  int32_t nodeCount = 0;
  int32_t nodesPerChunk = 1;
  int64_t chunks = 0;
  // Per chunk, and the total last; empty for ranges that are not counted.
  std::vector<int64_t> shapesBefore;

  int64_t chunkCount() const { return chunks; }
  int64_t shapes() const { return shapesBefore.back(); }
  int64_t shapesIn(int64_t chunk) const {
    return shapesBefore[static_cast<size_t>(chunk) + 1] - shapesBefore[static_cast<size_t>(chunk)];
  }
  int32_t first(int64_t chunk) const { return static_cast<int32_t>(chunk * nodesPerChunk); }
  int32_t last(int64_t chunk) const {
    return static_cast<int32_t>(std::min<int64_t>((chunk + 1) * nodesPerChunk, nodeCount));
  }
};

// The shapes of one of the ranges, handed to `sink`.
template <SceneSink Sink>
void walkSceneRange(const LayoutGraph& graph, const SceneRanges& ranges, int64_t chunk,
                    Sink& sink) {
  if (ranges.part == ScenePart::spheres) {
    walkSphereRange(graph, ranges.first(chunk), ranges.last(chunk), sink);
  } else {
    walkEdgeRange(graph, ranges.first(chunk), ranges.last(chunk), sink);
  }
}

// The ranges, not counted.
inline SceneRanges cutSceneRanges(const WorkerPool& pool, const LayoutGraph& graph, ScenePart part,
                                  int32_t mostNodesPerChunk) {
  SceneRanges ranges;
  ranges.part = part;
  ranges.nodeCount = graph.nodeCount();
  ranges.nodesPerChunk = sceneNodesPerChunk(pool, ranges.nodeCount, mostNodesPerChunk);
  ranges.chunks = (int64_t{ranges.nodeCount} + ranges.nodesPerChunk - 1) / ranges.nodesPerChunk;
  return ranges;
}

// The scene's one edge counter: counts a sink's edges.
struct SceneEdgeCount {
  int64_t edges = 0;
  void sphere(const SceneSphere&) {}
  void edge(const SceneEdge&) { ++edges; }
};

// The same ranges and the shapes before each; the edges are counted on the
// workers, each range into its own entry.
inline SceneRanges planSceneRanges(WorkerPool& pool, const LayoutGraph& graph, ScenePart part,
                                   int32_t mostNodesPerChunk) {
  SceneRanges ranges = cutSceneRanges(pool, graph, part, mostNodesPerChunk);
  const int64_t count = ranges.chunks;
  ranges.shapesBefore.assign(static_cast<size_t>(count + 1), 0);
  if (part == ScenePart::spheres) {
    for (int64_t c = 0; c < count; ++c)
      ranges.shapesBefore[static_cast<size_t>(c + 1)] = ranges.last(c);
    return ranges;
  }
  pool.forEach(count, [&](int64_t c, int) {
    SceneEdgeCount counter;
    walkEdgeRange(graph, ranges.first(c), ranges.last(c), counter);
    ranges.shapesBefore[static_cast<size_t>(c + 1)] = counter.edges;
  });
  for (size_t c = 1; c < ranges.shapesBefore.size(); ++c)
    ranges.shapesBefore[c] += ranges.shapesBefore[c - 1];
  return ranges;
}
