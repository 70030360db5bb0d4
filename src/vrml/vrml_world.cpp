#include "vrml/vrml_world.h"

#include <type_traits>

#include "base/parallel.h"
#include "output/scene_emit.h"
#include "scene/edge_styling.h"
#include "scene/scene.h"
#include "scene/scene_chunks.h"
#include "vrml/vrml_writer.h"

namespace {

// The nodes of one chunk: a chunk of edge blocks at three edges a node is
// about 0.7 MB, and one of node blocks (4 times the nodes) about as large,
// so a window of a few chunks per worker stays within a few tens of MB;
// larger chunks only hold more memory, smaller ones cost more hand-overs.
constexpr int32_t kEdgeNodesPerChunk = 256;
constexpr int32_t kSpheresPerChunk = 4 * kEdgeNodesPerChunk;

// Threads that format, the writing thread included: the kernel's copy of
// the text into the file is the slower side, and about four formatting
// threads keep it busy; more only compete with it for cores and memory
// (bench/RESULTS.md).
constexpr int kFormattingThreads = 4;

template <typename Out>
struct VrmlSink {
  const VrmlWriter& writer;
  Out& out;
  void sphere(const SceneSphere& sphere) { writer.sphereTo(out, sphere); }
  void edge(const SceneEdge& edge) { writer.edgeTo(out, edge); }
};

}  // namespace

// An edge coloured by the edge table names its colour's material (USE)
// instead of writing one: 61 bytes an entry fewer, at a million nodes as at
// 3,000.
uint64_t estimatedVrmlBytes(const WorldSize& size) {
  const double entry = size.edgesColoured ? 263.3 : 324.3;
  return bytesAtRates(size, {.node = 371.5, .label = 337.0, .entry = entry, .fixed = 0});
}

void writeVrmlWorld(const WorldRequest& request) {
  WorkerPool& pool = workersOf(request);
  const LayoutGraph& graph = request.graph;
  // With a node table, the colours the page and every format open with.
  const NodeColouring colouring =
      request.nodes != nullptr ? colourNodes(*request.nodes) : NodeColouring{};
  // With an edge table, each drawn edge's colour and width.
  const EdgeStyling edgeStyling = request.edges != nullptr && request.showEdges
                                      ? styleEdges(*request.edges, graph, pool)
                                      : EdgeStyling{};
  VrmlWriter writer(request.outputPath, kSceneStyle, request.showLabels, request.nodes, &colouring,
                    &edgeStyling);
  writer.file().needRoom(static_cast<uint64_t>(graph.nodeCount()) * writer.leastNodeBytes(), false);
  writer.writeHeader();
  writer.writeWorldInfo(kSceneStyle.title, kSceneStyle.credit);
  writer.writeViewpoint(kViewDistance);
  writer.writeBackground(kSceneStyle.backgroundColour.text);
  writer.writeEdgeMaterials();
  auto format = [&](const SceneRanges& ranges, int64_t chunk, ByteStore auto& out) {
    VrmlSink<std::remove_reference_t<decltype(out)>> sink{writer, out};
    walkSceneRange(graph, ranges, chunk, sink);
  };
  FileChunks target(writer.file(), OutputFile::kBufferSize, kFormattingThreads);
  emitSceneRanges(pool, cutSceneRanges(pool, graph, ScenePart::spheres, kSpheresPerChunk), format,
                  target);
  if (request.showEdges) {
    emitSceneRanges(pool, cutSceneRanges(pool, graph, ScenePart::edges, kEdgeNodesPerChunk), format,
                    target);
  }
  writer.writeTrailer();
  writer.close();
}
