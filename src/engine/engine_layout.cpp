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

// The component's own nodes and what it takes from the input.
struct ComponentNodes {
  const uint32_t* nodes = nullptr;  // its nodes in component order
  uint32_t size = 0;
  uint32_t kept = 0;
};

// Component c as a graph of its own, in `own` unless it is the whole graph.
const EngineGraph& componentOf(const EngineGraph& g, const Components& parts, uint32_t c,
                               EngineGraph& own) {
  if (parts.count() == 1) return g;
  std::vector<uint32_t> localIndex;  // a node's index in its component
  if (parts.size(c) >= kSharedComponent) localIndex.resize(g.nodeCount);
  own = componentGraph(g, parts, c, localIndex.empty() ? nullptr : &localIndex);
  return own;
}

// The force layout (and the stress layout where it is better) of a
// component of three or more nodes.
void multilevelOfComponent(const EngineGraph& g, const EngineGraph& sub, uint64_t ownSeed,
                           std::vector<double>& layout, RefineWork& work, WorkerPool& pool,
                           Progress* progress) {
  Hierarchy hierarchy;
  buildHierarchy(sub, ownSeed, hierarchy);
  if (progress != nullptr) progress->plannedWork += plannedWork(sub, hierarchy);
  // Full stress (every node a pivot) costs the square of the nodes, so
  // only a small graph gets it: a large one's small components have the
  // sparse kind, linear in their nodes.
  StressOptions stress;
  if (g.nodeCount >= kFullStressBelow) stress.fullBelow = 0;
  multilevelLayout(sub, hierarchy, ownSeed, stress, layout, work, pool, progress);
}

// With two or more kept nodes: the layout turned, scaled and moved onto the
// kept positions as well as it goes; the kept nodes put where they belong,
// in the layout's own units, and the others refined around them.
void fitToKept(const EngineGraph& sub, const ComponentNodes& part, const GraphInput& input,
               std::vector<double>& layout, ComponentResult& result, RefineWork& work,
               WorkerPool& pool, Progress* progress) {
  std::vector<double> layoutKept, keptAt;
  for (uint32_t i = 0; i < part.size; ++i) {
    if (input.kept[part.nodes[i]] == 0) continue;
    for (size_t k = 0; k < 3; ++k) {
      layoutKept.push_back(layout[size_t{i} * 3 + k]);
      keptAt.push_back(input.keptXyz[size_t{part.nodes[i]} * 3 + k]);
    }
  }
  result.anchor = Anchor::fitted;
  result.fit = fitSimilarity(layoutKept.data(), keptAt.data(), part.kept);
  std::vector<uint8_t> fixed(part.size);
  for (uint32_t i = 0; i < part.size; ++i) {
    fixed[i] = input.kept[part.nodes[i]];
    if (fixed[i] != 0) {
      result.fit.invert(&input.keptXyz[size_t{part.nodes[i]} * 3], &layout[size_t{i} * 3]);
    }
  }
  refineAroundFixed(sub, fixed.data(), layout, work, pool, progress);
}

// With one kept node: the layout moved so that it lands there.
void anchorAtSingle(const ComponentNodes& part, const GraphInput& input,
                    const std::vector<double>& layout, ComponentResult& result) {
  result.anchor = Anchor::single;
  for (uint32_t i = 0; i < part.size; ++i) {
    if (input.kept[part.nodes[i]] == 0) continue;
    for (size_t k = 0; k < 3; ++k) {
      result.from[k] = layout[size_t{i} * 3 + k];
      result.to[k] = input.keptXyz[size_t{part.nodes[i]} * 3 + k];
    }
  }
}

