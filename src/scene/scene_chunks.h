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
