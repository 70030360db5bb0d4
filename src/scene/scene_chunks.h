#pragma once

// The scene walk on a pool's workers (base/parallel.h): the nodes are cut
// into ranges of at most `mostNodesPerChunk` (fewer for a small layout, so
// that every worker gets several), each range's spheres or edges are formatted
// by a sink of its own into a chunk buffer of its own, and the chunks are
// delivered to the caller's thread in node order. The bytes delivered are
// therefore exactly those one sink walking the whole scene would write, as
// long as a sink's bytes for a shape depend on that shape alone.
//
//   makeSink(ChunkBuffer&)        -> a sink writing into that buffer (made
//                                    per chunk, on the worker; cheap)
//   deliver(const char*, size_t)  on the caller, in order
//
// A chunk whose buffer could not grow ends the run (failOutOfMemory) on the
// caller's thread. At most a window of chunks (a few per worker) is held at
// once; `firstBytes` is the first size of each buffer and must hold any one
// reservation of the sink. `makers` caps the workers that format (see
// WorkerPool::runOrdered).

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/parallel.h"
#include "base/run_end.h"
#include "base/chunk_buffer.h"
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
  int32_t first(int64_t chunk) const { return static_cast<int32_t>(chunk * nodesPerChunk); }
  int32_t last(int64_t chunk) const {
    return static_cast<int32_t>(std::min<int64_t>((chunk + 1) * nodesPerChunk, nodeCount));
  }
};

// The shapes of one of the ranges, handed to `sink`.
template <typename Sink>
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

template <typename MakeSink, typename Deliver>
void walkSceneInChunks(WorkerPool& pool, const LayoutGraph& graph, ScenePart part,
                       int32_t mostNodesPerChunk, size_t firstBytes, MakeSink& makeSink,
                       Deliver& deliver, int makers = 0) {
  const int32_t nodeCount = graph.nodeCount();
  if (nodeCount == 0) return;
  const int32_t nodesPerChunk = sceneNodesPerChunk(pool, nodeCount, mostNodesPerChunk);
  const int64_t chunkCount = (int64_t{nodeCount} + nodesPerChunk - 1) / nodesPerChunk;
  // Two slots per formatting thread: one being made, one made and waiting.
  const int formatting = makers > 0 ? std::min(makers, pool.workers()) : pool.workers();
  const int window = static_cast<int>(std::min<int64_t>(chunkCount, 2 * int64_t{formatting}));
  std::vector<ChunkBuffer> slots = makeChunkSlots<ChunkBuffer>(window, firstBytes);
  auto produce = [&](int64_t chunk, int slot) {
    ChunkBuffer& buffer = slots[static_cast<size_t>(slot)];
    buffer.clear();
    const int32_t first = static_cast<int32_t>(chunk * nodesPerChunk);
    const int32_t last =
        static_cast<int32_t>(std::min<int64_t>(int64_t{first} + nodesPerChunk, nodeCount));
    auto sink = makeSink(buffer);
    if (part == ScenePart::spheres) {
      walkSphereRange(graph, first, last, sink);
    } else {
      walkEdgeRange(graph, first, last, sink);
    }
  };
  auto consume = [&](int64_t, int slot) {
    const ChunkBuffer& buffer = slots[static_cast<size_t>(slot)];
    if (buffer.failed()) failOutOfMemory();
    deliver(buffer.data(), buffer.size());
  };
  pool.runOrdered(chunkCount, window, produce, consume, makers);
}
