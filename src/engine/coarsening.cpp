#include "engine/coarsening.h"

#include <algorithm>
#include <utility>

#include "engine/seeded_random.h"

namespace {

constexpr uint32_t kNone = UINT32_MAX;

// The rows of a weighted coarse graph: an edge between two groups weighs
// the sum of the fine edges between their members, added in member order
// and row order (the same on every thread count), then the whole graph's
// weights scaled to a mean of 1.
void coarsenWeightedRows(const EngineGraph& fine, const std::vector<uint32_t>& group,
                         const std::vector<uint32_t>& memberStart,
                         const std::vector<uint32_t>& members, EngineGraph& coarse) {
  const uint32_t groups = coarse.nodeCount;
  std::vector<uint32_t> mark(groups, kNone);
  std::vector<uint64_t> slot(groups, 0);
  std::vector<std::pair<uint32_t, double>> row;
  coarse.weights.clear();
  coarse.weights.reserve(coarse.targets.capacity());
  for (uint32_t g = 0; g < groups; ++g) {
    row.clear();
    for (uint32_t i = memberStart[g]; i < memberStart[g + 1]; ++i) {
      const uint32_t u = members[i];
      for (uint64_t e = fine.offsets[u]; e < fine.offsets[u + 1]; ++e) {
        const uint32_t h = group[fine.targets[e]];
        if (h == g) continue;
        if (mark[h] == g) {
          row[slot[h]].second += fine.weights[e];
          continue;
        }
        mark[h] = g;
        slot[h] = row.size();
        row.emplace_back(h, fine.weights[e]);
      }
    }
    std::sort(row.begin(), row.end());
    for (const auto& [target, weight] : row) {
      coarse.targets.push_back(target);
      coarse.weights.push_back(weight);
    }
    coarse.offsets[g + 1] = coarse.targets.size();
  }
  normaliseWeights(coarse);
}

// The visiting order: degree, then a seeded draw, then the index.
std::vector<uint32_t> visitingOrder(const EngineGraph& fine, uint64_t seed, uint32_t level) {
  const uint32_t n = fine.nodeCount;
  std::vector<uint64_t> keys(n);
  for (uint32_t u = 0; u < n; ++u) {
    const uint64_t degree = std::min<uint64_t>(fine.degree(u), (uint64_t{1} << 31) - 1);
    keys[u] = degree << 32 | (randomBits(seed, 0x636f61727365ULL + level, u) >> 32);
  }
  std::vector<uint32_t> order(n);
  for (uint32_t u = 0; u < n; ++u) order[u] = u;
  std::sort(order.begin(), order.end(),
            [&](uint32_t a, uint32_t b) { return keys[a] != keys[b] ? keys[a] < keys[b] : a < b; });
  return order;
}

// u's partner: its unmatched neighbour along the heaviest edge (in a
// weighted graph), then the lightest, then the one of lowest degree; kNone
// when every neighbour is taken.
uint32_t partnerOf(const EngineGraph& fine, const std::vector<uint32_t>& weight,
                   const std::vector<uint32_t>& group, uint32_t u) {
  const bool weighted = fine.weighted();
  uint32_t best = kNone;
  double bestEdge = 0;
  for (uint64_t e = fine.offsets[u]; e < fine.offsets[u + 1]; ++e) {
    const uint32_t v = fine.targets[e];
    if (group[v] != kNone) continue;
    // In a weighted graph the heaviest edge first, so that what heavy
    // edges hold together is merged before anything else.
    const double edge = weighted ? fine.weights[e] : 0;
    if (best == kNone || edge > bestEdge ||
        (edge == bestEdge && (weight[v] < weight[best] ||
                              (weight[v] == weight[best] && fine.degree(v) < fine.degree(best))))) {
      best = v;
      bestEdge = edge;
    }
  }
  return best;
}

// Every node's group: with its partner, else in the lightest of its
// neighbours' groups, else alone.
void matchGroups(const EngineGraph& fine, const std::vector<uint32_t>& weight,
                 const std::vector<uint32_t>& order, Coarsening& out) {
  std::vector<uint32_t>& group = out.groupOf;
  group.assign(fine.nodeCount, kNone);
  std::vector<uint32_t>& groupWeight = out.coarseWeight;
  groupWeight.clear();
  for (uint32_t u : order) {
    if (group[u] != kNone) continue;
    const uint32_t best = partnerOf(fine, weight, group, u);
    if (best != kNone) {
      group[u] = group[best] = static_cast<uint32_t>(groupWeight.size());
      groupWeight.push_back(weight[u] + weight[best]);
      continue;
    }
    uint32_t lightest = kNone;
    for (uint64_t e = fine.offsets[u]; e < fine.offsets[u + 1]; ++e) {
      const uint32_t g = group[fine.targets[e]];
      if (lightest == kNone || groupWeight[g] < groupWeight[lightest]) lightest = g;
    }
    if (lightest != kNone) {
      group[u] = lightest;
      groupWeight[lightest] += weight[u];
    } else {
      group[u] = static_cast<uint32_t>(groupWeight.size());
      groupWeight.push_back(weight[u]);
    }
  }
}

// The rows of an unweighted coarse graph: each group's members' neighbours'
// groups, once each, in the order first met (a mark per group saying which
// row met it last), then sorted.
void coarsenRows(const EngineGraph& fine, const std::vector<uint32_t>& group,
                 const std::vector<uint32_t>& memberStart, const std::vector<uint32_t>& members,
                 EngineGraph& coarse) {
  const uint32_t groups = coarse.nodeCount;
  std::vector<uint32_t> mark(groups, kNone);
  for (uint32_t g = 0; g < groups; ++g) {
    const size_t rowStart = coarse.targets.size();
    for (uint32_t i = memberStart[g]; i < memberStart[g + 1]; ++i) {
      const uint32_t u = members[i];
      for (uint64_t e = fine.offsets[u]; e < fine.offsets[u + 1]; ++e) {
        const uint32_t h = group[fine.targets[e]];
        if (h == g || mark[h] == g) continue;
        mark[h] = g;
        coarse.targets.push_back(h);
      }
    }
    std::sort(coarse.targets.begin() + static_cast<std::ptrdiff_t>(rowStart), coarse.targets.end());
    coarse.offsets[g + 1] = coarse.targets.size();
  }
}

}  // namespace

