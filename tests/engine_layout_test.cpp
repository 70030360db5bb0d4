// The engine's layout as a function: the same positions whatever the
// number of workers, kept positions kept bit for bit, every component's
// bounding sphere apart from every other's, and the simple graph it makes
// of the file's edges.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "base/parallel.h"
#include "engine/coarsening.h"
#include "engine/components.h"
#include "engine/engine_graph.h"
#include "engine/engine_layout.h"
#include "engine/graph_input.h"
#include "engine/kept_fit.h"
#include "engine/parallel_for.h"
#include "engine/progress.h"
#include "engine/refinement.h"

namespace {

// A graph of many kinds of components: a 12 x 12 x 12 lattice, a star, a
// path, triangles, pairs and isolated nodes, then, optionally, a random
// graph large enough to be laid out on all workers.
GraphInput mixedGraph(bool large) {
  GraphInput in;
  uint32_t next = 0;
  auto add = [&](uint32_t u, uint32_t v) { in.edges.push_back({u, v}); };
  const uint32_t side = 12, base = next;
  for (uint32_t x = 0; x < side; ++x) {
    for (uint32_t y = 0; y < side; ++y) {
      for (uint32_t z = 0; z < side; ++z) {
        const uint32_t i = base + (x * side + y) * side + z;
        if (x + 1 < side) add(i, i + side * side);
        if (y + 1 < side) add(i, i + side);
        if (z + 1 < side) add(i, i + 1);
      }
    }
  }
  next += side * side * side;
  const uint32_t hub = next++;
  for (int i = 0; i < 40; ++i) add(hub, next++);
  for (int i = 0; i < 30; ++i, ++next) add(next, next + 1);
  ++next;
  for (int t = 0; t < 20; ++t, next += 3) {
    add(next, next + 1);
    add(next + 1, next + 2);
    add(next + 2, next);
  }
  for (int p = 0; p < 25; ++p, next += 2) add(next, next + 1);
  next += 30;  // isolated
  if (large) {
    const uint32_t first = next;
    const uint32_t count = 6000;
    uint64_t state = 12345;
    for (uint32_t i = 1; i < count; ++i) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      add(first + i, first + static_cast<uint32_t>((state >> 33) % i));  // a random tree
    }
    for (uint32_t i = 0; i < count; ++i) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      add(first + i, first + static_cast<uint32_t>((state >> 33) % count));
    }
    next += count;
  }
  in.nodeCount = next;
  in.kept.assign(next, 0);
  in.keptXyz.assign(size_t{next} * 3, 0.0);
  return in;
}

std::vector<double> gEnergies;  // each refinement iteration's total energy, in turn

std::vector<double> layout(const GraphInput& in, int workers, uint64_t seed = 7) {
  gEnergies.clear();
  WorkerPool pool(workers);
  Progress progress;
  std::vector<double> xyz;
  layoutInput(in, seed, xyz, pool, progress);
  return xyz;
}

struct Sphere {
  double c[3];
  double r;
  bool anchored;  // a node of it is kept
};

// Each component's bounding sphere: centred on its bounding box's middle,
// out to its farthest node.
std::vector<Sphere> componentSpheres(const GraphInput& in, const std::vector<double>& xyz) {
  WorkerPool pool(1);
  const EngineGraph g = graphFromEdges(in.nodeCount, in.edges, pool);
  const Components parts = findComponents(g);
  std::vector<Sphere> spheres;
  for (uint32_t c = 0; c < parts.count(); ++c) {
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (uint64_t i = parts.starts[c]; i < parts.starts[c + 1]; ++i) {
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], xyz[parts.nodes[i] * size_t{3} + static_cast<size_t>(k)]);
        hi[k] = std::max(hi[k], xyz[parts.nodes[i] * size_t{3} + static_cast<size_t>(k)]);
      }
    }
    Sphere s{{(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2}, 0, false};
    for (uint64_t i = parts.starts[c]; i < parts.starts[c + 1]; ++i) {
      double d2 = 0;
      for (int k = 0; k < 3; ++k) {
        const double d = xyz[parts.nodes[i] * size_t{3} + static_cast<size_t>(k)] - s.c[k];
        d2 += d * d;
      }
      s.r = std::max(s.r, std::sqrt(d2));
      s.anchored = s.anchored || in.kept[parts.nodes[i]] != 0;
    }
    spheres.push_back(s);
  }
  return spheres;
}

