#pragma once

#include <cstdint>
#include <vector>

#include "engine/engine_graph.h"

// One step down the multilevel hierarchy: nodes merged in groups along
// edges, the coarse graph the groups make, and which group each node joined.
//
// Nodes are visited lowest degree first (ties in an order drawn from the
// seed); an unmatched node merges with its lightest unmatched neighbour
// (the fewest original nodes behind it; in a weighted graph, along its
// heaviest edge first), and a node whose neighbours are all
// taken joins the lightest of their groups. That last rule collapses stars,
// which a plain matching would shrink by one leaf a step.
// In a weighted graph an edge between two groups weighs what the edges
// between their members weigh together.
struct Coarsening {
  EngineGraph coarse;
  std::vector<uint32_t> groupOf;       // per fine node
  std::vector<uint32_t> coarseWeight;  // original nodes behind each coarse node
};

// `weight`: the original nodes behind each fine node.
void coarsen(const EngineGraph& fine, const std::vector<uint32_t>& weight, uint64_t seed,
             uint32_t level, Coarsening& out);
