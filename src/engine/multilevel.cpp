#include "engine/multilevel.h"

#include <algorithm>
#include <cmath>

#include "engine/coarsening.h"
#include "engine/seeded_random.h"

namespace {

constexpr uint32_t kCoarsestSize = 50;
// A coarsening step must leave at most this share of the nodes, else the
// hierarchy stops there (the step is still taken when it shrinks at all).
constexpr double kShrinkEnough = 0.8;
constexpr int kMostLevels = 60;

constexpr ForceModel kModel{};  // the engine's model: its defaults (forces.h)

RefineSchedule coarsestSchedule(uint32_t n) {
  RefineSchedule s;
  s.maxIterations = 300;
  s.initialStep = std::cbrt(static_cast<double>(n)) * 0.2 * kModel.K + kModel.K;
  return s;
}

RefineSchedule finerSchedule(uint32_t) {
  RefineSchedule s;
  s.maxIterations = 40;
  s.initialStep = 0.5 * kModel.K;
  return s;
}

// The stress layout's last steps: scaled so that its mean edge is the
// model's rest length (the pivots' fit to a crumpled force layout's far
// distances would leave its edges short, and the repulsion would blow it
// up), then a few force iterations with short steps. They bring back what
// is near, a chain's local contacts and a sparse graph's pieces (contact
// chain np 0.46 -> 0.98), and keep what is far: most of what the stress
// gained stays.
void polishStress(const EngineGraph& g, int iterations, std::vector<double>& xyz, RefineWork& work,
                  WorkerPool& pool) {
  double sum = 0;
  for (uint32_t u = 0; u < g.nodeCount; ++u) {
    for (uint64_t e = g.offsets[u]; e < g.offsets[u + 1]; ++e) {
      const double* a = &xyz[size_t{u} * 3];
      const double* b = &xyz[size_t{g.targets[e]} * 3];
      sum += std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                       (a[2] - b[2]) * (a[2] - b[2]));
    }
  }
  const double mean = sum / static_cast<double>(std::max<size_t>(g.targets.size(), 1));
  const double rest = kModel.K * std::sqrt(std::sqrt(kModel.C));
  if (mean > 0)
    for (double& v : xyz) v *= rest / mean;
  RefineSchedule s;
  s.maxIterations = iterations;
  s.initialStep = 0.1 * kModel.K;
  refineLayout(g, xyz, nullptr, kModel, s, work, pool, {nullptr, 0, 1});
  work = RefineWork{};
}

}  // namespace

void buildHierarchy(const EngineGraph& g, uint64_t seed, Hierarchy& hierarchy) {
  hierarchy.graphs.clear();
  hierarchy.groupOf.clear();
  hierarchy.graphs.emplace_back();
  std::vector<uint32_t> weight(g.nodeCount, 1);
  const EngineGraph* current = &g;
  while (current->nodeCount > kCoarsestSize &&
         static_cast<int>(hierarchy.graphs.size()) < kMostLevels) {
    Coarsening step;
    coarsen(*current, weight, seed, static_cast<uint32_t>(hierarchy.graphs.size()), step);
    if (step.coarse.nodeCount >= current->nodeCount) break;
    const bool enough = step.coarse.nodeCount <= kShrinkEnough * current->nodeCount;
    hierarchy.groupOf.push_back(std::move(step.groupOf));
    weight = std::move(step.coarseWeight);
    hierarchy.graphs.push_back(std::move(step.coarse));
    current = &hierarchy.graphs.back();
    if (!enough) break;
  }
}

double plannedWork(const EngineGraph& g, const Hierarchy& hierarchy) {
  const size_t levels = hierarchy.graphs.size();
  double work = 0;
  for (size_t l = 0; l < levels; ++l) {
    const uint32_t n = l == 0 ? g.nodeCount : hierarchy.graphs[l].nodeCount;
    const RefineSchedule s = l + 1 == levels ? coarsestSchedule(n) : finerSchedule(n);
    work += static_cast<double>(n) * s.maxIterations;
  }
  return work;
}

