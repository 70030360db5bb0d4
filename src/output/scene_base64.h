#pragma once

// The scene's spheres or edges packed into records on a pool's workers and
// encoded there as base64 (output/base64_chunks.h), for the formats that
// carry their binary data as text (a .gltf buffer, a page's data blocks).
//
// A chunk's text needs its offset in the stream, so the node ranges are
// planned first (planSceneRanges, scene/scene_chunks.h): for edges every
// range's drawn edges are counted (one walk of the edges on the workers;
// that count also gives the total a format states beforehand).
// Every shape makes one record of a fixed size, so a chunk of a list that
// starts at stream offset `listAt` starts at listAt + recordBytes * (the
// shapes before it).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/parallel.h"
#include "output/base64_chunks.h"
#include "base/chunk_buffer.h"
#include "scene/scene.h"
#include "scene/scene_chunks.h"

// One list: the records of plan's shapes, made by makeSink(ChunkBuffer&)
// (a sink writing `recordBytes` per shape into that buffer), as the base64
// of the stream's bytes from `listAt` on; deliver(const Base64Piece&) gets
// the chunks in order on the caller's thread.
template <typename MakeSink, typename Deliver>
void encodeSceneList(WorkerPool& pool, const LayoutGraph& graph, const SceneRanges& plan,
                     int64_t listAt, size_t recordBytes, const Base64Blocks& blocks,
                     MakeSink& makeSink, Deliver& deliver) {
  const auto record = static_cast<int64_t>(recordBytes);
  auto offsetOf = [&](int64_t chunk) {
    return listAt + record * plan.shapesBefore[static_cast<size_t>(chunk)];
  };
  auto pack = [&](int64_t chunk, ChunkBuffer& buffer) {
    auto sink = makeSink(buffer);
    walkSceneRange(graph, plan, chunk, sink);
  };
  encodeBase64InChunks(pool, plan.chunkCount(), size_t{1} << 16, blocks, offsetOf, pack, deliver);
}

// One list whose shapes are not counted first, for a format that states
// their number only after them: the nodes are cut as planSceneRanges
// cuts them, and each chunk's offset is the end of the chunk before it
// (learnt as the chunks are packed), the first at `listAt`. It saves the
// counting walk of the edges.
template <typename MakeSink, typename Deliver>
void encodeUncountedSceneList(WorkerPool& pool, const LayoutGraph& graph, ScenePart part,
                              int32_t mostNodesPerChunk, int64_t listAt,
                              const Base64Blocks& blocks, MakeSink& makeSink, Deliver& deliver) {
  const SceneRanges plan = cutSceneRanges(pool, graph, part, mostNodesPerChunk);
  auto pack = [&](int64_t chunk, ChunkBuffer& buffer) {
    auto sink = makeSink(buffer);
    walkSceneRange(graph, plan, chunk, sink);
  };
  encodeBase64InChainedChunks(pool, plan.chunkCount(), size_t{1} << 16, blocks, listAt, pack,
                              deliver);
}
