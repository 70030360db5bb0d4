#pragma once

#include <cstdint>
#include <vector>

#include "engine/engine_graph.h"
#include "engine/octree.h"

class WorkerPool;

// The spring-electrical model as Hu writes it: along each edge an
// attraction w |d|^2 / K (w the edge's weight, 1 in an unweighted graph), between every two nodes a
// repulsion C K^(1+p) / |d|^p (p = 1 is Fruchterman and Reingold's; the engine takes p = 2, see
// multilevel.cpp), the sum of repulsions taken from a Barnes-Hut octree (a cell seen from a point
// at distance r stands for its points when its width is below theta r).
struct ForceModel {
  double K = 1;        // the natural spring length
  double C = 0.2;      // the strength of repulsion against attraction
  double theta = 0.8;  // Barnes-Hut opening ratio
  int power = 1;       // p: 1 or 2
};

// forces[3i .. 3i + 2] = the force on node i. Each node's force is summed in
// an order fixed by the tree and its own row, so it is the same whatever the
// thread that computes it.
void computeForces(const EngineGraph& g, const std::vector<double>& xyz, const Octree& tree,
                   const ForceModel& model, std::vector<double>& forces, WorkerPool& pool);
