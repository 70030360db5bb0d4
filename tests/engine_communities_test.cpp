// The engine's communities as a function: planted groups found whole,
// the same communities whatever the number of workers, nodes without
// edges alone, the graph of the groups keeping every weight, the
// refinement into well-connected parts, a node leaving for a community of
// its own, and the rule that makes the search coarser.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "base/parallel.h"
#include "engine/communities.h"
#include "engine/community_graph.h"
#include "engine/community_refinement.h"
#include "engine/engine_graph.h"
#include "engine/seeded_random.h"

namespace {

// `groups` groups of `size` nodes (node i in group i % groups, so that no
// group is a run of numbers), each node with `inside` edges to random
// nodes of its group and, every `across`-th node, one to any node.
EngineGraph planted(uint32_t groups, uint32_t size, uint32_t inside, uint32_t across, WorkerPool& pool) {
  const uint32_t n = groups * size;
  std::vector<EdgePair> edges;
  for (uint32_t u = 0; u < n; ++u) {
    for (uint32_t k = 0; k < inside; ++k) {
      const auto slot = static_cast<uint32_t>(randomBits(7, k, u) % size);
      edges.push_back({u, u % groups + groups * slot});
    }
    if (u % across == 0) edges.push_back({u, static_cast<uint32_t>(randomBits(8, 0, u) % n)});
  }
  return graphFromEdges(n, edges, pool);
}

// How many of each group's nodes share the group's most common community.
std::vector<uint32_t> keptTogether(const Communities& found, uint32_t groups) {
  std::vector<std::map<uint32_t, uint32_t>> counts(groups);
  for (uint32_t u = 0; u < found.membership.size(); ++u) ++counts[u % groups][found.membership[u]];
  std::vector<uint32_t> most;
  for (const auto& c : counts) {
    uint32_t best = 0;
    for (const auto& [community, count] : c) best = std::max(best, count);
    most.push_back(best);
  }
  return most;
}

TEST(EngineCommunities, FindsPlantedGroups) {
  struct Case {
    uint32_t groups, size, inside, across;
    uint32_t leastKept;  // of each group's nodes in its community
  };
  // Dense small groups found exactly; sparse large ones all but a few
  // nodes, whose few edges may lead anywhere.
  for (const Case& c : {Case{8, 40, 6, 10, 40}, Case{12, 2000, 3, 4, 1900}}) {
    WorkerPool pool(4);
    const EngineGraph graph = planted(c.groups, c.size, c.inside, c.across, pool);
    const Communities found = findCommunities(graph, 1, pool);
    EXPECT_EQ(found.searches, 1u) << c.groups << " groups are already few";
    std::set<uint32_t> distinct;
    for (uint32_t u = 0; u < c.groups; ++u) distinct.insert(found.membership[u]);
    EXPECT_EQ(distinct.size(), c.groups) << "every group a community of its own";
    for (uint32_t kept : keptTogether(found, c.groups)) EXPECT_GE(kept, c.leastKept);
    for (uint32_t m : found.membership) EXPECT_LT(m, found.count);
  }
}

TEST(EngineCommunities, TheSameForEveryNumberOfWorkers) {
  WorkerPool one(1);
  const EngineGraph graph = planted(30, 700, 3, 3, one);
  const Communities first = findCommunities(graph, 9, one);
  for (int workers : {2, 3, 8}) {
    WorkerPool pool(workers);
    const Communities found = findCommunities(graph, 9, pool);
    EXPECT_EQ(found.membership, first.membership) << workers << " workers";
    EXPECT_EQ(found.count, first.count);
    EXPECT_EQ(found.searches, first.searches);
  }
  // The seed deals the nodes into turns: another seed, other ties broken,
  // the same groups.
  const Communities other = findCommunities(graph, 10, one);
  for (uint32_t kept : keptTogether(other, 30)) EXPECT_GE(kept, 650u);
}

TEST(EngineCommunities, CoarserWhileTheLargestHoldFew) {
  // 100 cliques of eight, every other node with one edge to anywhere: at
  // modularity's own resolution each clique is a community, the 20 largest
  // hold a fifth of the nodes, and the search goes coarser until they hold
  // four fifths. A clique is never cut.
  std::vector<EdgePair> edges;
  const uint32_t cliques = 100, size = 8, n = cliques * size;
  for (uint32_t c = 0; c < cliques; ++c)
    for (uint32_t a = 0; a < size; ++a)
      for (uint32_t b = a + 1; b < size; ++b) edges.push_back({c * size + a, c * size + b});
  for (uint32_t u = 0; u < n; u += 2) edges.push_back({u, static_cast<uint32_t>(randomBits(3, 0, u) % n)});
  WorkerPool pool(3);
  const Communities found = findCommunities(graphFromEdges(n, edges, pool), 1, pool);
  EXPECT_GT(found.searches, 1u);
  std::vector<uint64_t> sizes(found.count, 0);
  for (uint32_t m : found.membership) ++sizes[m];
  EXPECT_TRUE(largestHoldMost(sizes, n)) << found.count << " communities";
  for (uint32_t c = 0; c < cliques; ++c)
    for (uint32_t a = 1; a < size; ++a)
      EXPECT_EQ(found.membership[c * size + a], found.membership[c * size]) << "clique " << c;
}

TEST(EngineCommunities, NodesWithoutEdgesAreAlone) {
  WorkerPool pool(2);
  struct Case {
    uint32_t n;
    std::vector<EdgePair> edges;
    std::vector<uint32_t> membership;
  };
  const std::vector<Case> cases = {
      {0, {}, {}},
      {3, {}, {0, 1, 2}},
      // A triangle, a loop (dropped) on an otherwise lone node, a pair.
      {7, {{1, 2}, {2, 3}, {3, 1}, {4, 4}, {5, 6}}, {0, 1, 1, 1, 2, 3, 3}},
  };
  for (const Case& c : cases) {
    const Communities found = findCommunities(graphFromEdges(c.n, c.edges, pool), 3, pool);
    EXPECT_EQ(found.membership, c.membership) << c.n << " nodes";
  }
}

TEST(EngineCommunities, TheGraphOfGroupsKeepsEveryWeight) {
  // A path 0-1-2-3 and a triangle 4-5-6 joined by 3-4; groups {0,1},
  // {2,3,4}, {5,6}.
  WorkerPool pool(2);
  const EngineGraph path = graphFromEdges(7, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 4}}, pool);
  const CommunityGraph g = graphOfGroups(communityGraphOf(path), {0, 0, 1, 1, 1, 2, 2}, 3, pool);
  EXPECT_EQ(g.nodeCount, 3u);
  EXPECT_EQ(g.total, 14u);
  EXPECT_EQ(g.loop, (std::vector<uint64_t>{2, 4, 2}));
  EXPECT_EQ(g.strength, (std::vector<uint64_t>{3, 7, 4}));
  EXPECT_EQ(g.offsets, (std::vector<uint64_t>{0, 1, 3, 4}));
  EXPECT_EQ(g.targets, (std::vector<uint32_t>{1, 0, 2, 1}));
  EXPECT_EQ(g.weights, (std::vector<uint64_t>{1, 1, 2, 2}));
}

