#pragma once

#include <cstdint>
#include <vector>

#include "engine/engine_graph.h"

class WorkerPool;

// The communities of a graph, for the node table's colours: groups with
// many edges inside and few between, found by modularity in Leiden's
// scheme: local moves (community_moves.h), each community refined into
// well-connected parts (community_refinement.h), the graph of the parts
// (community_graph.h), each part starting in its community, moved again,
// until every node of the coarsest graph is a community alone; then each
// node of the input may move once more between the communities found.
//
// Then coarser, as long as the 20 largest communities hold less than 80 %
// of the nodes: the graph of the communities found is searched again at
// half the resolution (1, 1/2, 1/4, ...; at most 12 searches, fewer when
// one joins nothing), so that the groups a large graph shows at its own
// scale are what the colours tell apart. A coarser search that joins
// everything into one community tells nothing apart and is not kept.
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
