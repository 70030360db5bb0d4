#include "scene/scene.h"

namespace {

struct EdgeCounter {
  int64_t edges = 0;
  void sphere(const SceneSphere&) {}
  void edge(const SceneEdge&) { ++edges; }
};

}  // namespace

int64_t countSceneEdges(const LayoutGraph& graph) {
  EdgeCounter counter;
  walkEdges(graph, counter);
  return counter.edges;
}
