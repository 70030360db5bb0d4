#include "vrml/vrml_world.h"

#include "base/parallel.h"
#include "output/scene_turns.h"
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
  // Into a file, each chunk is written by the thread that formatted it
  // (output/scene_turns.h); a pipe gets them in order from this thread.
  if (writeSceneInTurns(pool, graph, showEdges, 4 * kNodesPerChunk, kNodesPerChunk,
                        OutputFile::kBufferSize, makeSink, writer.file(), kMakers)) {
    return;
  }
  auto deliver = [&writer](const char* bytes, size_t length) { writer.appendWhole(bytes, length); };
  const size_t firstBytes = OutputFile::kBufferSize;
  walkSceneInChunks(pool, graph, ScenePart::spheres, 4 * kNodesPerChunk, firstBytes, makeSink,
                    deliver, kMakers);
  if (showEdges)
    walkSceneInChunks(pool, graph, ScenePart::edges, kNodesPerChunk, firstBytes, makeSink, deliver,
                      kMakers);
}

}  // namespace

void writeVrmlWorld(const char* outputPath, const LayoutGraph& graph, bool showEdges,
                    bool showLabels, WorkerPool* pool) {
  VrmlWriter writer(outputPath, kSceneStyle, showLabels);
  writer.file().needRoom(static_cast<uint64_t>(graph.nodeCount()) * writer.leastNodeBytes(), false);
  writer.writeHeader();
  writer.writeWorldInfo(kSceneStyle.title, kSceneStyle.credit);
  writer.writeViewpoint(kViewDistance);
  writer.writeBackground(kSceneStyle.backgroundColour.text);
  if (pool != nullptr && pool->workers() > 1) {
    walkInChunks(*pool, graph, showEdges, writer);
  } else {
    walkScene(graph, showEdges, writer);
  }
  writer.writeTrailer();
  writer.close();
}
