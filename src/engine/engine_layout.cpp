#include "engine/engine_layout.h"

#include <algorithm>
#include <cmath>

#include "engine/components.h"
#include "engine/kept_fit.h"
#include "engine/multilevel.h"
#include "engine/packing.h"
#include "engine/parallel_for.h"
#include "engine/progress.h"

namespace {

// Components from this size are laid out on all workers, one at a time.
constexpr uint32_t kSharedComponent = 4096;
// Graphs of fewer nodes are laid out by full stress majorisation.
constexpr uint32_t kFullStressBelow = 1000;

enum class Anchor { none, fitted, single, allKept };

struct ComponentResult {
  Anchor anchor = Anchor::none;
  uint32_t keptCount = 0;
  SimilarityFit fit;           // fitted: the layout onto the kept positions
  double from[3] = {0, 0, 0};  // single: the layout point that goes to `to`
  double to[3] = {0, 0, 0};
};

// Lays out component c into local (3 per node, in the component's node order).
void layoutComponent(const EngineGraph& g, const Components& parts, uint32_t c,
                     const GraphInput& input, uint64_t seed, std::vector<double>& local,
                     ComponentResult& result, RefineWork& work, WorkerPool& pool,
                     Progress* progress) {
  const uint32_t size = parts.size(c);
  const uint32_t* nodes = parts.nodes.data() + parts.starts[c];
  uint32_t kept = 0;
  for (uint32_t i = 0; i < size; ++i) kept += input.kept[nodes[i]];
  result.keptCount = kept;
  if (kept == size) {
    result.anchor = Anchor::allKept;
    return;
  }
  // Each component draws from the seed and its lowest node, so its layout
  // does not depend on which others there are.
  const uint64_t ownSeed = seed ^ (uint64_t{nodes[0]} * 0x9e3779b97f4a7c15ULL);
  if (size == 1) {
    local.assign(3, 0.0);
  } else if (size == 2) {
    pairLayout(ownSeed, local);
  } else {
    EngineGraph own;
    const bool whole = parts.count() == 1;
    if (!whole) {
      std::vector<uint32_t> localIndex;  // a node's index in its component
      if (size >= kSharedComponent) localIndex.resize(g.nodeCount);
      own = componentGraph(g, parts, c, localIndex.empty() ? nullptr : &localIndex);
    }
    const EngineGraph& sub = whole ? g : own;
    Hierarchy hierarchy;
    buildHierarchy(sub, ownSeed, hierarchy);
    if (progress != nullptr) progress->plannedWork += plannedWork(sub, hierarchy);
    // Full stress (every node a pivot) costs the square of the nodes, so
    // only a small graph gets it: a large one's small components have the
    // sparse kind, linear in their nodes.
    StressOptions stress;
    if (g.nodeCount >= kFullStressBelow) stress.fullBelow = 0;
    multilevelLayout(sub, hierarchy, ownSeed, stress, local, work, pool, progress);
    if (kept >= 2) {
      // The layout turned, scaled and moved onto the kept positions as
      // well as it goes; the kept nodes put where they belong, in the
      // layout's own units, and the others refined around them.
      std::vector<double> layoutKept, keptAt;
      for (uint32_t i = 0; i < size; ++i) {
        if (input.kept[nodes[i]] == 0) continue;
        for (size_t k = 0; k < 3; ++k) {
          layoutKept.push_back(local[size_t{i} * 3 + k]);
          keptAt.push_back(input.keptXyz[size_t{nodes[i]} * 3 + k]);
        }
      }
      result.anchor = Anchor::fitted;
      result.fit = fitSimilarity(layoutKept.data(), keptAt.data(), kept);
      std::vector<uint8_t> fixed(size);
      for (uint32_t i = 0; i < size; ++i) {
        fixed[i] = input.kept[nodes[i]];
        if (fixed[i] != 0) {
          result.fit.invert(&input.keptXyz[size_t{nodes[i]} * 3], &local[size_t{i} * 3]);
        }
      }
      refineAroundFixed(sub, fixed.data(), local, work, pool, progress);
    }
  }
  if (kept == 1) {
    result.anchor = Anchor::single;
    for (uint32_t i = 0; i < size; ++i) {
      if (input.kept[nodes[i]] == 0) continue;
      for (size_t k = 0; k < 3; ++k) {
        result.from[k] = local[size_t{i} * 3 + k];
        result.to[k] = input.keptXyz[size_t{nodes[i]} * 3 + k];
      }
    }
  }
}

double median(std::vector<double>& values) {
  if (values.empty()) return 0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

}  // namespace

void layoutInput(const GraphInput& input, uint64_t seed, std::vector<double>& xyz, WorkerPool& pool,
                 Progress& progress) {
  const uint32_t n = input.nodeCount;
  progress.phase("reading the graph");
  const EngineGraph g = graphFromEdges(n, input.edges, pool, input.weights);
  const Components parts = findComponents(g);
  const uint32_t count = parts.count();

  // Every component's layout, in component node order (parts.nodes), as
  // the engine's own units.
  std::vector<double> local(size_t{n} * 3, 0.0);
  std::vector<ComponentResult> results(count);
  auto store = [&](uint32_t c, const std::vector<double>& own) {
    if (own.empty()) return;
    std::copy(own.begin(), own.end(),
              local.begin() + static_cast<std::ptrdiff_t>(parts.starts[c] * 3));
  };
  uint32_t shared = 0;
  while (shared < count && parts.size(shared) >= kSharedComponent) ++shared;
  {
    RefineWork work;
    std::vector<double> own;
    for (uint32_t c = 0; c < shared; ++c) {
      own.clear();
      layoutComponent(g, parts, c, input, seed, own, results[c], work, pool, &progress);
      store(c, own);
    }
  }
  if (shared < count) {
    progress.phase("laying out the small components");
    // Blocks of components, each on one worker with a pool of its own (the
    // caller alone), so each component's layout is made on one thread.
    forBlocks(pool, count - shared, 64, [&](int64_t begin, int64_t end, int64_t) {
      WorkerPool alone(1);
      RefineWork work;
      std::vector<double> own;
      for (int64_t i = begin; i < end; ++i) {
        const uint32_t c = shared + static_cast<uint32_t>(i);
        own.clear();
        layoutComponent(g, parts, c, input, seed, own, results[c], work, alone, nullptr);
        store(c, own);
      }
    });
  }
  progress.phase("packing the components");

  // The layout's own edge length, and the kept edges'.
  std::vector<double> lengths, keptLengths;
  for (uint32_t u = 0; u < n; ++u) {
    for (uint64_t e = g.offsets[u]; e < g.offsets[u + 1]; ++e) {
      const uint32_t v = g.targets[e];
      if (v < u) continue;
      if (input.kept[u] != 0 && input.kept[v] != 0) {
        // hypot: kept positions may be large enough for a square to overflow.
        const double* a = &input.keptXyz[size_t{u} * 3];
        const double* b = &input.keptXyz[size_t{v} * 3];
        keptLengths.push_back(std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]));
      }
    }
  }
  std::vector<uint32_t> placeOf(n);  // node -> its place in parts.nodes
  for (uint32_t i = 0; i < n; ++i) placeOf[parts.nodes[i]] = i;
  for (uint32_t u = 0; u < n; ++u) {
    if (results[parts.componentOf[u]].anchor == Anchor::allKept) continue;
    for (uint64_t e = g.offsets[u]; e < g.offsets[u + 1]; ++e) {
      const uint32_t v = g.targets[e];
      if (v < u) continue;
      double d2 = 0;
      for (size_t k = 0; k < 3; ++k) {
        const double d = local[size_t{placeOf[u]} * 3 + k] - local[size_t{placeOf[v]} * 3 + k];
        d2 += d * d;
      }
      lengths.push_back(std::sqrt(d2));
    }
  }
  const double layoutEdge = median(lengths);
  const double keptEdge = median(keptLengths);
  double scale = 1;
  uint32_t mostKept = 0;
  for (const ComponentResult& r : results) {
    if (r.anchor == Anchor::fitted && r.keptCount > mostKept) {
      mostKept = r.keptCount;
      scale = r.fit.scale;
    }
  }
  if (mostKept == 0 && keptEdge > 0 && layoutEdge > 0) scale = keptEdge / layoutEdge;
  if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
  const double unit = layoutEdge > 0 ? layoutEdge : 1;

  // Final places: anchored components where their kept nodes say, free
  // ones scaled and packed.
  xyz.assign(size_t{n} * 3, 0.0);
  std::vector<PackItem> freeItems, anchoredItems;
  std::vector<uint32_t> freeComponents;
  auto sphereOf = [&](uint32_t c, const std::vector<double>& at) {
    PackItem item{};
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    for (uint64_t i = parts.starts[c]; i < parts.starts[c + 1]; ++i) {
      const size_t place = parts.nodes[i];
      for (size_t k = 0; k < 3; ++k) {
        const double v = at[place * 3 + k];
        if (i == parts.starts[c] || v < lo[k]) lo[k] = v;
        if (i == parts.starts[c] || v > hi[k]) hi[k] = v;
      }
    }
    for (int k = 0; k < 3; ++k) item.centre[k] = lo[k] + (hi[k] - lo[k]) / 2;
    item.radius = 0;
    for (uint64_t i = parts.starts[c]; i < parts.starts[c + 1]; ++i) {
      const double* p = &at[size_t{parts.nodes[i]} * 3];
      item.radius = std::max(item.radius, std::hypot(p[0] - item.centre[0], p[1] - item.centre[1],
                                                     p[2] - item.centre[2]));
    }
    return item;
  };
  for (uint32_t c = 0; c < count; ++c) {
    const ComponentResult& r = results[c];
    for (uint64_t i = parts.starts[c]; i < parts.starts[c + 1]; ++i) {
      const size_t u = parts.nodes[i];
      double* out = &xyz[u * 3];
      const double* at = &local[i * 3];
      switch (r.anchor) {
        case Anchor::none:
          for (size_t k = 0; k < 3; ++k) out[k] = at[k] * scale;
          break;
        case Anchor::fitted: r.fit.apply(at, out); break;
        case Anchor::single:
          for (size_t k = 0; k < 3; ++k) out[k] = (at[k] - r.from[k]) * scale + r.to[k];
          break;
        case Anchor::allKept: break;
      }
      if (input.kept[u] != 0) {
        for (size_t k = 0; k < 3; ++k) out[k] = input.keptXyz[u * 3 + k];
      }
    }
    if (r.anchor == Anchor::none) {
      freeComponents.push_back(c);
      freeItems.push_back(sphereOf(c, xyz));
    } else {
      anchoredItems.push_back(sphereOf(c, xyz));
    }
  }
  const std::vector<double> offsets = packComponents(freeItems, anchoredItems, unit * scale);
  for (size_t f = 0; f < freeComponents.size(); ++f) {
    const uint32_t c = freeComponents[f];
    for (uint64_t i = parts.starts[c]; i < parts.starts[c + 1]; ++i) {
      const size_t u = parts.nodes[i];
      for (size_t k = 0; k < 3; ++k) xyz[u * 3 + k] += offsets[f * 3 + k];
    }
  }
}
