#include "engine/communities.h"

#include <algorithm>
#include <functional>
#include <numeric>
#include <utility>

#include "engine/community_graph.h"
#include "engine/community_moves.h"
#include "engine/parallel_for.h"

namespace {

constexpr uint32_t kMostSearches = 12;
constexpr int kMostLevels = 64;

// One Louvain search at `resolution`: moves, then the graph of the
// communities, moved again, until nothing joins; then each node of the
// input may move once more between the communities found. `graph` becomes
// the graph of the communities found and `membership` maps the input's
// nodes onto it. True when any community joined another.
// The search starts on `base` itself while `graph` is still empty.
bool search(const CommunityGraph& base, CommunityGraph& graph, std::vector<uint32_t>& membership,
            double resolution, uint64_t seed, uint64_t& stream, WorkerPool& pool) {
  bool joined = false;
  const CommunityGraph* at = graph.offsets.empty() ? &base : &graph;
  for (int level = 0; level < kMostLevels; ++level) {
    std::vector<uint32_t> group = moveNodes(*at, resolution, seed, stream++, pool);
    const uint32_t count = numberGroupsInOrder(group);
    if (count == at->nodeCount) break;
    joined = true;
    forBlocks(pool, static_cast<int64_t>(membership.size()), 1 << 16,
              [&](int64_t begin, int64_t end, int64_t) {
                for (int64_t i = begin; i < end; ++i) {
                  uint32_t& m = membership[static_cast<size_t>(i)];
                  m = group[m];
                }
              });
    CommunityGraph coarser = graphOfGroups(*at, group, count, pool);
    graph = std::move(coarser);
    at = &graph;
  }
  if (joined) {
    // A node put with the wrong neighbours early, when every community was
    // small, is stuck there once its community is one node of a coarser
    // graph: each node of the input may now move between the communities
    // found, and the graph of the communities is made again.
    std::vector<uint32_t> refined =
        moveNodes(base, resolution, seed, stream++, pool, {.start = &membership});
    const uint32_t count = numberGroupsInOrder(refined);
    membership = std::move(refined);
    graph = graphOfGroups(base, membership, count, pool);
  }
  return joined;
}

}  // namespace

bool largestHoldMost(std::vector<uint64_t> sizes, uint64_t nodes) {
  const size_t top = std::min<size_t>(sizes.size(), 20);
  std::partial_sort(sizes.begin(), sizes.begin() + static_cast<std::ptrdiff_t>(top), sizes.end(),
                    std::greater<>());
  const uint64_t held =
      std::accumulate(sizes.begin(), sizes.begin() + static_cast<std::ptrdiff_t>(top), uint64_t{0});
  return held * 5 >= nodes * 4;
}

Communities findCommunities(EngineGraph input, uint64_t seed, WorkerPool& pool) {
  Communities found;
  const uint32_t n = input.nodeCount;
  found.membership.resize(n);
  std::iota(found.membership.begin(), found.membership.end(), uint32_t{0});
  const CommunityGraph base = communityGraphOf(std::move(input));
  CommunityGraph graph;  // the graph of the communities, once there are any
  double resolution = 1.0;
  uint64_t stream = 0;
  while (found.searches < kMostSearches) {
    const bool joined = search(base, graph, found.membership, resolution, seed, stream, pool);
    ++found.searches;
    if (!joined) break;
    std::vector<uint64_t> sizes(graph.nodeCount, 0);
    for (uint32_t m : found.membership) ++sizes[m];
    if (largestHoldMost(std::move(sizes), n)) break;
    resolution /= 2;
  }
  found.count = graph.offsets.empty() ? n : graph.nodeCount;
  return found;
}
