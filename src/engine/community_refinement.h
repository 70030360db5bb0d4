#pragma once

#include <cstdint>

#include "engine/community_graph.h"

class WorkerPool;

// The refinement of communities, so that no community of the next coarser
// graph is badly connected: within each community of `communities`, its
// nodes start alone and, one by one in node order, a node still alone
// joins the part of its community it gains the most modularity at
// `resolution` with (nothing, if none gains), but only a node, and into a
// part, that is well connected to the rest of the community: whose
// weight to the rest is at least `resolution` times the product of the
// two strengths over the graph's total weight, which is what modularity
// expects between them.
//
// The parts are what the next coarser graph is made of, each starting in
// its community: a part of one planted group that the local moves joined
// to another can then leave it whole, where a single node could not.
//
// The communities are refined each on one worker, side by side, so the
// parts are the same whatever the number of workers.
Grouping refineCommunities(const CommunityGraph& graph, const Grouping& communities,
                           double resolution, WorkerPool& pool);
