#include "scene/scene.h"

#include "base/parallel.h"
#include "scene/scene_chunks.h"

namespace {

// Nodes per range of the edge count: the counting walk is cheap per node,
// so large ranges keep the claims few; a small layout still gets several
// ranges per worker (sceneNodesPerChunk).
constexpr int32_t kCountedNodesPerRange = 65536;

}  // namespace

int64_t countSceneEdges(const LayoutGraph& graph, WorkerPool* pool) {
  WorkerPool single(1);
  WorkerPool& workers = pool != nullptr ? *pool : single;
  return planSceneRanges(workers, graph, ScenePart::edges, kCountedNodesPerRange).shapes();
}
