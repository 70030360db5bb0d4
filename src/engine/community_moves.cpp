#include "engine/community_moves.h"

#include <algorithm>
#include <utility>

#include "engine/parallel_for.h"
#include "engine/seeded_random.h"

namespace {

constexpr uint32_t kTurns = 16;
constexpr int kMostPasses = 40;
constexpr int64_t kBlock = 512;  // nodes a worker takes at a time

// Communities 0 .. n - 1 are where the nodes start; community n + u is
// node u's own, empty until u leaves for it.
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
  // A community of its own gains nothing, which is more than staying
  // where its own community has grown to expect more of it than it gives.
  const uint32_t ownAlone = g.nodeCount + u;
  if (best < 0.0 && own != ownAlone) chosen = {ownAlone, 0, intoOwn};
  return chosen;
}

MoveState startState(const CommunityGraph& graph, double resolution,
                     const std::vector<uint32_t>* start) {
  const uint32_t n = graph.nodeCount;
  MoveState s{graph, resolution, {}, {}, {}};
  s.community.resize(n);
  for (uint32_t u = 0; u < n; ++u) s.community[u] = start != nullptr ? (*start)[u] : u;
  s.total.assign(static_cast<size_t>(n) * 2, 0);
  s.size.assign(static_cast<size_t>(n) * 2, 0);
  for (uint32_t u = 0; u < n; ++u) {
    s.total[s.community[u]] += graph.strength[u];
    ++s.size[s.community[u]];
  }
  return s;
}

// The nodes dealt into turns: turn t's are order[turnStart[t] ..
// turnStart[t + 1]), in node order.
struct Turns {
  std::vector<uint32_t> order;
  std::vector<uint64_t> turnStart;
};

Turns dealTurns(uint32_t n, uint64_t seed, uint64_t stream) {
  Turns t{std::vector<uint32_t>(n), std::vector<uint64_t>(kTurns + 1, 0)};
  std::vector<uint8_t> turn(n);
  for (uint32_t u = 0; u < n; ++u) {
    turn[u] = static_cast<uint8_t>(randomBits(seed, stream, u) % kTurns);
    ++t.turnStart[turn[u] + 1];
  }
  for (uint32_t k = 0; k < kTurns; ++k) t.turnStart[k + 1] += t.turnStart[k];
  std::vector<uint64_t> fill(t.turnStart.begin(), t.turnStart.end() - 1);
  for (uint32_t u = 0; u < n; ++u) t.order[fill[turn[u]]++] = u;
  return t;
}

// What one pass keeps between its turns.
struct PassState {
  std::vector<Choice> chosen;
  // The turn in which each node last moved (0: not yet), counted over all
  // passes.
  std::vector<uint32_t> movedIn;
  // Whether a neighbour has moved since the node last chose: one none of
  // whose neighbours moved would choose as before (only the totals of
  // far communities have changed), so it is not asked again.
  std::vector<uint8_t> unsettled;
  bool skipSettled = false;
  uint32_t turnNumber = 0;
  std::vector<Ends> scratch;  // per worker
};

// The moves of one turn's nodes, in order, each checked against the state
// the moves before it left: a node none of whose neighbours moved in this
// turn still has the weights it chose by, and moves only if that still
// gains against the totals now; any other chooses again. So every move
// gains, two neighbours that chose each other's communities do not swap,
// and many that chose one community do not all crowd into it.
uint64_t applyTurn(MoveState& s, PassState& p, const uint32_t* nodes, int64_t count) {
  const CommunityGraph& graph = s.graph;
  ++p.turnNumber;
  Ends& ends = p.scratch[0];
  uint64_t moved = 0;
  for (int64_t i = 0; i < count; ++i) {
    const uint32_t u = nodes[i];
    const uint32_t from = s.community[u];
    Choice c = p.chosen[u];
    if (c.community == from) continue;
    bool stale = false;
    for (uint64_t e = graph.offsets[u]; e < graph.offsets[u + 1] && !stale; ++e)
      stale = p.movedIn[graph.targets[e]] == p.turnNumber;
    if (stale) c = bestCommunity(s, u, ends);
    const uint32_t to = c.community;
    if (to == from) continue;
    const double scale = scaleOf(s, u);
    if (!(gainOf(scale, c.into, s.total[to]) >
          gainOf(scale, c.intoOwn, s.total[from] - graph.strength[u])))
      continue;
    p.movedIn[u] = p.turnNumber;
    for (uint64_t e = graph.offsets[u]; e < graph.offsets[u + 1]; ++e)
      p.unsettled[graph.targets[e]] = 1;
    s.total[from] -= graph.strength[u];
    s.total[to] += graph.strength[u];
    --s.size[from];
    ++s.size[to];
    s.community[u] = to;
    ++moved;
  }
  return moved;
}

// One pass: each turn's nodes choose together, then move in order.
uint64_t movePass(MoveState& s, PassState& p, const Turns& turns, WorkerPool& pool) {
  uint64_t moved = 0;
  for (uint32_t t = 0; t < kTurns; ++t) {
    const uint32_t* nodes = turns.order.data() + turns.turnStart[t];
    const auto count = static_cast<int64_t>(turns.turnStart[t + 1] - turns.turnStart[t]);
    pool.forEach(blockCount(count, kBlock), [&](int64_t b, int worker) {
      Ends& ends = p.scratch[static_cast<size_t>(worker)];
      const int64_t end = std::min<int64_t>((b + 1) * kBlock, count);
      for (int64_t i = b * kBlock; i < end; ++i) {
        const uint32_t u = nodes[i];
        if (p.skipSettled && p.unsettled[u] == 0) {
          p.chosen[u].community = s.community[u];
          continue;
        }
        p.unsettled[u] = 0;
        p.chosen[u] = bestCommunity(s, u, ends);
      }
    });
    moved += applyTurn(s, p, nodes, count);
  }
  return moved;
}

}  // namespace

Grouping moveNodes(const CommunityGraph& graph, double resolution, uint64_t seed, uint64_t stream,
                   WorkerPool& pool, const MoveRules& rules) {
  const uint32_t n = graph.nodeCount;
  MoveState s = startState(graph, resolution, rules.start);
  if (graph.total != 0) {
    const Turns turns = dealTurns(n, seed, stream);
    PassState p{std::vector<Choice>(n),
                std::vector<uint32_t>(n, 0),
                std::vector<uint8_t>(n, 1),
                rules.skipSettled,
                0,
                std::vector<Ends>(static_cast<size_t>(pool.workers()))};
    for (int pass = 0; pass < kMostPasses; ++pass)
      if (movePass(s, p, turns, pool) * 500 < n) break;
  }
  Grouping found{std::move(s.community), 0};
  found.count = numberGroupsInOrder(found.group);
  return found;
}
