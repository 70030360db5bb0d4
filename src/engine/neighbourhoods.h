#pragma once

#include <cstdint>
#include <vector>

#include "engine/engine_graph.h"

class WorkerPool;

// How well a layout keeps neighbourhoods, from a sample of nodes: for each
// sampled node of degree d, the share of its neighbours that are among its
// d nearest nodes in the layout, averaged over the sample (1: every node's
// neighbours are its nearest nodes).
//
// Every sampled node is compared with every node, so the cost is the
// sample times the nodes: `samples` nodes drawn by the seed (every node
// when there are no more than that). A neighbour counts when fewer than d
// nodes lie strictly nearer than it. The figure depends on the layout, the
// graph and the seed only, not on the thread count.
double sampledNeighbourhoods(const EngineGraph& g, const std::vector<double>& xyz, uint64_t seed,
                             uint32_t samples, WorkerPool& pool);

// The sample that keeps sampledNeighbourhoods near 2^26 distances, at least
// 256 nodes: every node in a small graph, a few hundred in millions.
uint32_t neighbourhoodSample(uint32_t nodes);
