#pragma once

#include <cstdint>
#include <vector>

#include "engine/engine_graph.h"
#include "engine/refinement.h"
#include "engine/stress.h"

class WorkerPool;
struct Progress;

// Hu's multilevel spring-electrical layout of one connected graph: coarsen
// (coarsening.h) until few nodes are left or a step no longer shrinks the
// graph, lay the coarsest graph out from seeded random places, then on each
// finer level put every node where its group was (scaled up by the cube root
// of the growth, so the density stays, with a seeded jitter) and refine.
// Last, where a stress layout (stress.h), polished by a few force
// iterations, fits the graph's distances far better than the force layout,
// it takes the force layout's place: always when `stress` asks for full
// stress, and where the force layout crumpled a chain or a sheet. A
// weighted graph's distances are its weighted path lengths.
//
// xyz gets 3 numbers per node. The result depends on the graph and the seed
// only.
struct Hierarchy {
  std::vector<EngineGraph> graphs;             // graphs[0] empty: the given graph stands for it
  std::vector<std::vector<uint32_t>> groupOf;  // groupOf[l]: level l's node -> level l + 1's
};

void buildHierarchy(const EngineGraph& g, uint64_t seed, Hierarchy& hierarchy);
double plannedWork(const EngineGraph& g, const Hierarchy& hierarchy);

void multilevelLayout(const EngineGraph& g, const Hierarchy& hierarchy, uint64_t seed,
                      const StressOptions& stress, std::vector<double>& xyz, RefineWork& work,
                      WorkerPool& pool, Progress* progress);

// Two joined nodes where the model balances (attraction against
// repulsion), along a direction drawn from the seed.
void pairLayout(uint64_t seed, std::vector<double>& xyz);

// Refines a finished layout with some nodes held where they are.
void refineAroundFixed(const EngineGraph& g, const uint8_t* fixed, std::vector<double>& xyz,
                       RefineWork& work, WorkerPool& pool, Progress* progress);
