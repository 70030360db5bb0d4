/*
 * Moves nodes along their forces until the step is small enough or the iterations run out. Each
 * round rebuilds the octree, computes all forces from the same positions, moves the nodes and
 * adapts the step to the change in energy.
 */
#include "engine/refinement.h"

#include <cmath>

#include "engine/parallel_for.h"
#include "engine/progress.h"

int refineLayout(const EngineGraph& g, std::vector<double>& xyz, const uint8_t* fixed,
                 const ForceModel& model, const RefineSchedule& schedule, RefineWork& work,
                 WorkerPool& pool, ProgressPlace place) {
  const uint32_t n = g.nodeCount;
  if (n < 2) return 0;
  constexpr int64_t kBlock = 1024;
  work.blockEnergy.resize(static_cast<size_t>(blockCount(n, kBlock)));
  double step = schedule.initialStep;
  double lastEnergy = HUGE_VAL;
  int progress = 0;
  int iteration = 0;
  while (iteration < schedule.maxIterations) {
    buildOctree(xyz, n, work.tree, pool);
    computeForces(g, xyz, work.tree, model, work.forces, pool);
    forBlocks(pool, n, kBlock, [&](int64_t begin, int64_t end, int64_t block) {
      double energy = 0;
      for (int64_t i = begin; i < end; ++i) {
        const size_t u = static_cast<size_t>(i);
        const double fx = work.forces[u * 3], fy = work.forces[u * 3 + 1],
                     fz = work.forces[u * 3 + 2];
        const double f2 = fx * fx + fy * fy + fz * fz;
        energy += f2;
        // A fixed node still adds to the energy but stays put; the negated test also skips a NaN
        // force, and a zero one that would divide by zero.
        if ((fixed != nullptr && fixed[u] != 0) || !(f2 > 0)) continue;
        // Scales the force to length step, so its strength affects direction only.
        const double s = step / std::sqrt(f2);
        xyz[u * 3] += fx * s;
        xyz[u * 3 + 1] += fy * s;
        xyz[u * 3 + 2] += fz * s;
      }
      work.blockEnergy[static_cast<size_t>(block)] = energy;
    });
    double energy = 0;
    // Summed in block order, so rounding is the same for every thread count.
    for (double e : work.blockEnergy) energy += e;
    if (gEnergyObserverForTest != nullptr) gEnergyObserverForTest(energy);
    ++iteration;
    if (place.progress != nullptr) {
      place.progress->iteration(place.level, place.levels, iteration, schedule.maxIterations, n);
    }
    // With cooling 0.9, five falls in a row turn a step of 1 into 1.11, while one rise or tie
    // makes it 0.9.
    if (energy < lastEnergy) {
      if (++progress >= 5) {
        progress = 0;
        step /= schedule.cooling;
      }
    } else {
      progress = 0;
      step *= schedule.cooling;
    }
    lastEnergy = energy;
    if (step < schedule.tolerance * model.K) break;
  }
  if (place.progress != nullptr && iteration < schedule.maxIterations) {
    // Credits skipped iterations as done, keeping the remaining time in line with the plan.
    place.progress->doneWork += double(n) * (schedule.maxIterations - iteration);
  }
  return iteration;
}
