#pragma once

#include <cstdint>
#include <functional>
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
// The stress layout replaces the force layout where its stress is far
// below the force layout's and its neighbourhoods (neighbourhoods.h,
// sampled) are near as good; where they are not, it is polished by a few
// force iterations at a time (`polish`, the caller's), which bring back
// what is near, and measured again, up to 30 iterations.
//
// Graph distances count hops, or with edge weights the shortest paths over
// edge lengths 1 / w scaled to a mean of 1 (a heavier edge is shorter and
// holds its ends closer). A pair with no path has no term.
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
  // layout's, and keep a result whose stress is below `keepBelow` of it
  // (with every node a pivot, any result) and whose sampled neighbourhood
  // preservation (neighbourhoods.h) is at least `keepNeighbours` of the
  // force layout's. Measured on the bench's graphs: chains, rings, sheets
  // and a sparse geometric graph end at 0.36 of the force layout's stress
  // or less, a triangulated sphere at 0.62; a binary tree's stress layout
  // can end at 0.57 too, but with its neighbourhoods lost (0.43 -> 0.003),
  // which the second test refuses.
  // A start a little above the force layout's stress is still tried:
  // majorisation takes a third to two thirds off PivotMDS's stress (a
  // triangulated sphere's start 1.01-1.05 of the force layout's ends at
  // 0.6 of it).
  double tryBelow = 1.06;
  double keepBelow = 0.7;
  double keepNeighbours = 0.95;
  // Per entry of g.targets (null: none): the edge's weight, heavier for a
  // closer pair; graph distances are then weighted path lengths.
  const double* edgeWeight = nullptr;
  // Runs that many force iterations on the stress layout, in the force
  // layout's units (empty: none).
  std::function<void(std::vector<double>&, int iterations)> polish;
};

// What unfoldByStress measured and did (normalised stress, 0 a perfect fit).
struct StressChoice {
  double forceStress = 0;      // the layout as given
  double startStress = 0;      // PivotMDS's
  double finalStress = 0;      // after the rounds, when there were any
  double polishedStress = 0;   // after the polish, when there was one
  double forceNeighbours = 0;  // sampled neighbourhood preservation, when measured
  double stressNeighbours = 0;
  int rounds = 0;
  bool kept = false;  // xyz replaced
  int polish = 0;     // the kept layout's force iterations
};

StressChoice unfoldByStress(const EngineGraph& g, std::vector<double>& xyz, uint64_t seed,
                            const StressOptions& options, WorkerPool& pool);
