#pragma once

#include <cstdint>
#include <vector>

#include "engine/engine_graph.h"

class WorkerPool;

// The communities of a graph, for the node table's colours: groups with
// many edges inside and few between, found by modularity (Louvain: local
// moves, community_moves.h, then the graph of the communities,
// community_graph.h, moved again, until no community joins another).
//
// Then coarser, as long as the 20 largest communities hold less than 80 %
// of the nodes: the graph of the communities found is searched again at
// half the resolution (1, 1/2, 1/4, ...; at most 12 searches, fewer when
// one joins nothing), so that the groups a large graph shows at its own
// scale are what the colours tell apart.
//
// A node without edges is a community of its own. The same graph and seed
// give the same communities whatever the number of workers.
struct Communities {
  std::vector<uint32_t> membership;  // per node, 0 .. count - 1 in order of first node
  uint32_t count = 0;
  uint32_t searches = 0;  // the resolutions searched
};

// Takes the graph by value: moved in, its rows become the search's own.
Communities findCommunities(EngineGraph graph, uint64_t seed, WorkerPool& pool);

// Whether the 20 largest of these community sizes hold 80 % of `nodes`.
bool largestHoldMost(std::vector<uint64_t> sizes, uint64_t nodes);