// Two cliques of six (0-5 and 6-11) joined by the edge 5-6, node 12 tied
// only to node 13, and 13 .. 112 a path: the cliques and 12 are a small
// part of the graph, as a community usually is.
constexpr uint32_t kFixtureNodes = 113;
EngineGraph twoCliquesAndAStray(WorkerPool& pool) {
  std::vector<EdgePair> edges = {{5, 6}, {12, 13}};
  for (uint32_t c : {0u, 6u})
    for (uint32_t a = 0; a < 6; ++a)
      for (uint32_t b = a + 1; b < 6; ++b) edges.push_back({c + a, c + b});
  for (uint32_t u = 13; u + 1 < kFixtureNodes; ++u) edges.push_back({u, u + 1});
  return graphFromEdges(kFixtureNodes, edges, pool);
}

// Each clique whole and apart from the other.
void expectCliquesApart(const std::vector<uint32_t>& group, const char* what) {
  for (uint32_t u = 1; u < 6; ++u) EXPECT_EQ(group[u], group[0]) << what << ", node " << u;
  for (uint32_t u = 7; u < 12; ++u) EXPECT_EQ(group[u], group[6]) << what << ", node " << u;
  EXPECT_NE(group[0], group[6]) << what;
}

TEST(EngineCommunities, RefinementNeverMixesTheCliquesOfOneCommunity) {
  WorkerPool pool(3);
  const CommunityGraph graph = communityGraphOf(twoCliquesAndAStray(pool));
  // Both cliques and the stray node in community 0, the path in 1.
  Grouping communities{std::vector<uint32_t>(kFixtureNodes, 1), 2};
  for (uint32_t u = 0; u <= 12; ++u) communities.group[u] = 0;
  const Grouping parts = refineCommunities(graph, communities, 1.0, pool);
  expectCliquesApart(parts.group, "parts");
  // The stray has no edge into its community: a part alone.
  for (uint32_t u = 0; u < kFixtureNodes; ++u) {
    if (u == 12) continue;
    EXPECT_NE(parts.group[u], parts.group[12]) << u;
  }
  // A part never crosses communities.
  for (uint32_t u = 13; u < kFixtureNodes; ++u) EXPECT_NE(parts.group[u], parts.group[0]) << u;
  for (uint32_t u = 13; u < kFixtureNodes; ++u) EXPECT_NE(parts.group[u], parts.group[6]) << u;
}

