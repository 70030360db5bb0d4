#include "vrml/vrml_world.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/chunk_buffer.h"
#include "base/parallel.h"
#include "base/run_end.h"
#include "output/output_file.h"
#include "scene/scene.h"
#include "scene/scene_chunks.h"
#include "vrml/vrml_writer.h"

namespace {

// Nodes per chunk: about 0.7 MB of edge blocks at three edges a node, so a
// window of a few chunks per worker stays within a few tens of MB.
constexpr int32_t kNodesPerChunk = 256;

// Threads that format, the writing thread included: the kernel's copy of
// the text into the file is the slower side, and about four formatting
// threads keep it busy; more only compete with it for cores and memory
// (bench/RESULTS.md).
constexpr int kMakers = 4;

struct ChunkSink {
  const VrmlWriter& writer;
  ChunkBuffer& out;
  void sphere(const SceneSphere& sphere) { writer.sphereTo(out, sphere); }
  void edge(const SceneEdge& edge) { writer.edgeTo(out, edge); }
};

void walkInChunks(WorkerPool& pool, const LayoutGraph& graph, bool showEdges, VrmlWriter& writer) {
  auto makeSink = [&writer](ChunkBuffer& out) { return ChunkSink{writer, out}; };
  auto deliver = [&writer](const char* bytes, size_t length) { writer.appendWhole(bytes, length); };
  const size_t firstBytes = OutputFile::kBufferSize;
  walkSceneInChunks(pool, graph, ScenePart::spheres, 4 * kNodesPerChunk, firstBytes, makeSink,
                    deliver, kMakers);
  if (showEdges)
    walkSceneInChunks(pool, graph, ScenePart::edges, kNodesPerChunk, firstBytes, makeSink, deliver,
                      kMakers);
}

// The same chunks into a file that takes positional writes, each written by
// the thread that made it, in turns (WorkerPool::runInTurns), at the offset
// where the chunks before it end. The kernel's copy into the file then reads
// the bytes from the formatting core's own cache: a single thread writing
// 2.3 GB from buffers that another core filled took 0.93 to 1.03 s here,
// against 0.65 s writing one buffer of its own again and again, and the
// world at a million nodes went from about 0.9 s to 0.65 s. False (nothing
// done) for an output that takes no positional writes (a pipe, a device).
bool writeInTurns(WorkerPool& pool, const LayoutGraph& graph, bool showEdges, VrmlWriter& writer) {
  OutputFile& file = writer.file();
  if (!file.positional()) return false;
  const int32_t nodes = graph.nodeCount();
  const int64_t share =
      (int64_t{nodes} + 4 * int64_t{pool.workers()} - 1) / (4 * int64_t{pool.workers()});
  auto perChunk = [&](int32_t most) {
    return static_cast<int32_t>(std::clamp<int64_t>(share, 1, most));
  };
  const int32_t spheresPerChunk = perChunk(4 * kNodesPerChunk);
  const int32_t edgeNodesPerChunk = perChunk(kNodesPerChunk);
  const int64_t sphereChunks = (int64_t{nodes} + spheresPerChunk - 1) / spheresPerChunk;
  const int64_t edgeChunks =
      showEdges ? (int64_t{nodes} + edgeNodesPerChunk - 1) / edgeNodesPerChunk : 0;
  std::vector<ChunkBuffer> buffers =
      makeChunkSlots<ChunkBuffer>(pool.workers(), OutputFile::kBufferSize);

  auto produce = [&](int64_t chunk, int worker) {
    ChunkBuffer& buffer = buffers[static_cast<size_t>(worker)];
    buffer.clear();
    ChunkSink sink{writer, buffer};
    if (chunk < sphereChunks) {
      const int64_t first = chunk * spheresPerChunk;
      walkSphereRange(graph, static_cast<int32_t>(first),
                      static_cast<int32_t>(std::min<int64_t>(first + spheresPerChunk, nodes)),
                      sink);
    } else {
      const int64_t first = (chunk - sphereChunks) * edgeNodesPerChunk;
      walkEdgeRange(graph, static_cast<int32_t>(first),
                    static_cast<int32_t>(std::min<int64_t>(first + edgeNodesPerChunk, nodes)),
                    sink);
    }
  };
  // Shared by the turns only, one after another.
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
  pool.runInTurns(sphereChunks + edgeChunks, produce, turn, kMakers);
  if (outOfMemory) failOutOfMemory();
  file.placedAtEnd(placed, writeFailed);
  return true;
}

}  // namespace

void writeVrmlWorld(const char* outputPath, const LayoutGraph& graph, bool showEdges,
                    bool showLabels, WorkerPool* pool) {
  VrmlWriter writer(outputPath, kSceneStyle, showLabels);
  writer.writeHeader();
  writer.writeWorldInfo(kSceneStyle.title, kSceneStyle.credit);
  writer.writeViewpoint(kViewDistance);
  writer.writeBackground(kSceneStyle.backgroundColour.text);
  if (pool != nullptr && pool->workers() > 1) {
    if (!writeInTurns(*pool, graph, showEdges, writer))
      walkInChunks(*pool, graph, showEdges, writer);
  } else {
    walkScene(graph, showEdges, writer);
  }
  writer.writeTrailer();
  writer.close();
}
