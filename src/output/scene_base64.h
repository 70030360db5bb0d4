#pragma once

// The scene's spheres or edges packed into records on a pool's workers and
// encoded there as base64 (output/base64_chunks.h), for the formats that
// carry their binary data as text (a .gltf buffer, a page's data blocks).
//
// A chunk's text needs its offset in the stream, so the node ranges are
// planned first: the nodes are cut as scene/scene_chunks.h cuts them, and
// for edges every range's drawn edges are counted (one walk of the edges on
// the workers; that count also gives the total a format states beforehand).
// Every shape makes one record of a fixed size, so a chunk of a list that
// starts at stream offset `listAt` starts at listAt + recordBytes * (the
// shapes before it).

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/parallel.h"
#include "output/base64_chunks.h"
#include "base/chunk_buffer.h"
#include "scene/scene.h"
#include "scene/scene_chunks.h"

struct SceneTextChunks {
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

namespace scene_base64_detail {
struct EdgeCount {
  int64_t edges = 0;
  void sphere(const SceneSphere&) {}
  void edge(const SceneEdge&) { ++edges; }
};

// The shapes of one of plan's ranges, handed to `sink`.
template <typename Sink>
void walkChunk(const LayoutGraph& graph, const SceneTextChunks& plan, int64_t chunk, Sink& sink) {
  if (plan.part == ScenePart::spheres) {
    walkSphereRange(graph, plan.first(chunk), plan.last(chunk), sink);
  } else {
    walkEdgeRange(graph, plan.first(chunk), plan.last(chunk), sink);
  }
}
}  // namespace scene_base64_detail

// The ranges of at most `mostNodesPerChunk` nodes (fewer for a small layout,
// so that every worker gets several), not counted.
inline SceneTextChunks cutSceneTextChunks(const WorkerPool& pool, const LayoutGraph& graph,
                                          ScenePart part, int32_t mostNodesPerChunk) {
  SceneTextChunks plan;
  plan.part = part;
  plan.nodeCount = graph.nodeCount();
  plan.nodesPerChunk = sceneNodesPerChunk(pool, plan.nodeCount, mostNodesPerChunk);
  plan.chunks = (int64_t{plan.nodeCount} + plan.nodesPerChunk - 1) / plan.nodesPerChunk;
  return plan;
}

// The same ranges and the shapes before each.
inline SceneTextChunks planSceneTextChunks(WorkerPool& pool, const LayoutGraph& graph,
                                           ScenePart part, int32_t mostNodesPerChunk) {
  SceneTextChunks plan = cutSceneTextChunks(pool, graph, part, mostNodesPerChunk);
  const int64_t count = plan.chunks;
  plan.shapesBefore.assign(static_cast<size_t>(count + 1), 0);
  if (part == ScenePart::spheres) {
    for (int64_t c = 0; c < count; ++c)
      plan.shapesBefore[static_cast<size_t>(c + 1)] = plan.last(c);
    return plan;
  }
  // Each chunk's count into its own entry, on whichever worker takes it.
  std::atomic<int64_t> next{0};
  auto job = [&](int) {
    for (int64_t c; (c = next.fetch_add(1, std::memory_order_relaxed)) < count;) {
      scene_base64_detail::EdgeCount counter;
      walkEdgeRange(graph, plan.first(c), plan.last(c), counter);
      plan.shapesBefore[static_cast<size_t>(c + 1)] = counter.edges;
    }
  };
  pool.run(job);
  for (size_t c = 1; c < plan.shapesBefore.size(); ++c)
    plan.shapesBefore[c] += plan.shapesBefore[c - 1];
  return plan;
}

// One list: the records of plan's shapes, made by makeSink(ChunkBuffer&)
// (a sink writing `recordBytes` per shape into that buffer), as the base64
// of the stream's bytes from `listAt` on; deliver(const Base64Piece&) gets
// the chunks in order on the caller's thread.
template <typename MakeSink, typename Deliver>
void encodeSceneList(WorkerPool& pool, const LayoutGraph& graph, const SceneTextChunks& plan,
                     int64_t listAt, size_t recordBytes, const Base64Blocks& blocks,
                     MakeSink& makeSink, Deliver& deliver) {
  const auto record = static_cast<int64_t>(recordBytes);
  auto offsetOf = [&](int64_t chunk) {
    return listAt + record * plan.shapesBefore[static_cast<size_t>(chunk)];
  };
  auto pack = [&](int64_t chunk, ChunkBuffer& buffer) {
    auto sink = makeSink(buffer);
    scene_base64_detail::walkChunk(graph, plan, chunk, sink);
  };
  encodeBase64InChunks(pool, plan.chunkCount(), size_t{1} << 16, blocks, offsetOf, pack, deliver);
}

// One list whose shapes are not counted first, for a format that states
// their number only after them: the nodes are cut as planSceneTextChunks
// cuts them, and each chunk's offset is the end of the chunk before it
// (learnt as the chunks are packed), the first at `listAt`. It saves the
// counting walk of the edges.
template <typename MakeSink, typename Deliver>
void encodeUncountedSceneList(WorkerPool& pool, const LayoutGraph& graph, ScenePart part,
                              int32_t mostNodesPerChunk, int64_t listAt,
                              const Base64Blocks& blocks, MakeSink& makeSink, Deliver& deliver) {
  const SceneTextChunks plan = cutSceneTextChunks(pool, graph, part, mostNodesPerChunk);
  auto pack = [&](int64_t chunk, ChunkBuffer& buffer) {
    auto sink = makeSink(buffer);
    scene_base64_detail::walkChunk(graph, plan, chunk, sink);
  };
  encodeBase64InChainedChunks(pool, plan.chunkCount(), size_t{1} << 16, blocks, listAt, pack,
                              deliver);
}
