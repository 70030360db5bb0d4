#include "scene/scene.h"

#include <algorithm>
#include <atomic>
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
  // Ranges of nodes taken in turn by the workers (a held-up worker delays
  // only its own); a count is a sum of whole numbers, so the order of the
  // parts does not matter.
  const int workers = pool->workers();
  const int64_t nodeCount = graph.nodeCount();
  const int64_t ranges = 8 * int64_t{workers};
  std::vector<int64_t> counts(static_cast<size_t>(workers), 0);
  std::atomic<int64_t> next{0};
  auto job = [&](int worker) {
    EdgeCounter counter;
    for (int64_t r; (r = next.fetch_add(1, std::memory_order_relaxed)) < ranges;) {
      walkEdgeRange(graph, static_cast<int32_t>(nodeCount * r / ranges),
                    static_cast<int32_t>(nodeCount * (r + 1) / ranges), counter);
    }
    counts[static_cast<size_t>(worker)] = counter.edges;
  };
  pool->run(job);
  int64_t total = 0;
  for (int64_t count : counts) total += count;
  return total;
}
