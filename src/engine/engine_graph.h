#pragma once

#include <cstdint>
#include <vector>

class WorkerPool;

// An undirected simple graph as compressed rows: the neighbours of node u
// are targets[offsets[u] .. offsets[u + 1]), sorted upwards, each edge in
// both rows, no self loop, no repeated edge.
struct EngineGraph {
  uint32_t nodeCount = 0;
  std::vector<uint64_t> offsets;  // nodeCount + 1
  std::vector<uint32_t> targets;

  uint64_t degree(uint32_t u) const { return offsets[u + 1] - offsets[u]; }
};

// One edge as the input file gives it.
struct EdgePair {
  uint32_t u;
  uint32_t v;
};

// The simple graph of `edges` (every index below nodeCount): self loops and
// repeated edges, in either direction, are dropped.
EngineGraph graphFromEdges(uint32_t nodeCount, const std::vector<EdgePair>& edges,
                           WorkerPool& pool);