// Two anchored components lie where their kept nodes put them, which may
// overlap; any other two must be apart.
void expectSpheresApart(const std::vector<Sphere>& spheres) {
  for (size_t a = 0; a < spheres.size(); ++a) {
    for (size_t b = a + 1; b < spheres.size(); ++b) {
      if (spheres[a].anchored && spheres[b].anchored) continue;
      const double dx = spheres[a].c[0] - spheres[b].c[0], dy = spheres[a].c[1] - spheres[b].c[1],
                   dz = spheres[a].c[2] - spheres[b].c[2];
      ASSERT_GT(std::sqrt(dx * dx + dy * dy + dz * dz), spheres[a].r + spheres[b].r)
          << "components " << a << " and " << b << " overlap";
    }
  }
}

// The same bytes for every thread count and whatever the order in which the
// blocks are handed out: on one worker in the other orders too, where a sum
// added as the blocks arrive would come out otherwise.
TEST(EngineLayout, SameBytesForEveryThreadCountAndBlockOrder) {
  struct Reset {
    ~Reset() {
      gBlockOrderForTest = BlockOrder::ascending;
      gEnergyObserverForTest = nullptr;
    }
  } reset;
  gEnergyObserverForTest = [](double energy) { gEnergies.push_back(energy); };
  for (bool large : {false, true}) {
    const GraphInput in = mixedGraph(large);
    const std::vector<double> one = layout(in, 1);
    const std::vector<double> energies = gEnergies;
    ASSERT_EQ(one.size(), size_t{in.nodeCount} * 3);
    for (BlockOrder order : {BlockOrder::ascending, BlockOrder::descending, BlockOrder::interleaved}) {
      gBlockOrderForTest = order;
      for (int workers : {1, 2, 3, 8}) {
        if (order == BlockOrder::ascending && workers == 1) continue;
        const std::vector<double> other = layout(in, workers);
        ASSERT_EQ(other.size(), one.size());
        EXPECT_EQ(std::memcmp(one.data(), other.data(), one.size() * sizeof(double)), 0)
            << workers << " workers, order " << static_cast<int>(order) << ", large " << large;
        ASSERT_EQ(gEnergies.size(), energies.size());
        EXPECT_EQ(std::memcmp(gEnergies.data(), energies.data(), energies.size() * sizeof(double)), 0)
            << "energies: " << workers << " workers, order " << static_cast<int>(order) << ", large " << large;
      }
    }
  }
}

TEST(EngineLayout, SeedChangesTheLayout) {
  const GraphInput in = mixedGraph(false);
  const std::vector<double> a = layout(in, 2, 1), b = layout(in, 2, 2);
  EXPECT_NE(std::memcmp(a.data(), b.data(), a.size() * sizeof(double)), 0);
}

TEST(EngineLayout, EveryPositionFiniteAndEveryComponentApart) {
  const GraphInput in = mixedGraph(true);
  const std::vector<double> xyz = layout(in, 3);
  for (double v : xyz) ASSERT_TRUE(std::isfinite(v));
  expectSpheresApart(componentSpheres(in, xyz));
}

TEST(EngineLayout, LayoutSpreadsAComponent) {
  // No two nodes of the lattice share a place, and edges come out shorter
  // than the lattice's span.
  const GraphInput in = mixedGraph(false);
  const std::vector<double> xyz = layout(in, 2);
  const std::vector<Sphere> spheres = componentSpheres(in, xyz);
  double longest = 0;
  for (const EdgePair& e : in.edges) {
    if (e.u >= 12 * 12 * 12) break;
    double d2 = 0;
    for (size_t k = 0; k < 3; ++k) {
      const double d = xyz[e.u * size_t{3} + k] - xyz[e.v * size_t{3} + k];
      d2 += d * d;
    }
    EXPECT_GT(d2, 0);
    longest = std::max(longest, std::sqrt(d2));
  }
  EXPECT_LT(longest, spheres[0].r / 2);
}

