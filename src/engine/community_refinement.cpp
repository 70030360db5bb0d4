#include "engine/community_refinement.h"

#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

#include "engine/parallel_for.h"

namespace {

constexpr int64_t kBlock = 64;  // communities a worker takes at a time

using Ends = std::vector<std::pair<uint32_t, uint64_t>>;

// The parts of every community, indexed by node: a part is numbered by the
// node it started from. Each community's entries are written only by the
// worker refining it.
struct Refining {
  const CommunityGraph& graph;
  const std::vector<uint32_t>& community;
  double resolution;
  std::vector<uint32_t> part;
  std::vector<uint64_t> total;    // the strengths of each part's nodes
  std::vector<uint64_t> outside;  // its weight to the rest of its community
  std::vector<uint32_t> size;     // its nodes
};

// Whether a part of strength `strength` and weight `outside` to the rest of
// a community of strength `whole` is well connected to that rest.
bool wellConnected(const Refining& p, uint64_t outside, uint64_t strength, uint64_t whole) {
  return static_cast<double>(outside) * static_cast<double>(p.graph.total) >=
         p.resolution * static_cast<double>(strength) * static_cast<double>(whole - strength);
}

// u's weights to the parts of its own community, by part, summed.
void endsInCommunity(const Refining& p, uint32_t u, Ends& ends) {
  const CommunityGraph& g = p.graph;
  ends.clear();
  for (uint64_t e = g.offsets[u]; e < g.offsets[u + 1]; ++e)
    if (p.community[g.targets[e]] == p.community[u])
      ends.emplace_back(p.part[g.targets[e]], g.weights[e]);
  std::sort(ends.begin(), ends.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  size_t kept = 0;
  for (size_t i = 0; i < ends.size(); ++kept) {
    const uint32_t c = ends[i].first;
    uint64_t into = 0;
    for (; i < ends.size() && ends[i].first == c; ++i) into += ends[i].second;
    ends[kept] = {c, into};
  }
  ends.resize(kept);
}

// Node u, alone in its part, joins the part it gains the most with.
void joinBestPiece(Refining& p, uint32_t u, uint64_t whole, Ends& ends) {
  const uint64_t strength = p.graph.strength[u];
  endsInCommunity(p, u, ends);
  uint64_t outside = 0;
  for (const auto& [c, w] : ends) outside += w;
  if (!wellConnected(p, outside, strength, whole)) return;
  const double scale =
      p.resolution * static_cast<double>(strength) / static_cast<double>(p.graph.total);
  double best = 0.0;
  uint32_t chosen = u;
  uint64_t chosenInto = 0;
  for (const auto& [c, into] : ends) {
    if (!wellConnected(p, p.outside[c], p.total[c], whole)) continue;
    const double gain = static_cast<double>(into) - scale * static_cast<double>(p.total[c]);
    if (gain > best) {
      best = gain;
      chosen = c;
      chosenInto = into;
    }
  }
  if (chosen == u) return;
  p.part[u] = chosen;
  p.total[chosen] += strength;
  p.outside[chosen] = p.outside[chosen] + outside - 2 * chosenInto;
  ++p.size[chosen];
  p.size[u] = 0;
}

void refineOne(Refining& p, const GroupMembers& m, uint32_t c, Ends& ends) {
  uint64_t whole = 0;
  for (uint64_t k = m.start[c]; k < m.start[c + 1]; ++k) whole += p.graph.strength[m.members[k]];
  for (uint64_t k = m.start[c]; k < m.start[c + 1]; ++k) {
    const uint32_t u = m.members[k];
    p.total[u] = p.graph.strength[u];
    const CommunityGraph& g = p.graph;
    for (uint64_t e = g.offsets[u]; e < g.offsets[u + 1]; ++e)
      if (p.community[g.targets[e]] == c) p.outside[u] += g.weights[e];
  }
  for (uint64_t k = m.start[c]; k < m.start[c + 1]; ++k) {
    const uint32_t u = m.members[k];
    if (p.part[u] == u && p.size[u] == 1) joinBestPiece(p, u, whole, ends);
  }
}

}  // namespace

Grouping refineCommunities(const CommunityGraph& graph, const Grouping& communities,
                           double resolution, WorkerPool& pool) {
  const uint32_t n = graph.nodeCount;
  Refining p{graph,
             communities.group,
             resolution,
             std::vector<uint32_t>(n),
             std::vector<uint64_t>(n, 0),
             std::vector<uint64_t>(n, 0),
             std::vector<uint32_t>(n, 1)};
  std::iota(p.part.begin(), p.part.end(), uint32_t{0});
  const GroupMembers m = membersOfGroups(communities.group, communities.count);
  std::vector<Ends> scratch(static_cast<size_t>(pool.workers()));
  pool.forEach(blockCount(communities.count, kBlock), [&](int64_t b, int worker) {
    const int64_t end = std::min<int64_t>((b + 1) * kBlock, communities.count);
    for (int64_t c = b * kBlock; c < end; ++c)
      refineOne(p, m, static_cast<uint32_t>(c), scratch[static_cast<size_t>(worker)]);
  });
  Grouping refined{std::move(p.part), 0};
  refined.count = numberGroupsInOrder(refined.group);
  return refined;
}
