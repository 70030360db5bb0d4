#include "engine/engine_graph.h"

#include <algorithm>

#include "engine/parallel_for.h"

EngineGraph graphFromEdges(uint32_t nodeCount, const std::vector<EdgePair>& edges,
                           WorkerPool& pool) {
  EngineGraph g;
  g.nodeCount = nodeCount;
  g.offsets.assign(static_cast<size_t>(nodeCount) + 1, 0);
  for (const EdgePair& e : edges) {
    if (e.u == e.v) continue;
    ++g.offsets[e.u + 1];
    ++g.offsets[e.v + 1];
  }
  for (uint32_t u = 0; u < nodeCount; ++u) g.offsets[u + 1] += g.offsets[u];
  g.targets.resize(g.offsets[nodeCount]);
  std::vector<uint64_t> fill(g.offsets.begin(), g.offsets.end() - 1);
  for (const EdgePair& e : edges) {
    if (e.u == e.v) continue;
    g.targets[fill[e.u]++] = e.v;
    g.targets[fill[e.v]++] = e.u;
  }
  // Each row sorted and its repeats dropped in place; `fill` keeps the
  // length left in each row, then the rows are closed up in order.
  forBlocks(pool, nodeCount, 4096, [&](int64_t begin, int64_t end, int64_t) {
    for (int64_t u = begin; u < end; ++u) {
      uint32_t* first = g.targets.data() + g.offsets[static_cast<size_t>(u)];
      uint32_t* last = g.targets.data() + g.offsets[static_cast<size_t>(u) + 1];
      std::sort(first, last);
      fill[static_cast<size_t>(u)] = static_cast<uint64_t>(std::unique(first, last) - first);
    }
  });
  uint64_t written = 0;
  for (uint32_t u = 0; u < nodeCount; ++u) {
    const uint64_t from = g.offsets[u];
    const uint64_t length = fill[u];
    g.offsets[u] = written;
    std::copy(g.targets.begin() + static_cast<std::ptrdiff_t>(from),
              g.targets.begin() + static_cast<std::ptrdiff_t>(from + length),
              g.targets.begin() + static_cast<std::ptrdiff_t>(written));
    written += length;
  }
  g.offsets[nodeCount] = written;
  g.targets.resize(written);
  g.targets.shrink_to_fit();
  return g;
}