TEST(EngineCommunities, CoarserNeverIntoOneCommunity) {
  // 30 cliques of eight, every two joined by two edges: at resolution 1
  // each clique is a community and the 20 largest hold two thirds of the
  // nodes; at half the resolution any two gain by joining, so all join
  // into one, which tells nothing apart: the cliques are kept.
  std::vector<EdgePair> edges;
  const uint32_t cliques = 30, size = 8, n = cliques * size;
  for (uint32_t c = 0; c < cliques; ++c) {
    for (uint32_t a = 0; a < size; ++a)
      for (uint32_t b = a + 1; b < size; ++b) edges.push_back({c * size + a, c * size + b});
    for (uint32_t d = c + 1; d < cliques; ++d) {
      edges.push_back({c * size + d % size, d * size + c % size});
      edges.push_back({c * size + (d + 3) % size, d * size + (c + 5) % size});
    }
  }
  WorkerPool pool(2);
  const Communities found = findCommunities(graphFromEdges(n, edges, pool), 1, pool);
  EXPECT_EQ(found.searches, 2u);
  EXPECT_EQ(found.count, cliques);
  for (uint32_t c = 0; c < cliques; ++c)
    for (uint32_t a = 1; a < size; ++a)
      EXPECT_EQ(found.membership[c * size + a], found.membership[c * size]) << "clique " << c;
}

TEST(EngineCommunities, TheLargestTwentyHoldingFourFifths) {
  struct Case {
    std::vector<uint64_t> sizes;
    uint64_t nodes;
    bool held;
  };
  std::vector<uint64_t> many(40, 5);  // 40 of 5: the largest 20 hold half
  const std::vector<Case> cases = {
      {{}, 0, true},
      {{8, 2}, 10, true},
      {{4, 4, 2}, 10, true},
      {many, 200, false},
      {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 5}, 25, true},
      {{3, 7}, 12, true},
      {{9}, 12, false},
  };
  for (const Case& c : cases) EXPECT_EQ(largestHoldMost(c.sizes, c.nodes), c.held) << c.nodes;
}

}  // namespace
