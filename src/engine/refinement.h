#pragma once

#include <cstdint>
#include <vector>

#include "engine/engine_graph.h"
#include "engine/forces.h"
#include "engine/octree.h"

class WorkerPool;
struct Progress;

// How long one level is refined: Hu's adaptive step (each node moves the
// step's length along its force; the step shrinks by `cooling` when the
// energy grew and grows back after five steps that lowered it), until the
// step falls below tolerance * K or the iterations run out.
struct RefineSchedule {
  int maxIterations = 100;
  double initialStep = 1;
  double tolerance = 0.01;
  double cooling = 0.9;
};

// Scratch kept from one refinement to the next.
struct RefineWork {
  Octree tree;
  std::vector<double> forces;
  std::vector<double> blockEnergy;
};

// For tests: told each iteration's total energy, bit for bit the same for
// every thread count and block order (the determinism test compares them,
// so that a sum whose order changes shows even where it moves no node).
// None in a run.
inline void (*gEnergyObserverForTest)(double energy) = nullptr;

// Where a progress line stands: this level of how many.
struct ProgressPlace {
  Progress* progress = nullptr;  // none: no reports
  int level = 0;
  int levels = 1;
};

// Refines xyz (3 per node) in place. Nodes whose `fixed` entry is 1 do not
// move (no fixed nodes when `fixed` is null). Returns the iterations done.
int refineLayout(const EngineGraph& g, std::vector<double>& xyz, const uint8_t* fixed,
                 const ForceModel& model, const RefineSchedule& schedule, RefineWork& work,
                 WorkerPool& pool, ProgressPlace place);
