#pragma once

#include <cstdint>
#include <vector>

#include "engine/engine_graph.h"
#include "engine/octree.h"

class WorkerPool;

// The spring-electrical model as Hu writes it: along each edge an
// attraction w |d|^2 / K (w the edge's weight, 1 in an unweighted graph),
// between every two nodes a repulsion C K^(1+p) / |d|^p (p = 1 is
// Fruchterman and Reingold's), the sum of repulsions taken from a
// Barnes-Hut octree (a cell seen from a point at distance r stands for its
// points when its width is below theta r).
//
// The defaults are the engine's model, the one place it is set. Measured on
// the bench's graphs (bench/layout_quality.py): repulsion as 1/d^2 (p = 2)
// rather than Fruchterman and Reingold's 1/d keeps neighbourhoods much
// better (a random tree's neighbourhood preservation 0.33 -> 0.73, a
// lattice's 0.77 -> 0.92) at no cost in stress; theta 0.9 costs nothing
// measurable against 0.5 and is twice as fast. Two nodes of an edge then
// rest K C^(1/4) apart, the three of a path K (1.25 C)^(1/4) apart
// (tests/engine_forces_test.cpp holds the law to these).
struct ForceModel {
  double K = 1;        // the natural spring length
  double C = 0.2;      // the strength of repulsion against attraction
  double theta = 0.9;  // Barnes-Hut opening ratio
  int power = 2;       // p: 1 or 2
};

// forces[3i .. 3i + 2] = the force on node i. Each node's force is summed in
// an order fixed by the tree and its own row, so it is the same whatever the
// thread that computes it.
void computeForces(const EngineGraph& g, const std::vector<double>& xyz, const Octree& tree,
                   const ForceModel& model, std::vector<double>& forces, WorkerPool& pool);
