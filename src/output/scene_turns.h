#pragma once

// The scene formatted on a pool's workers and written by them, in turns
// (WorkerPool::runInTurns), for the formats whose copy into the file is the
// slower side (VRML's text, STL's facets): each node range is formatted by
// a sink of its own into the worker's buffer, and the worker then writes it
// at the offset where the ranges before it end. The kernel's copy reads the
// bytes from the formatting core's own cache: a single thread writing 2.3 GB
// from buffers that another core filled took 0.93 to 1.03 s here, against
// 0.65 s writing one buffer of its own again and again, and the VRML world
// at a million nodes went from about 0.9 s to 0.65 s.
//
// The ranges are those of scene/scene_chunks.h (at most `mostSpheresPerChunk`
// spheres, then at most `mostEdgeNodesPerChunk` nodes' edges, fewer for a
// small layout), so the bytes are those of one sink walking the whole
// scene. `makeSink(ChunkBuffer&)` is as there; `firstBytes` is the first
// size of each worker's buffer. Only `makers` threads format and write.
//
// False, with nothing done, for an output that takes no positional writes
// (a pipe, a device: OutputFile::positional). A buffer that could not grow
// ends the run (failOutOfMemory), a failed write as the file's own would,
// both on the caller's thread once every worker is done.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/chunk_buffer.h"
#include "base/parallel.h"
#include "base/run_end.h"
#include "output/output_file.h"
#include "scene/scene.h"
#include "scene/scene_chunks.h"

template <typename MakeSink>
bool writeSceneInTurns(WorkerPool& pool, const LayoutGraph& graph, bool showEdges,
                       int32_t mostSpheresPerChunk, int32_t mostEdgeNodesPerChunk,
                       size_t firstBytes, MakeSink& makeSink, OutputFile& file, int makers) {
  if (!file.positional()) return false;
  const int32_t nodes = graph.nodeCount();
  const int32_t spheresPerChunk = sceneNodesPerChunk(pool, nodes, mostSpheresPerChunk);
  const int32_t edgeNodesPerChunk = sceneNodesPerChunk(pool, nodes, mostEdgeNodesPerChunk);
  const int64_t sphereChunks = (int64_t{nodes} + spheresPerChunk - 1) / spheresPerChunk;
  const int64_t edgeChunks =
      showEdges ? (int64_t{nodes} + edgeNodesPerChunk - 1) / edgeNodesPerChunk : 0;
  std::vector<ChunkBuffer> buffers = makeChunkSlots<ChunkBuffer>(pool.workers(), firstBytes);

  auto produce = [&](int64_t chunk, int worker) {
    ChunkBuffer& buffer = buffers[static_cast<size_t>(worker)];
    buffer.clear();
    auto sink = makeSink(buffer);
    if (chunk < sphereChunks) {
      const int64_t first = chunk * spheresPerChunk;
      const int64_t last = std::min<int64_t>(first + spheresPerChunk, nodes);
      walkSphereRange(graph, static_cast<int32_t>(first), static_cast<int32_t>(last), sink);
    } else {
      const int64_t first = (chunk - sphereChunks) * edgeNodesPerChunk;
      const int64_t last = std::min<int64_t>(first + edgeNodesPerChunk, nodes);
      walkEdgeRange(graph, static_cast<int32_t>(first), static_cast<int32_t>(last), sink);
    }
  };
  // Shared by the turns alone, which come one after another.
  const uint64_t start = file.skip(0);
  uint64_t placed = 0;
  bool outOfMemory = false, writeFailed = false;
  auto turn = [&](int64_t, int worker) {
    const ChunkBuffer& buffer = buffers[static_cast<size_t>(worker)];
    if (outOfMemory || writeFailed) return;
    if (buffer.failed()) {
      outOfMemory = true;
      return;
    }
    file.reserveAhead(start + placed + buffer.size());
    if (!file.placeAt(start + placed, buffer.data(), buffer.size())) {
      writeFailed = true;
      return;
    }
    placed += buffer.size();
    file.notePlaced(placed);
  };
  pool.runInTurns(sphereChunks + edgeChunks, produce, turn, makers);
  if (outOfMemory) failOutOfMemory();
  file.placedAtEnd(placed, writeFailed);
  return true;
}
