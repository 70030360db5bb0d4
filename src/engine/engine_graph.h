#pragma once

#include <cstdint>
#include <vector>

class WorkerPool;

// An undirected simple graph as compressed rows: the neighbours of node u
// are targets[offsets[u] .. offsets[u + 1]), sorted upwards, each edge in
// both rows, no self loop, no repeated edge. A weighted graph has a weight
// beside every target (the same in both rows), scaled so that their mean
// is 1; an unweighted one has none, and its edges pull as weight 1 would.
struct EngineGraph {
  uint32_t nodeCount = 0;
  std::vector<uint64_t> offsets;  // nodeCount + 1
  std::vector<uint32_t> targets;
  std::vector<double> weights;  // empty, or one per target

  bool weighted() const { return !weights.empty(); }

  uint64_t degree(uint32_t u) const { return offsets[u + 1] - offsets[u]; }
};

// One edge as the input file gives it.
struct EdgePair {
  uint32_t u;
  uint32_t v;
};

// The simple graph of `edges` (every index below nodeCount): self loops are
// dropped, repeated edges in either direction merged. `weights`, empty or
// one per edge: a merged edge weighs the sum of its edges' weights; when
// every edge of the graph then weighs the same, the graph is unweighted.
EngineGraph graphFromEdges(uint32_t nodeCount, const std::vector<EdgePair>& edges, WorkerPool& pool,
                           const std::vector<double>& weights = {});

// Scales g's weights to a mean of 1, or drops them when they are all equal
// (so that equal weights give exactly the arithmetic of no weights).
void normaliseWeights(EngineGraph& g);