TEST(EngineLayout, KeptPositionsStayExactly) {
  GraphInput in = mixedGraph(true);
  // In the lattice (component 0) every 97th node kept; the star (its hub's
  // component) all kept; one node of the path kept; one isolated node kept.
  const uint32_t lattice = 12 * 12 * 12;
  const uint32_t hub = lattice, pathStart = hub + 41, isolated = pathStart + 31 + 60 + 50;
  std::vector<uint32_t> keptNodes;
  for (uint32_t i = 0; i < lattice; i += 97) keptNodes.push_back(i);
  for (uint32_t i = hub; i <= hub + 40; ++i) keptNodes.push_back(i);
  keptNodes.push_back(pathStart + 10);
  keptNodes.push_back(isolated + 3);
  for (uint32_t u : keptNodes) {
    in.kept[u] = 1;
    for (size_t k = 0; k < 3; ++k) {
      // Values with all their bits in use, spread over a scale of 100.
      in.keptXyz[u * size_t{3} + k] = 100.0 * std::sin(0.37 * u + 1.3 * static_cast<double>(k)) + 1e-9 * u;
    }
  }
  for (int workers : {1, 3}) {
    const std::vector<double> xyz = layout(in, workers);
    for (uint32_t u : keptNodes) {
      for (size_t k = 0; k < 3; ++k) {
        const double want = in.keptXyz[u * size_t{3} + k], got = xyz[u * size_t{3} + k];
        ASSERT_EQ(std::memcmp(&want, &got, sizeof want), 0) << "node " << u << " axis " << k;
      }
    }
    for (double v : xyz) ASSERT_TRUE(std::isfinite(v));
    // Free components stay clear of the anchored ones and of each other.
    expectSpheresApart(componentSpheres(in, xyz));
  }
}

TEST(EngineLayout, AllKeptIsTheInputItself) {
  GraphInput in = mixedGraph(false);
  for (uint32_t u = 0; u < in.nodeCount; ++u) {
    in.kept[u] = 1;
    for (size_t k = 0; k < 3; ++k) in.keptXyz[u * size_t{3} + k] = u * 0.5 + static_cast<double>(k);
  }
  const std::vector<double> xyz = layout(in, 2);
  EXPECT_EQ(std::memcmp(xyz.data(), in.keptXyz.data(), xyz.size() * sizeof(double)), 0);
}

// A turn of `degrees` about the axis (1, 2, 2) / 3, row-major.
std::vector<double> turn(double degrees) {
  const double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
  const double x = 1.0 / 3, y = 2.0 / 3, z = 2.0 / 3;
  return {c + x * x * (1 - c),     x * y * (1 - c) - z * s, x * z * (1 - c) + y * s,
          y * x * (1 - c) + z * s, c + y * y * (1 - c),     y * z * (1 - c) - x * s,
          z * x * (1 - c) - y * s, z * y * (1 - c) + x * s, c + z * z * (1 - c)};
}

void similarity(const std::vector<double>& r, double scale, const double* shift, const double* p, double* out) {
  for (size_t i = 0; i < 3; ++i) {
    out[i] = scale * (r[i * 3] * p[0] + r[i * 3 + 1] * p[1] + r[i * 3 + 2] * p[2]) + shift[i];
  }
}

TEST(KeptFit, FindsTheTurnScaleAndShift) {
  const std::vector<double> r = turn(130);
  const double shift[3] = {5, -7, 100};
  std::vector<double> from, to(30);
  for (size_t i = 0; i < 10; ++i) {
    for (size_t k = 0; k < 3; ++k) {
      from.push_back(std::sin(1.7 * static_cast<double>(i) + 2.1 * static_cast<double>(k)) *
                     static_cast<double>(k + 1));
    }
  }
  for (size_t i = 0; i < 10; ++i) similarity(r, 2.5, shift, &from[i * 3], &to[i * 3]);
  const SimilarityFit fit = fitSimilarity(from.data(), to.data(), 10);
  EXPECT_NEAR(fit.scale, 2.5, 1e-9);
  for (size_t i = 0; i < 10; ++i) {
    double out[3], back[3];
    fit.apply(&from[i * 3], out);
    fit.invert(&to[i * 3], back);
    for (size_t k = 0; k < 3; ++k) {
      EXPECT_NEAR(out[k], to[i * 3 + k], 1e-9);
      EXPECT_NEAR(back[k], from[i * 3 + k], 1e-9);
    }
  }
  // Points all at one place: no turn, scale 1.
  const std::vector<double> same(9, 4.0);
  const SimilarityFit still = fitSimilarity(same.data(), to.data(), 3);
  EXPECT_EQ(still.scale, 1);
  EXPECT_EQ(still.rotation[0], 1);
}

