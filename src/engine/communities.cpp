#include "engine/communities.h"

#include <algorithm>
#include <functional>
#include <numeric>
#include <utility>

#include "engine/community_graph.h"
#include "engine/community_moves.h"
#include "engine/community_refinement.h"
#include "engine/parallel_for.h"

namespace {

constexpr uint32_t kMostSearches = 12;
constexpr int kMostLevels = 64;
// From this many nodes on, a level's moves ask again only the nodes whose
// neighbours moved (community_moves.h): the large first levels are most of
// the time, and there every community is small and local. The coarse
// levels, where groups join, and the last pass over the input, which
// mends what they joined wrongly, ask every node.
constexpr uint32_t kSkipSettledFrom = 65536;

// Maps every input node's community onto the coarser one `group` puts it in.
void mapMembership(std::vector<uint32_t>& membership, const std::vector<uint32_t>& group,
                   WorkerPool& pool) {
  forBlocks(pool, static_cast<int64_t>(membership.size()), 1 << 16,
            [&](int64_t begin, int64_t end, int64_t) {
              for (int64_t i = begin; i < end; ++i) {
                uint32_t& m = membership[static_cast<size_t>(i)];
                m = group[m];
              }
            });
}

// Where each part starts in the next coarser graph: its community.
std::vector<uint32_t> communityOfEachPiece(const Grouping& parts, const Grouping& communities) {
  std::vector<uint32_t> start(parts.count);
  for (size_t u = 0; u < parts.group.size(); ++u) start[parts.group[u]] = communities.group[u];
  return start;
}

// The levels of one search at `resolution` (Leiden's scheme): moves, then
// the communities refined into well-connected parts, and the graph of
// the parts, each starting in its community, moved again, until every
// node of the coarsest graph is a community alone. Where refining splits
// nothing, the graph is of the communities themselves, each alone.
// `graph` becomes the coarsest graph and `membership` maps the input's
// nodes onto it; `at` is the graph the search starts on.
void searchLevels(const CommunityGraph* at, CommunityGraph& graph,
                  std::vector<uint32_t>& membership, double resolution, uint64_t seed,
                  uint64_t& stream, WorkerPool& pool) {
  std::vector<uint32_t> start;  // where the nodes of `at` start; empty: alone
  for (int level = 0; level < kMostLevels; ++level) {
    const MoveRules rules{.start = start.empty() ? nullptr : &start,
                          .skipSettled = at->nodeCount >= kSkipSettledFrom};
    Grouping moved = moveNodes(*at, resolution, seed, stream++, pool, rules);
    if (moved.count == at->nodeCount) return;
    Grouping parts = refineCommunities(*at, moved, resolution, pool);
    const bool split = parts.count < at->nodeCount;
    const Grouping& by = split ? parts : moved;
    start = split ? communityOfEachPiece(parts, moved) : std::vector<uint32_t>{};
    mapMembership(membership, by.group, pool);
    graph = graphOfGroups(*at, by.group, by.count, pool);
    at = &graph;
  }
  if (start.empty()) return;
  // The levels ran out with the parts still in their communities.
  std::vector<uint32_t> communities = start;
  const uint32_t count = numberGroupsInOrder(communities);
  mapMembership(membership, communities, pool);
  graph = graphOfGroups(*at, communities, count, pool);
}

// One search at `resolution`: its levels, then each node of the input may
// move once more between the communities found. `graph` becomes the graph
// of the communities found and `membership` maps the input's nodes onto
// it. True when any community joined another.
// The search starts on `base` itself while `graph` is still empty.
bool search(const CommunityGraph& base, CommunityGraph& graph, std::vector<uint32_t>& membership,
            double resolution, uint64_t seed, uint64_t& stream, WorkerPool& pool) {
  const CommunityGraph* at = graph.offsets.empty() ? &base : &graph;
  const uint32_t before = at->nodeCount;
  searchLevels(at, graph, membership, resolution, seed, stream, pool);
  if (graph.offsets.empty() || graph.nodeCount == before) return false;
  // A node put with the wrong neighbours early, when every community was
  // small, is stuck there once its community is one node of a coarser
  // graph: each node of the input may now move between the communities
  // found, and the graph of the communities is made again.
  Grouping refined = moveNodes(base, resolution, seed, stream++, pool, {.start = &membership});
  membership = std::move(refined.group);
  graph = graphOfGroups(base, membership, refined.count, pool);
  return true;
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
    // A coarser search that joins everything into one community tells
    // nothing apart: the communities before it are kept instead.
    std::vector<uint32_t> before;
    CommunityGraph finer;
    if (found.searches > 0) {
      before = found.membership;
      finer = graph;
    }
    const bool joined = search(base, graph, found.membership, resolution, seed, stream, pool);
    ++found.searches;
    if (!joined) break;
    if (graph.nodeCount == 1 && !before.empty()) {
      found.membership = std::move(before);
      graph = std::move(finer);
      break;
    }
    std::vector<uint64_t> sizes(graph.nodeCount, 0);
    for (uint32_t m : found.membership) ++sizes[m];
    if (largestHoldMost(std::move(sizes), n)) break;
    resolution /= 2;
  }
  found.count = graph.offsets.empty() ? n : graph.nodeCount;
  return found;
}