// Lays out component c into `layout` (3 per node, in the component's node
// order).
void layoutComponent(const EngineGraph& g, const Components& parts, uint32_t c,
                     const GraphInput& input, uint64_t seed, std::vector<double>& layout,
                     ComponentResult& result, RefineWork& work, WorkerPool& pool,
                     Progress* progress) {
  ComponentNodes part{parts.nodes.data() + parts.starts[c], parts.size(c), 0};
  for (uint32_t i = 0; i < part.size; ++i) part.kept += input.kept[part.nodes[i]];
  result.keptCount = part.kept;
  if (part.kept == part.size) {
    result.anchor = Anchor::allKept;
    return;
  }
  // Each component draws from the seed and its lowest node, so its layout
  // does not depend on which others there are.
  const uint64_t ownSeed = seed ^ (uint64_t{part.nodes[0]} * 0x9e3779b97f4a7c15ULL);
  if (part.size == 1) {
    layout.assign(3, 0.0);
  } else if (part.size == 2) {
    pairLayout(ownSeed, layout);
  } else {
    EngineGraph own;
    const EngineGraph& sub = componentOf(g, parts, c, own);
    multilevelOfComponent(g, sub, ownSeed, layout, work, pool, progress);
    if (part.kept >= 2) fitToKept(sub, part, input, layout, result, work, pool, progress);
  }
  if (part.kept == 1) anchorAtSingle(part, input, layout, result);
}