TEST(EngineLayout, FreeNodesFollowTheKeptOnes) {
  // The lattice laid out, then a third of its nodes kept where that layout
  // put them, turned, scaled by 3 and moved: the rest come out near where
  // the same similarity takes them, within half an edge's length on average.
  GraphInput in = mixedGraph(false);
  const std::vector<double> first = layout(in, 2);
  const std::vector<double> r = turn(70);
  const double shift[3] = {100, -50, 20};
  const uint32_t lattice = 12 * 12 * 12;
  std::vector<double> want(size_t{lattice} * 3);
  for (uint32_t u = 0; u < lattice; ++u) similarity(r, 3, shift, &first[u * 3], &want[u * 3]);
  for (uint32_t u = 0; u < lattice; u += 3) {
    in.kept[u] = 1;
    for (size_t k = 0; k < 3; ++k) in.keptXyz[u * 3 + k] = want[u * 3 + k];
  }
  const std::vector<double> xyz = layout(in, 2, 8);
  double moved = 0, edges = 0;
  uint32_t free = 0, edgeCount = 0;
  for (uint32_t u = 0; u < lattice; ++u) {
    if (in.kept[u] != 0) continue;
    double d2 = 0;
    for (size_t k = 0; k < 3; ++k) d2 += (xyz[u * 3 + k] - want[u * 3 + k]) * (xyz[u * 3 + k] - want[u * 3 + k]);
    moved += std::sqrt(d2);
    ++free;
  }
  for (const EdgePair& e : in.edges) {
    if (e.u >= lattice) break;
    double d2 = 0;
    for (size_t k = 0; k < 3; ++k)
      d2 += (want[e.u * 3 + k] - want[e.v * 3 + k]) * (want[e.u * 3 + k] - want[e.v * 3 + k]);
    edges += std::sqrt(d2);
    ++edgeCount;
  }
  EXPECT_LT(moved / free, 0.5 * edges / edgeCount);
}

TEST(EngineGraph, DropsSelfLoopsAndRepeatedEdges) {
  WorkerPool pool(2);
  const std::vector<EdgePair> edges = {{0, 1}, {1, 0}, {2, 2}, {1, 2}, {0, 1}, {3, 1}, {2, 1}};
  const EngineGraph g = graphFromEdges(5, edges, pool);
  EXPECT_EQ(g.offsets, (std::vector<uint64_t>{0, 1, 4, 5, 6, 6}));
  EXPECT_EQ(g.targets, (std::vector<uint32_t>{1, 0, 2, 3, 1, 1}));
  const Components parts = findComponents(g);
  ASSERT_EQ(parts.count(), 2u);
  EXPECT_EQ(parts.size(0), 4u);
  EXPECT_EQ(parts.size(1), 1u);
  EXPECT_EQ(parts.componentOf[4], 1u);
}

TEST(EngineGraph, MergedEdgesAddTheirWeightsScaledToAMeanOfOne) {
  WorkerPool pool(2);
  // 0-1 three times (1 + 2 + 3), 1-2 once (2), a loop (dropped), 2-3 once (4).
  const std::vector<EdgePair> edges = {{0, 1}, {1, 0}, {2, 2}, {1, 2}, {0, 1}, {3, 2}};
  const std::vector<double> weights = {1, 2, 9, 2, 3, 4};
  const EngineGraph g = graphFromEdges(4, edges, pool, weights);
  EXPECT_EQ(g.targets, (std::vector<uint32_t>{1, 0, 2, 1, 3, 2}));
  // Sums 6, 2, 4 in both rows: mean 4.
  EXPECT_EQ(g.weights, (std::vector<double>{1.5, 1.5, 0.5, 0.5, 1, 1}));
  // Weights that come out equal leave the graph unweighted.
  const EngineGraph equal = graphFromEdges(4, {{0, 1}, {1, 2}, {2, 3}}, pool, {2.5, 2.5, 2.5});
  EXPECT_FALSE(equal.weighted());
}

