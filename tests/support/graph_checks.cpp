#include "support/graph_checks.h"

#include <cmath>

std::string graphFault(const LayoutGraph& graph) {
  if (graph.nodeCount < 0) return "negative node count";
  if (graph.nodeTable == nullptr || graph.positionTable == nullptr) return "no node table or no position table";
  const NodeEntry* entries = graph.nodeTable;
  const PositionTable& p = *graph.positionTable;
  const int32_t* next = entries[0].ids;
  for (int32_t i = 0; i < graph.nodeCount; ++i) {
    const std::string node = "node " + std::to_string(i) + ": ";
    const NodeEntry& e = entries[i];
    if (e.listLength < 1) return node + "empty list";
    if (e.ids != next) return node + "list does not follow the previous one";
    if (e.ids[0] != i) return node + "list does not start with its own index";
    for (int32_t k = 1; k < e.listLength; ++k) {
      if (e.ids[k] >= graph.nodeCount) return node + "neighbour " + std::to_string(e.ids[k]) + " past the last node";
    }
    next = e.ids + e.listLength;
    if (!std::isfinite(p.x[i]) || !std::isfinite(p.y[i]) || !std::isfinite(p.z[i])) return node + "coordinate not finite";
  }
  return "";
}
