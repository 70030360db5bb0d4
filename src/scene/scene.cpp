#include "scene/scene.h"

#include <algorithm>
#include <vector>

#include "base/parallel.h"

namespace {

struct EdgeCounter {
  int64_t edges = 0;
  void sphere(const SceneSphere&) {}
  void edge(const SceneEdge&) { ++edges; }
};

}  // namespace

int64_t countSceneEdges(const LayoutGraph& graph, WorkerPool* pool) {
  if (pool == nullptr || pool->workers() == 1) {
    EdgeCounter counter;
    walkEdges(graph, counter);
    return counter.edges;
  }
  // One range per worker; a count is a sum of whole numbers, so the order of
  // the parts does not matter.
  const int workers = pool->workers();
  std::vector<int64_t> counts(static_cast<size_t>(workers), 0);
  const int64_t nodeCount = graph.nodeCount();
  auto job = [&](int worker) {
    EdgeCounter counter;
    const auto first = static_cast<int32_t>(nodeCount * worker / workers);
    const auto last = static_cast<int32_t>(nodeCount * (worker + 1) / workers);
    walkEdgeRange(graph, first, last, counter);
    counts[static_cast<size_t>(worker)] = counter.edges;
  };
  pool->run(job);
  int64_t total = 0;
  for (int64_t count : counts) total += count;
  return total;
}
