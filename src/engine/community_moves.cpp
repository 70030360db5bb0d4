#include "engine/community_moves.h"

#include <algorithm>
#include <utility>

#include "engine/parallel_for.h"
#include "engine/seeded_random.h"

namespace {

constexpr uint32_t kTurns = 16;
constexpr int kMostPasses = 40;
constexpr int64_t kBlock = 512;  // nodes a worker takes at a time

struct MoveState {
  const CommunityGraph& graph;
  double resolution;
  std::vector<uint32_t> community;
  std::vector<uint64_t> total;  // the strengths of each community's nodes
  std::vector<uint32_t> size;   // its nodes
};

using Ends = std::vector<std::pair<uint32_t, uint64_t>>;

// A node's choice: the community it is best in (its own unless another
// gains more), with its weights into that one and into its own.
struct Choice {
  uint32_t community;
  uint64_t into;
  uint64_t intoOwn;
};

// The gain of joining a community, times twice the graph's weight: the
// weight from u into it less what modularity expects of it. Each is
// worked out from whole numbers in the same order on every thread.
double scaleOf(const MoveState& s, uint32_t u) {
  return s.resolution * static_cast<double>(s.graph.strength[u]) /
         static_cast<double>(s.graph.total);
}
double gainOf(double scale, uint64_t into, uint64_t communityTotal) {
  return static_cast<double>(into) - scale * static_cast<double>(communityTotal);
}

Choice bestCommunity(const MoveState& s, uint32_t u, Ends& ends) {
  const CommunityGraph& g = s.graph;
  const uint32_t own = s.community[u];
  ends.clear();
  for (uint64_t e = g.offsets[u]; e < g.offsets[u + 1]; ++e)
    ends.emplace_back(s.community[g.targets[e]], g.weights[e]);
  if (ends.empty()) return {own, 0, 0};
  std::sort(ends.begin(), ends.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  const double scale = scaleOf(s, u);
  auto score = [&](uint64_t into, uint64_t communityTotal) {
    return gainOf(scale, into, communityTotal);
  };
  uint64_t intoOwn = 0;
  for (const auto& [c, w] : ends)
    if (c == own) intoOwn += w;
  const bool alone = s.size[own] == 1;
  double best = score(intoOwn, s.total[own] - g.strength[u]);
  Choice chosen{own, intoOwn, intoOwn};
  for (size_t i = 0; i < ends.size();) {
    const uint32_t c = ends[i].first;
    uint64_t into = 0;
    for (; i < ends.size() && ends[i].first == c; ++i) into += ends[i].second;
    if (c == own || (alone && s.size[c] == 1 && c > own)) continue;
    const double gain = score(into, s.total[c]);
    if (gain > best) {
      best = gain;
      chosen.community = c;
      chosen.into = into;
    }
  }
  return chosen;
}

}  // namespace

std::vector<uint32_t> moveNodes(const CommunityGraph& graph, double resolution, uint64_t seed,
                                uint64_t stream, WorkerPool& pool, const MoveRules& rules) {
  const uint32_t n = graph.nodeCount;
  const std::vector<uint32_t>* start = rules.start;
  MoveState s{graph, resolution, {}, {}, {}};
  s.community.resize(n);
  for (uint32_t u = 0; u < n; ++u) s.community[u] = start != nullptr ? (*start)[u] : u;
  if (graph.total == 0) return std::move(s.community);
  s.total.assign(n, 0);
  s.size.assign(n, 0);
  for (uint32_t u = 0; u < n; ++u) {
    s.total[s.community[u]] += graph.strength[u];
    ++s.size[s.community[u]];
  }

  // The nodes of each turn, in node order.
  std::vector<uint32_t> order(n);
  std::vector<uint64_t> turnStart(kTurns + 1, 0);
  {
    std::vector<uint8_t> turn(n);
    for (uint32_t u = 0; u < n; ++u) {
      turn[u] = static_cast<uint8_t>(randomBits(seed, stream, u) % kTurns);
      ++turnStart[turn[u] + 1];
    }
    for (uint32_t t = 0; t < kTurns; ++t) turnStart[t + 1] += turnStart[t];
    std::vector<uint64_t> fill(turnStart.begin(), turnStart.end() - 1);
    for (uint32_t u = 0; u < n; ++u) order[fill[turn[u]]++] = u;
  }

  std::vector<Choice> chosen(n);
  // The turn in which each node last moved (0: not yet), counted over all
  // passes.
  std::vector<uint32_t> movedIn(n, 0);
  uint32_t turnNumber = 0;
  std::vector<Ends> scratch(static_cast<size_t>(pool.workers()));
  for (int pass = 0; pass < kMostPasses; ++pass) {
    uint64_t moved = 0;
    for (uint32_t t = 0; t < kTurns; ++t) {
      const uint32_t* nodes = order.data() + turnStart[t];
      const auto count = static_cast<int64_t>(turnStart[t + 1] - turnStart[t]);
      const int64_t blocks = blockCount(count, kBlock);
      pool.forEach(blocks, [&](int64_t b, int worker) {
        Ends& ends = scratch[static_cast<size_t>(worker)];
        const int64_t end = std::min<int64_t>((b + 1) * kBlock, count);
        for (int64_t i = b * kBlock; i < end; ++i)
          chosen[nodes[i]] = bestCommunity(s, nodes[i], ends);
      });
      // The moves, in turn order, each checked against the state the
      // moves before it left: a node none of whose neighbours moved in
      // this turn still has the weights it chose by, and moves only if
      // that still gains against the totals now; any other chooses again.
      // So every move gains, two neighbours that chose each other's
      // communities do not swap, and many that chose one community do not
      // all crowd into it.
      ++turnNumber;
      Ends& ends = scratch[0];
      for (int64_t i = 0; i < count; ++i) {
        const uint32_t u = nodes[i];
        const uint32_t from = s.community[u];
        Choice c = chosen[u];
        if (c.community == from) continue;
        bool stale = false;
        for (uint64_t e = graph.offsets[u]; e < graph.offsets[u + 1] && !stale; ++e)
          stale = movedIn[graph.targets[e]] == turnNumber;
        if (stale) c = bestCommunity(s, u, ends);
        const uint32_t to = c.community;
        if (to == from) continue;
        const double scale = scaleOf(s, u);
        if (!(gainOf(scale, c.into, s.total[to]) >
              gainOf(scale, c.intoOwn, s.total[from] - graph.strength[u])))
          continue;
        movedIn[u] = turnNumber;
        s.total[from] -= graph.strength[u];
        s.total[to] += graph.strength[u];
        --s.size[from];
        ++s.size[to];
        s.community[u] = to;
        ++moved;
      }
    }
    if (moved * 500 < n) break;
  }
  return std::move(s.community);
}