void multilevelLayout(const EngineGraph& g, const Hierarchy& hierarchy, uint64_t seed,
                      const StressOptions& stress, std::vector<double>& xyz, RefineWork& work,
                      WorkerPool& pool, Progress* progress) {
  const int levels = static_cast<int>(hierarchy.graphs.size());
  auto graphAt = [&](int l) -> const EngineGraph& {
    return l == 0 ? g : hierarchy.graphs[static_cast<size_t>(l)];
  };
  const EngineGraph& coarsest = graphAt(levels - 1);
  std::vector<double> coarse(size_t{coarsest.nodeCount} * 3);
  const double side = std::cbrt(static_cast<double>(coarsest.nodeCount)) * kModel.K;
  for (size_t i = 0; i < coarse.size(); ++i) {
    coarse[i] = side * randomCentred(randomBits(seed, 0x7374617274ULL, i));
  }
  refineLayout(coarsest, coarse, nullptr, kModel, coarsestSchedule(coarsest.nodeCount), work, pool,
               {progress, levels - 1, levels});
  for (int l = levels - 2; l >= 0; --l) {
    const EngineGraph& fine = graphAt(l);
    const std::vector<uint32_t>& group = hierarchy.groupOf[static_cast<size_t>(l)];
    const double scale = std::cbrt(static_cast<double>(fine.nodeCount) /
                                   static_cast<double>(graphAt(l + 1).nodeCount));
    std::vector<double> next(size_t{fine.nodeCount} * 3);
    const double jitter = 0.1 * kModel.K;
    for (uint32_t u = 0; u < fine.nodeCount; ++u) {
      const size_t c = group[u];
      for (size_t k = 0; k < 3; ++k) {
        next[size_t{u} * 3 + k] =
            coarse[c * 3 + k] * scale +
            jitter *
                randomCentred(randomBits(seed, 0x6a69747465720000ULL + static_cast<uint64_t>(l),
                                         size_t{u} * 3 + k));
      }
    }
    coarse.swap(next);
    refineLayout(fine, coarse, nullptr, kModel, finerSchedule(fine.nodeCount), work, pool,
                 {progress, l, levels});
  }
  // The force layout keeps neighbourhoods but crumples what is long; where a
  // stress layout fits the graph's distances far better, it replaces it.
  // The octree and the forces are let go first, so that the pivots'
  // distances take their room rather than adding to the peak. A weighted
  // graph's distances are its weighted path lengths.
  work = RefineWork{};
  StressOptions options = stress;
  if (g.weighted()) options.edgeWeight = g.weights.data();
  options.polish = [&](std::vector<double>& layout, int iterations) {
    polishStress(g, iterations, layout, work, pool);
  };
  unfoldByStress(g, coarse, seed, options, pool);
  xyz.swap(coarse);
}

void pairLayout(uint64_t seed, std::vector<double>& xyz) {
  // |d|^2 / K = C K^3 / |d|^2 at |d| = C^(1/4) K.
  const double half = std::sqrt(std::sqrt(kModel.C)) * kModel.K / 2;
  double d[3], length = 0;
  for (uint64_t k = 0; length < 1e-3; ++k) {
    for (int i = 0; i < 3; ++i)
      d[i] = randomCentred(randomBits(seed, 0x70616972ULL, k * 3 + static_cast<uint64_t>(i)));
    length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  }
  xyz.resize(6);
  for (int i = 0; i < 3; ++i) {
    xyz[static_cast<size_t>(i)] = -half * d[i] / length;
    xyz[3 + static_cast<size_t>(i)] = half * d[i] / length;
  }
}

void refineAroundFixed(const EngineGraph& g, const uint8_t* fixed, std::vector<double>& xyz,
                       RefineWork& work, WorkerPool& pool, Progress* progress) {
  RefineSchedule s = finerSchedule(g.nodeCount);
  refineLayout(g, xyz, fixed, kModel, s, work, pool, {progress, 0, 1});
}