void coarsen(const EngineGraph& fine, const std::vector<uint32_t>& weight, uint64_t seed,
             uint32_t level, Coarsening& out) {
  const uint32_t n = fine.nodeCount;
  matchGroups(fine, weight, visitingOrder(fine, seed, level), out);
  const std::vector<uint32_t>& group = out.groupOf;
  // The members of each group, in node order.
  const uint32_t groups = static_cast<uint32_t>(out.coarseWeight.size());
  std::vector<uint32_t> memberStart(size_t{groups} + 1, 0);
  for (uint32_t u = 0; u < n; ++u) ++memberStart[group[u] + 1];
  for (uint32_t g = 0; g < groups; ++g) memberStart[g + 1] += memberStart[g];
  std::vector<uint32_t> members(n);
  {
    std::vector<uint32_t> fill(memberStart.begin(), memberStart.end() - 1);
    for (uint32_t u = 0; u < n; ++u) members[fill[group[u]]++] = u;
  }
  EngineGraph& coarse = out.coarse;
  coarse.nodeCount = groups;
  coarse.offsets.assign(size_t{groups} + 1, 0);
  coarse.targets.clear();
  coarse.targets.reserve(fine.targets.size() / 2);
  if (fine.weighted()) {
    coarsenWeightedRows(fine, group, memberStart, members, coarse);
  } else {
    coarsenRows(fine, group, memberStart, members, coarse);
  }
}