TEST(Coarsening, AGroupsEdgeWeighsWhatItsMembersEdgesWeigh) {
  // A ring of 12 with chords, each edge its own weight: however the nodes
  // group, each coarse edge weighs the sum of the fine edges it stands
  // for, and the coarse weights have a mean of 1.
  WorkerPool pool(1);
  std::vector<EdgePair> edges;
  std::vector<double> weights;
  for (uint32_t i = 0; i < 12; ++i) {
    edges.push_back({i, (i + 1) % 12});
    weights.push_back(1 + i);
    edges.push_back({i, (i + 5) % 12});
    weights.push_back(0.5 * (i % 3 + 1));
  }
  const EngineGraph fine = graphFromEdges(12, edges, pool, weights);
  Coarsening step;
  coarsen(fine, std::vector<uint32_t>(12, 1), 3, 1, step);
  ASSERT_LT(step.coarse.nodeCount, 12u);
  ASSERT_TRUE(step.coarse.weighted());
  std::vector<double> expected(size_t{step.coarse.nodeCount} * step.coarse.nodeCount, 0);
  for (uint32_t u = 0; u < fine.nodeCount; ++u) {
    for (uint64_t e = fine.offsets[u]; e < fine.offsets[u + 1]; ++e) {
      const uint32_t a = step.groupOf[u], b = step.groupOf[fine.targets[e]];
      if (a != b) expected[size_t{a} * step.coarse.nodeCount + b] += fine.weights[e];
    }
  }
  double sum = 0, count = 0;
  for (double w : expected) {
    sum += w;
    count += w > 0;
  }
  for (uint32_t a = 0; a < step.coarse.nodeCount; ++a) {
    for (uint64_t e = step.coarse.offsets[a]; e < step.coarse.offsets[a + 1]; ++e) {
      const double want = expected[size_t{a} * step.coarse.nodeCount + step.coarse.targets[e]];
      EXPECT_DOUBLE_EQ(step.coarse.weights[e], want / (sum / count)) << a;
    }
  }
}

// The mixed graph with a weight per edge: heavy (8) on the edges of every
// tenth node, 1 elsewhere.
GraphInput weighted(GraphInput in) {
  in.weights.resize(in.edges.size());
  for (size_t i = 0; i < in.edges.size(); ++i) in.weights[i] = in.edges[i].u % 10 == 0 ? 8 : 1;
  return in;
}

double meanLength(const GraphInput& in, const std::vector<double>& xyz, bool heavy) {
  double sum = 0, count = 0;
  for (size_t i = 0; i < in.edges.size(); ++i) {
    if ((in.weights[i] > 1) != heavy) continue;
    const size_t u = in.edges[i].u, v = in.edges[i].v;
    double d2 = 0;
    for (size_t k = 0; k < 3; ++k) d2 += (xyz[u * 3 + k] - xyz[v * 3 + k]) * (xyz[u * 3 + k] - xyz[v * 3 + k]);
    sum += std::sqrt(d2);
    ++count;
  }
  return sum / count;
}

TEST(EngineLayout, HeavierEdgesPullHarderTheSameOnEveryThreadCount) {
  const GraphInput in = weighted(mixedGraph(true));
  const std::vector<double> one = layout(in, 1);
  for (int workers : {2, 3, 8}) EXPECT_EQ(layout(in, workers), one) << workers << " workers";
  EXPECT_NE(one, layout(mixedGraph(true), 1));
  // Measured against the same edges laid out without weights.
  GraphInput plain = mixedGraph(true);
  const std::vector<double> without = layout(plain, 1);
  plain.weights = in.weights;
  const double ratioWith = meanLength(in, one, true) / meanLength(in, one, false);
  const double ratioWithout = meanLength(plain, without, true) / meanLength(plain, without, false);
  EXPECT_LT(ratioWith, 0.8 * ratioWithout) << ratioWith << " against " << ratioWithout;
}

TEST(EngineLayout, EqualWeightsGiveTheBytesOfNoWeights) {
  GraphInput in = mixedGraph(true);
  const std::vector<double> plain = layout(in, 3);
  in.weights.assign(in.edges.size(), 0.25);
  EXPECT_EQ(layout(in, 3), plain);
}

}  // namespace
