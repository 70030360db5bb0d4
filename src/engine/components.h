#pragma once

#include <cstdint>
#include <vector>

#include "engine/engine_graph.h"

// The connected components of a graph, largest first (ties: the one whose
// lowest node comes first); within a component its nodes upwards.
struct Components {
  std::vector<uint32_t> componentOf;  // per node
  std::vector<uint64_t> starts;       // component c's nodes: nodes[starts[c] .. starts[c + 1])
  std::vector<uint32_t> nodes;

  uint32_t count() const { return static_cast<uint32_t>(starts.size() - 1); }
  uint32_t size(uint32_t c) const { return static_cast<uint32_t>(starts[c + 1] - starts[c]); }
};

Components findComponents(const EngineGraph& g);

// The subgraph on component c's nodes, renumbered 0 .. size - 1 in the
// order of Components::nodes. With `local` (scratch of one entry per node
// of g) a node's new number is kept there; without, it is found by binary
// search in the component's sorted node list, which small components,
// laid out side by side, take so as not to need scratch the size of the
// whole graph each.
EngineGraph componentGraph(const EngineGraph& g, const Components& parts, uint32_t c,
                           std::vector<uint32_t>* local = nullptr);
