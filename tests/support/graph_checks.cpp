/*
 * Walks the nodes in index order and returns at the first broken rule, so each check may lean on
 * the ones before it.
 */
#include "support/graph_checks.h"

#include <cmath>

std::string graphFault(const LayoutGraph& graph) {
  if (graph.nodeCount() < 0) return "negative node count";
  const ConstPositionTable p = graph.positions();
  if (graph.nodeCount() > 0 && graph.listStart(0) != 0) return "node 0's list does not start the id block";
  for (int32_t i = 0; i < graph.nodeCount(); ++i) {
    const std::string node = "node " + std::to_string(i) + ": ";
    // Must come before list[0] is read. Starts of 0, 3, 3 fail at node 1: 3 < 3 + 1, no room for
    // its own index.
    if (graph.listStart(i + 1) < graph.listStart(i) + 1) return node + "empty list";
    const std::span<const int32_t> list = graph.list(i);
    if (list.data() != graph.ids().data() + graph.listStart(i)) return node + "list is not in the id block";
    if (list[0] != i) return node + "list does not start with its own index";
    for (size_t k = 1; k < list.size(); ++k) {
      if (list[k] >= graph.nodeCount()) return node + "neighbour " + std::to_string(list[k]) + " past the last node";
    }
    if (!std::isfinite(p.x[i]) || !std::isfinite(p.y[i]) || !std::isfinite(p.z[i]))
      return node + "coordinate not finite";
  }
  return "";
}
