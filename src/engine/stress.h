#pragma once

#include <cstdint>
#include <vector>

#include "engine/engine_graph.h"

class WorkerPool;

// Sparse stress majorisation of a finished layout of one connected graph
// (Ortmann, Klimenta and Brandes' scheme): every node is drawn towards the
// length its graph distance asks for from its neighbours and from a set of
// pivots, each pivot standing for the nodes of its region (the nodes nearer
// to it than to any other pivot) that lie within half that distance of it.
// With as many pivots as nodes this is full stress majorisation.
//
// The force layout keeps neighbourhoods; stress keeps distances, so that what
// is long (a chain, a ring, a sheet) is laid out long instead of crumpled.
//
// Each round moves every node to where its terms balance, computed from the
// previous round's positions only, so the result is the same whatever the
// thread count. xyz stays in the units it came in: the layout is scaled to
// graph distance for the rounds and back afterwards.
struct StressOptions {
  uint32_t pivots = 32;       // pivots drawn by the seed; all nodes below fullBelow
  uint32_t fullBelow = 1000;  // graphs with fewer nodes: every node a pivot (0: never)
  int rounds = 100;           // at most
  double tolerance = 1e-4;    // stop when the mean move falls below this, in edge lengths
  // Majorise when PivotMDS's stress is below this share of the force
  // layout's, and keep the result when its stress is below `keepBelow` of
  // it (measured on the bench's graphs: chains, rings and sheets end at
  // 0.3 of it or less, trees, random graphs and 3D lattices at 0.54 or more).
  double tryBelow = 1.0;
  double keepBelow = 0.4;
  // Per entry of g.targets (null: every edge 1): how strongly the edge holds
  // its two ends at one unit, heavier for a heavier edge. Graph distances
  // count hops whatever the weights.
  const double* edgeWeight = nullptr;
};

// What unfoldByStress measured and did (normalised stress, 0 a perfect fit).
struct StressChoice {
  double forceStress = 0;  // the layout as given
  double startStress = 0;  // PivotMDS's
  double finalStress = 0;  // after the rounds, when there were any
  int rounds = 0;
  bool kept = false;  // xyz replaced
};

StressChoice unfoldByStress(const EngineGraph& g, std::vector<double>& xyz, uint64_t seed,
                            const StressOptions& options, WorkerPool& pool);
