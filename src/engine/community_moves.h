#pragma once

#include <cstdint>
#include <vector>

#include "engine/community_graph.h"

class WorkerPool;

// The local moves of the community search: every node starts alone (or
// where `start` puts it), then
// nodes move one by one to the neighbouring community that raises the
// modularity at `resolution` the most, or leave their community for one
// of their own where that raises it more, pass after pass, until a pass
// moves almost none (fewer than one node in 500) or 40 passes are done.
//
// On many workers: the nodes are dealt into 16 groups by a hash of (seed,
// stream, node); the nodes of one group choose their moves together, each
// against the communities as the previous group left them; then, in
// order, each moves if the move still gains after the moves before it
// (choosing again where a neighbour has moved meanwhile). Each step is a
// function of the state alone, and the totals are whole numbers, so the
// result is the same for every number of workers.
// A node alone in its community joins another node alone in its community
// only if that one's number is lower, so that two such neighbours never
// swap places.

// How the moves start and where they may go.
struct MoveRules {
  // The nodes start in these communities (numbers below the node count)
  // instead of alone.
  const std::vector<uint32_t>* start = nullptr;
  // After the first pass, a node is asked again only once a neighbour has
  // moved: much less work on a large graph, whose nodes mostly settle in
  // the first passes, but a coarse graph's few nodes are better all asked.
  bool skipSettled = false;
};

// Returns each node's community, numbered in order of first node.
Grouping moveNodes(const CommunityGraph& graph, double resolution, uint64_t seed, uint64_t stream,
                   WorkerPool& pool, const MoveRules& rules = {});
