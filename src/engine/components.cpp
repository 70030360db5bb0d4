/*
 * Finds connected components by breadth-first search, renumbers them by size, and cuts single
 * components out as graphs of their own. The cutting relies on two properties of the search's
 * result: no edge leaves a component, and each component's node list is in increasing order.
 */
#include "engine/components.h"

#include <algorithm>
#include <numeric>

Components findComponents(const EngineGraph& g) {
  const uint32_t n = g.nodeCount;
  constexpr uint32_t kNone = UINT32_MAX;
  std::vector<uint32_t> label(n, kNone);
  std::vector<uint32_t> sizes;
  // One queue serves all searches. A node is labelled as it is pushed, so it enters only once and
  // n entries are enough.
  std::vector<uint32_t> queue(n);
  for (uint32_t root = 0; root < n; ++root) {
    if (label[root] != kNone) continue;
    const uint32_t id = static_cast<uint32_t>(sizes.size());
    size_t head = 0, tail = 0;
    queue[tail++] = root;
    label[root] = id;
    while (head < tail) {
      const uint32_t u = queue[head++];
      for (uint64_t e = g.offsets[u]; e < g.offsets[u + 1]; ++e) {
        const uint32_t v = g.targets[e];
        if (label[v] == kNone) {
          label[v] = id;
          queue[tail++] = v;
        }
      }
    }
    // Nothing is removed from the queue's array, so `tail` is the number of nodes reached.
    sizes.push_back(static_cast<uint32_t>(tail));
  }
  // Components were numbered by their lowest node; order them by size,
  // largest first, the stable sort keeping that order among equals.
  std::vector<uint32_t> order(sizes.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return sizes[a] > sizes[b]; });
  // The inverse of `order`: sizes {3, 2, 5} give order {2, 0, 1} and rank {1, 2, 0}, so the
  // component found first becomes number 1.
  std::vector<uint32_t> rank(sizes.size());
  for (uint32_t r = 0; r < order.size(); ++r) rank[order[r]] = r;

  Components parts;
  parts.componentOf.resize(n);
  parts.starts.assign(sizes.size() + 1, 0);
  for (uint32_t r = 0; r < order.size(); ++r)
    parts.starts[r + 1] = parts.starts[r] + sizes[order[r]];
  std::vector<uint64_t> fill(parts.starts.begin(), parts.starts.end() - 1);
  parts.nodes.resize(n);
  // Going through the nodes upwards is what leaves each component's list sorted, which the binary
  // search in componentGraph needs.
  for (uint32_t u = 0; u < n; ++u) {
    const uint32_t c = rank[label[u]];
    parts.componentOf[u] = c;
    parts.nodes[fill[c]++] = u;
  }
  return parts;
}

EngineGraph componentGraph(const EngineGraph& g, const Components& parts, uint32_t c,
                           std::vector<uint32_t>* local) {
  const uint32_t* first = parts.nodes.data() + parts.starts[c];
  const uint32_t size = parts.size(c);
  if (local != nullptr) {
    // Only this component's entries are set; others may hold numbers from earlier calls, which are
    // not read because neighbours lie in the same component.
    for (uint32_t i = 0; i < size; ++i) (*local)[first[i]] = i;
  }
  EngineGraph sub;
  sub.nodeCount = size;
  sub.offsets.resize(size_t{size} + 1);
  sub.offsets[0] = 0;
  // Full degrees can be used because every neighbour of a member is a member too.
  for (uint32_t i = 0; i < size; ++i) sub.offsets[i + 1] = sub.offsets[i] + g.degree(first[i]);
  sub.targets.resize(sub.offsets[size]);
  if (g.weighted()) {
    // The same edges in the same order: their weights copied row by row.
    sub.weights.reserve(sub.offsets[size]);
    for (uint32_t i = 0; i < size; ++i) {
      sub.weights.insert(sub.weights.end(),
                         g.weights.begin() + static_cast<std::ptrdiff_t>(g.offsets[first[i]]),
                         g.weights.begin() + static_cast<std::ptrdiff_t>(g.offsets[first[i] + 1]));
    }
    // Scales the weights to this component's own mean, or drops them if they are all equal here,
    // so the part of a weighted graph can be unweighted.
    normaliseWeights(sub);
  }
  uint64_t at = 0;
  // The nodes of a component are in increasing order, so the renumbering
  // keeps each sorted row sorted.
  for (uint32_t i = 0; i < size; ++i) {
    const uint32_t u = first[i];
    for (uint64_t e = g.offsets[u]; e < g.offsets[u + 1]; ++e) {
      const uint32_t v = g.targets[e];
      // v is certain to be in the list, so the lower bound is v's own position and not merely the
      // next larger node.
      sub.targets[at++] =
          local != nullptr
              ? (*local)[v]
              : static_cast<uint32_t>(std::lower_bound(first, first + size, v) - first);
    }
  }
  return sub;
}
