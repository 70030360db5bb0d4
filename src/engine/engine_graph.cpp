/*
 * Builds a graph's compressed rows from an edge list, with each edge in the rows of both its ends,
 * loops dropped and repeats merged. Row lengths are counted first and summed into offsets, the
 * rows are filled, workers sort and shorten each row in place, and a sequential pass closes the
 * gaps. Weighted input takes the same path with the weight carried beside its target, and its
 * weights are finally scaled to a mean of 1. Node numbers in the edges must be below the node
 * count, since they index the offsets directly.
 */
#include "engine/engine_graph.h"

#include <algorithm>

#include "engine/parallel_for.h"

namespace {

struct WeightedTarget {
  uint32_t target;
  double weight;
};

// The weighted rows: each row's entries sorted by target (stably, so that
// repeats add up in the file's order) and its repeats merged.
void fillWeighted(EngineGraph& g, const std::vector<EdgePair>& edges,
                  const std::vector<double>& weights, WorkerPool& pool) {
  const uint32_t nodeCount = g.nodeCount;
  std::vector<WeightedTarget> entries(g.offsets[nodeCount]);
  std::vector<uint64_t> fill(g.offsets.begin(), g.offsets.end() - 1);
  // weights[i] belongs to edges[i], loops included, so a skipped loop must still use up its index.
  for (size_t i = 0; i < edges.size(); ++i) {
    const EdgePair& e = edges[i];
    if (e.u == e.v) continue;
    entries[fill[e.u]++] = {e.v, weights[i]};
    entries[fill[e.v]++] = {e.u, weights[i]};
  }
  forBlocks(pool, nodeCount, 4096, [&](int64_t begin, int64_t end, int64_t) {
    for (int64_t u = begin; u < end; ++u) {
      WeightedTarget* first = entries.data() + g.offsets[static_cast<size_t>(u)];
      WeightedTarget* last = entries.data() + g.offsets[static_cast<size_t>(u) + 1];
      // Adding doubles in another order can change the last bits. In file order, both rows of an
      // edge add its repeats alike and end with the same weight.
      std::stable_sort(first, last, [](const WeightedTarget& a, const WeightedTarget& b) {
        return a.target < b.target;
      });
      WeightedTarget* out = first;
      for (WeightedTarget* p = first; p != last; ++p) {
        if (out != first && (out - 1)->target == p->target) {
          (out - 1)->weight += p->weight;
        } else {
          *out++ = *p;
        }
      }
      // From here on `fill` holds the length kept in each row instead of the next position to
      // write.
      fill[static_cast<size_t>(u)] = static_cast<uint64_t>(out - first);
    }
  });
  uint64_t written = 0;
  g.targets.resize(entries.size());
  g.weights.resize(entries.size());
  for (uint32_t u = 0; u < nodeCount; ++u) {
    // The old start has to be read before the slot takes the new one.
    const uint64_t from = g.offsets[u];
    const uint64_t length = fill[u];
    g.offsets[u] = written;
    for (uint64_t k = 0; k < length; ++k) {
      g.targets[written + k] = entries[from + k].target;
      g.weights[written + k] = entries[from + k].weight;
    }
    written += length;
  }
  g.offsets[nodeCount] = written;
  g.targets.resize(written);
  g.weights.resize(written);
  g.targets.shrink_to_fit();
  g.weights.shrink_to_fit();
  normaliseWeights(g);
}

}  // namespace

void normaliseWeights(EngineGraph& g) {
  if (g.weights.empty()) return;
  const double first = g.weights[0];
  double sum = 0;
  bool equal = true;
  for (double w : g.weights) {
    sum += w;
    equal = equal && w == first;
  }
  // Equal weights are dropped altogether, so an empty `weights` stands for edges that all weigh
  // the same.
  if (equal) {
    g.weights.clear();
    g.weights.shrink_to_fit();
    return;
  }
  // Each edge is present twice, which leaves the mean unchanged: edges weighing 1 and 3 sum to 8
  // over 4 entries, and become 0.5 and 1.5.
  const double mean = sum / static_cast<double>(g.weights.size());
  for (double& w : g.weights) w /= mean;
}

EngineGraph graphFromEdges(uint32_t nodeCount, const std::vector<EdgePair>& edges, WorkerPool& pool,
                           const std::vector<double>& weights) {
  EngineGraph g;
  g.nodeCount = nodeCount;
  g.offsets.assign(static_cast<size_t>(nodeCount) + 1, 0);
  for (const EdgePair& e : edges) {
    if (e.u == e.v) continue;
    // Counted one slot up so that the running sum yields row starts: edges (0, 1) and (0, 2) count
    // to {0, 2, 1, 1} and sum to {0, 2, 3, 4}.
    ++g.offsets[e.u + 1];
    ++g.offsets[e.v + 1];
  }
  for (uint32_t u = 0; u < nodeCount; ++u) g.offsets[u + 1] += g.offsets[u];
  if (!weights.empty()) {
    fillWeighted(g, edges, weights, pool);
    return g;
  }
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
      // A row {4, 2, 4} becomes {2, 4} with length 2; what lies behind it is left over and gets
      // closed up below.
      fill[static_cast<size_t>(u)] = static_cast<uint64_t>(std::unique(first, last) - first);
    }
  });
  uint64_t written = 0;
  for (uint32_t u = 0; u < nodeCount; ++u) {
    // Rows only shrink, so `written` never passes `from` and no row still to be read is
    // overwritten: if the first row goes from 3 entries to 2, the second moves from 3 to 2.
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