double median(std::vector<double>& values) {
  if (values.empty()) return 0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// Every component's layout into `laid`, in component node order
// (parts.nodes), as the engine's own units: the large components one after
// another on every worker, then the small ones in blocks, each block on one
// worker with a pool of its own (the caller alone), so that each
// component's layout is made on one thread.
void layoutComponents(const EngineGraph& g, const Components& parts, const GraphInput& input,
                      uint64_t seed, std::vector<double>& laid,
                      std::vector<ComponentResult>& results, WorkerPool& pool, Progress& progress) {
  const uint32_t count = parts.count();
  auto store = [&](uint32_t c, const std::vector<double>& own) {
    if (own.empty()) return;
    std::copy(own.begin(), own.end(),
              laid.begin() + static_cast<std::ptrdiff_t>(parts.starts[c] * 3));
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
  if (shared == count) return;
  progress.phase("laying out the small components");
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

// The scale of the free components and the gap of the packing.
struct FreeScale {
  double scale = 1;  // layout units -> output units
  double unit = 1;   // the layout's median edge
};

// The median length of the kept positions' edges (both ends kept).
double keptEdgeLength(const EngineGraph& g, const GraphInput& input) {
  std::vector<double> keptLengths;
  for (uint32_t u = 0; u < g.nodeCount; ++u) {
    for (uint64_t e = g.offsets[u]; e < g.offsets[u + 1]; ++e) {
      const uint32_t v = g.targets[e];
      if (v < u || input.kept[u] == 0 || input.kept[v] == 0) continue;
      // hypot: kept positions may be large enough for a square to overflow.
      const double* a = &input.keptXyz[size_t{u} * 3];
      const double* b = &input.keptXyz[size_t{v} * 3];
      keptLengths.push_back(std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]));
    }
  }
  return median(keptLengths);
}

// The median length of the laid-out edges of the components not all kept.
double layoutEdgeLength(const EngineGraph& g, const Components& parts,
                        const std::vector<double>& laid,
                        const std::vector<ComponentResult>& results) {
  const uint32_t n = g.nodeCount;
  std::vector<double> lengths;
  std::vector<uint32_t> placeOf(n);  // node -> its place in parts.nodes
  for (uint32_t i = 0; i < n; ++i) placeOf[parts.nodes[i]] = i;
  for (uint32_t u = 0; u < n; ++u) {
    if (results[parts.componentOf[u]].anchor == Anchor::allKept) continue;
    for (uint64_t e = g.offsets[u]; e < g.offsets[u + 1]; ++e) {
      const uint32_t v = g.targets[e];
      if (v < u) continue;
      double d2 = 0;
      for (size_t k = 0; k < 3; ++k) {
        const double d = laid[size_t{placeOf[u]} * 3 + k] - laid[size_t{placeOf[v]} * 3 + k];
        d2 += d * d;
      }
      lengths.push_back(std::sqrt(d2));
    }
  }
  return median(lengths);
}

// The scale of the component with the most kept nodes, else the kept
// edges' median over the layout's, else 1.
FreeScale freeScale(const EngineGraph& g, const Components& parts, const GraphInput& input,
                    const std::vector<double>& laid, const std::vector<ComponentResult>& results) {
  const double keptEdge = keptEdgeLength(g, input);
  const double layoutEdge = layoutEdgeLength(g, parts, laid, results);
  FreeScale out;
  uint32_t mostKept = 0;
  for (const ComponentResult& r : results) {
    if (r.anchor == Anchor::fitted && r.keptCount > mostKept) {
      mostKept = r.keptCount;
      out.scale = r.fit.scale;
    }
  }
  if (mostKept == 0 && keptEdge > 0 && layoutEdge > 0) out.scale = keptEdge / layoutEdge;
  if (!(out.scale > 0) || !std::isfinite(out.scale)) out.scale = 1;
  out.unit = layoutEdge > 0 ? layoutEdge : 1;
  return out;
}

// The sphere around component c's nodes at `at` (3 per node, by node).
PackItem sphereOf(const Components& parts, uint32_t c, const std::vector<double>& at) {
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
}

// Component c's nodes where its anchor puts them (free ones only scaled),
// kept nodes exactly as given.
void placeComponent(const Components& parts, uint32_t c, const ComponentResult& r,
                    const GraphInput& input, const std::vector<double>& laid, double scale,
                    std::vector<double>& xyz) {
  for (uint64_t i = parts.starts[c]; i < parts.starts[c + 1]; ++i) {
    const size_t u = parts.nodes[i];
    double* out = &xyz[u * 3];
    const double* at = &laid[i * 3];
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
}

// Final places: anchored components where their kept nodes say, free
// ones scaled and packed around them.
void placeAndPack(const Components& parts, const GraphInput& input, const std::vector<double>& laid,
                  const std::vector<ComponentResult>& results, const FreeScale& free,
                  std::vector<double>& xyz) {
  xyz.assign(size_t{input.nodeCount} * 3, 0.0);
  std::vector<PackItem> freeItems, anchoredItems;
  std::vector<uint32_t> freeComponents;
  for (uint32_t c = 0; c < parts.count(); ++c) {
    placeComponent(parts, c, results[c], input, laid, free.scale, xyz);
    if (results[c].anchor == Anchor::none) {
      freeComponents.push_back(c);
      freeItems.push_back(sphereOf(parts, c, xyz));
    } else {
      anchoredItems.push_back(sphereOf(parts, c, xyz));
    }
  }
  const std::vector<double> offsets =
      packComponents(freeItems, anchoredItems, free.unit * free.scale);
  for (size_t f = 0; f < freeComponents.size(); ++f) {
    const uint32_t c = freeComponents[f];
    for (uint64_t i = parts.starts[c]; i < parts.starts[c + 1]; ++i) {
      const size_t u = parts.nodes[i];
      for (size_t k = 0; k < 3; ++k) xyz[u * 3 + k] += offsets[f * 3 + k];
    }
  }
}

}  // namespace

void layoutInput(const GraphInput& input, uint64_t seed, std::vector<double>& xyz, WorkerPool& pool,
                 Progress& progress) {
  progress.phase("reading the graph");
  const EngineGraph g = graphFromEdges(input.nodeCount, input.edges, pool, input.weights);
  const Components parts = findComponents(g);
  std::vector<double> laid(size_t{input.nodeCount} * 3, 0.0);
  std::vector<ComponentResult> results(parts.count());
  layoutComponents(g, parts, input, seed, laid, results, pool, progress);
  progress.phase("packing the components");
  const FreeScale free = freeScale(g, parts, input, laid, results);
  placeAndPack(parts, input, laid, results, free, xyz);
}
