#pragma once

#include <cstdint>
#include <vector>

#include "engine/engine_graph.h"

class WorkerPool;

// The graph the community search works on: compressed rows with a whole
// number weight per entry (an edge of the input weighs 1; a node of a
// coarser graph is a community, an edge between two weighs the edges
// between them). Weights are whole numbers so that every total is exact,
// whatever order it is added in.
//
// loop[u] is the weight of u's loop counted from both ends (twice the
// weight of the edges inside the community u stands for), and strength[u]
// is loop[u] plus the weights of u's row: the sum of the strengths is
// twice the weight of all edges, `total`.
struct CommunityGraph {
  uint32_t nodeCount = 0;
  std::vector<uint64_t> offsets;  // nodeCount + 1
  std::vector<uint32_t> targets;  // no loop in a row; each edge in both rows
  std::vector<uint64_t> weights;  // beside targets
  std::vector<uint64_t> loop;
  std::vector<uint64_t> strength;
  uint64_t total = 0;
};

// The input graph with every edge weighing 1 (its rows as they are,
// taken over when it is moved in).
CommunityGraph communityGraphOf(EngineGraph graph);

// The graph of the groups: node g of the result is group g (groups are
// numbered 0 .. groupCount - 1), with its members' loops and the edges
// between its members as its loop, and each row sorted upwards. The same
// whatever the number of workers.
CommunityGraph graphOfGroups(const CommunityGraph& graph, const std::vector<uint32_t>& group,
                             uint32_t groupCount, WorkerPool& pool);

// Renumbers `group` in place to 0 .. count - 1 in the order of each group's
// first node, and returns the count. The numbers may be any below 2^32 - 1.
uint32_t numberGroupsInOrder(std::vector<uint32_t>& group);

// A grouping of a graph's nodes: group[u] in 0 .. count - 1, numbered in
// the order of each group's first node.
struct Grouping {
  std::vector<uint32_t> group;
  uint32_t count = 0;
};

// The members of each group, in node order: group g's are
// members[start[g] .. start[g + 1]).
struct GroupMembers {
  std::vector<uint64_t> start;  // groupCount + 1
  std::vector<uint32_t> members;
};
GroupMembers membersOfGroups(const std::vector<uint32_t>& group, uint32_t groupCount);
