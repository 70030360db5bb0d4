// The stress refinement: what is long is laid out long (a ring as a circle,
// a path as a line, through the whole engine), the refinement lowers the
// stress it measures, a heavier edge holds its ends closer and weighted
// paths set the distances, hop counts past 16 bits count, a layout that
// loses the neighbourhoods is refused and a polished one brings them back,
// and the same bytes come out for every number of workers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/parallel.h"
#include "engine/engine_graph.h"
#include "engine/engine_layout.h"
#include "engine/graph_input.h"
#include "engine/neighbourhoods.h"
#include "engine/progress.h"
#include "engine/seeded_random.h"
#include "engine/stress.h"

namespace {

GraphInput chain(uint32_t n, bool closed) {
  GraphInput in;
  in.nodeCount = n;
  for (uint32_t u = 0; u + 1 < n; ++u) in.edges.push_back({u, u + 1});
  if (closed) in.edges.push_back({n - 1, 0});
  in.kept.assign(n, 0);
  in.keptXyz.assign(size_t{n} * 3, 0.0);
  return in;
}

std::vector<double> engineLayout(const GraphInput& in, int workers) {
  WorkerPool pool(workers);
  Progress progress;
  std::vector<double> xyz;
  layoutInput(in, 3, xyz, pool, progress);
  return xyz;
}

double distance(const std::vector<double>& xyz, size_t a, size_t b) {
  return std::hypot(xyz[a * 3] - xyz[b * 3], xyz[a * 3 + 1] - xyz[b * 3 + 1], xyz[a * 3 + 2] - xyz[b * 3 + 2]);
}

double meanEdge(const std::vector<double>& xyz, uint32_t n) {
  double sum = 0;
  for (uint32_t u = 0; u + 1 < n; ++u) sum += distance(xyz, u, u + 1);
  return sum / (n - 1);
}

std::vector<double> randomPlaces(uint32_t n, uint64_t seed) {
  std::vector<double> xyz(size_t{n} * 3);
  for (size_t i = 0; i < xyz.size(); ++i) xyz[i] = 10 * randomCentred(randomBits(seed, 1, i));
  return xyz;
}

// A path of n nodes with a contact from every tenth node to one 3 to 12
// further on (a folded chain's local contacts).
GraphInput contactChain(uint32_t n) {
  GraphInput in = chain(n, false);
  for (uint32_t u = 0; u + 12 < n; u += 10) in.edges.push_back({u, u + 3 + (u / 10) % 10});
  return in;
}

// A ring and a path, each below and above the size where every node is a
// pivot: a coil or a folded line fails these.
TEST(EngineStress, RingsAreCirclesAndPathsAreLines) {
  struct Case {
    uint32_t n;
    bool ring;
  };
  for (const Case c : {Case{300, true}, Case{4000, true}, Case{500, false}, Case{6000, false}}) {
    SCOPED_TRACE(testing::Message() << c.n << (c.ring ? " ring" : " path"));
    const std::vector<double> xyz = engineLayout(chain(c.n, c.ring), 4);
    const double edge = meanEdge(xyz, c.n);
    if (c.ring) {
      // Every node's opposite is near a diameter away: n edges make a circle
      // of diameter n / pi edges.
      const double diameter = c.n / M_PI * edge;
      double least = HUGE_VAL;
      for (uint32_t u = 0; u < c.n / 2; ++u) least = std::min(least, distance(xyz, u, u + c.n / 2));
      EXPECT_GT(least, 0.6 * diameter);
    } else {
      // The force iterations after the stress leave the line a little
      // wavy (its ends 0.92 of its length apart); a fold halves it.
      EXPECT_GT(distance(xyz, 0, c.n - 1), 0.9 * (c.n - 1) * edge);
    }
  }
}

// A 12 x 12 sheet from random places: full majorisation (every node a pivot)
// and the sparse one (few pivots) both end far below where they start.
TEST(EngineStress, RefinementLowersTheStress) {
  const uint32_t side = 12, n = side * side;
  std::vector<EdgePair> edges;
  for (uint32_t x = 0; x < side; ++x) {
    for (uint32_t y = 0; y < side; ++y) {
      if (x + 1 < side) edges.push_back({x * side + y, (x + 1) * side + y});
      if (y + 1 < side) edges.push_back({x * side + y, x * side + y + 1});
    }
  }
  WorkerPool pool(2);
  const EngineGraph g = graphFromEdges(n, edges, pool);
  for (const uint32_t fullBelow : {1000u, 10u}) {
    SCOPED_TRACE(fullBelow);
    StressOptions options;
    options.fullBelow = fullBelow;
    options.pivots = 8;
    std::vector<double> xyz = randomPlaces(n, 5);
    const StressChoice choice = unfoldByStress(g, xyz, 1, options, pool);
    EXPECT_TRUE(choice.kept);
    EXPECT_GT(choice.rounds, 0);
    EXPECT_LT(choice.finalStress, 0.2 * choice.forceStress);
    EXPECT_LT(choice.finalStress, 0.05);
  }
}

// A 10 x 10 sheet with one more edge joining two opposite corners: the
// heavier that edge, the nearer its ends (hop counts alone put them one
// unit apart, the rest of the sheet pulls them apart), with every node a pivot and with few.
TEST(EngineStress, HeavierEdgesHoldTheirEndsCloser) {
  const uint32_t side = 10, n = side * side;
  std::vector<EdgePair> edges;
  for (uint32_t x = 0; x < side; ++x) {
    for (uint32_t y = 0; y < side; ++y) {
      if (x + 1 < side) edges.push_back({x * side + y, (x + 1) * side + y});
      if (y + 1 < side) edges.push_back({x * side + y, x * side + y + 1});
    }
  }
  edges.push_back({0, n - 1});
  WorkerPool pool(2);
  const EngineGraph g = graphFromEdges(n, edges, pool);
  for (const uint32_t fullBelow : {1000u, 10u}) {
    SCOPED_TRACE(fullBelow);
    double cornerOverEdge[2] = {0, 0};
    for (int heavy = 0; heavy < 2; ++heavy) {
      std::vector<double> weights(g.targets.size(), 1.0);
      for (uint64_t e = g.offsets[0]; e < g.offsets[1]; ++e) {
        if (g.targets[e] == n - 1) weights[e] = heavy != 0 ? 200.0 : 0.01;
      }
      for (uint64_t e = g.offsets[n - 1]; e < g.offsets[n]; ++e) {
        if (g.targets[e] == 0) weights[e] = heavy != 0 ? 200.0 : 0.01;
      }
      StressOptions options;
      options.fullBelow = fullBelow;
      options.pivots = 8;
      options.edgeWeight = weights.data();
      std::vector<double> xyz = randomPlaces(n, 9);
      ASSERT_TRUE(unfoldByStress(g, xyz, 1, options, pool).kept);
      cornerOverEdge[heavy] = distance(xyz, 0, n - 1) / distance(xyz, 1, 2);
    }
    EXPECT_LT(cornerOverEdge[1], 1.0);
    EXPECT_LT(cornerOverEdge[1], 0.7 * cornerOverEdge[0]) << cornerOverEdge[0];
  }
}

// The sparse refinement (pivots' searches and rounds in blocks on the pool)
// gives the same bytes on every number of workers.
TEST(EngineStress, SameBytesForEveryThreadCount) {
  const uint32_t n = 5000;
  std::vector<EdgePair> edges;
  for (uint32_t u = 0; u < n; ++u) {
    edges.push_back({u, (u + 1) % n});
    if (u % 7 == 0) edges.push_back({u, (u + 5) % n});
  }
  std::vector<double> first;
  for (const int workers : {1, 2, 3, 8}) {
    WorkerPool pool(workers);
    const EngineGraph g = graphFromEdges(n, edges, pool);
    std::vector<double> xyz = randomPlaces(n, 4);
    const StressChoice choice = unfoldByStress(g, xyz, 2, StressOptions{}, pool);
    ASSERT_TRUE(choice.kept);
    if (first.empty()) {
      first = xyz;
      continue;
    }
    EXPECT_EQ(std::memcmp(first.data(), xyz.data(), xyz.size() * sizeof(double)), 0) << workers << " workers";
  }
}

// Half a path's edges four times as heavy: their lengths (1 / w, scaled
// to a mean of 1) a quarter of the others', through the pivots' weighted
// distances as well as the edges, with every node a pivot and with few.
TEST(EngineStress, WeightedPathLengthsSetTheDistances) {
  const uint32_t n = 300;
  std::vector<EdgePair> edges;
  for (uint32_t u = 0; u + 1 < n; ++u) edges.push_back({u, u + 1});
  WorkerPool pool(2);
  const EngineGraph g = graphFromEdges(n, edges, pool);
  std::vector<double> weights(g.targets.size());
  for (uint32_t u = 0; u < n; ++u) {
    for (uint64_t e = g.offsets[u]; e < g.offsets[u + 1]; ++e) {
      weights[e] = std::min(u, g.targets[e]) < n / 2 ? 4.0 : 1.0;
    }
  }
  for (const uint32_t fullBelow : {1000u, 10u}) {
    SCOPED_TRACE(fullBelow);
    StressOptions options;
    options.fullBelow = fullBelow;
    options.pivots = 8;
    options.edgeWeight = weights.data();
    std::vector<double> xyz = randomPlaces(n, 3);
    ASSERT_TRUE(unfoldByStress(g, xyz, 1, options, pool).kept);
    const double heavy = distance(xyz, 0, n / 2), light = distance(xyz, n / 2, n - 1);
    EXPECT_GT(heavy, 0.2 * light);
    EXPECT_LT(heavy, 0.3 * light);
  }
}

// A path longer than 16 bits of hops: its far pairs keep their distances
// (were they dropped or cut at 65,535, PivotMDS would fold the far end back).
TEST(EngineStress, HopCountsPastSixteenBits) {
  const uint32_t n = 70000;
  std::vector<EdgePair> edges;
  for (uint32_t u = 0; u + 1 < n; ++u) edges.push_back({u, u + 1});
  WorkerPool pool(4);
  const EngineGraph g = graphFromEdges(n, edges, pool);
  StressOptions options;
  options.pivots = 8;
  std::vector<double> xyz = randomPlaces(n, 6);
  ASSERT_TRUE(unfoldByStress(g, xyz, 1, options, pool).kept);
  EXPECT_GT(distance(xyz, 0, n - 1), 0.95 * (n - 1) * meanEdge(xyz, n));
  EXPECT_GT(distance(xyz, 0, n - 1), distance(xyz, 0, 65000));
}

// The sampled neighbourhood preservation: a ring drawn as a circle keeps
// every neighbourhood, the same ring at random places next to none, with
// every node sampled and with a few.
TEST(EngineStress, NeighbourhoodsOfACircleAndOfRandomPlaces) {
  const uint32_t n = 400;
  std::vector<EdgePair> edges;
  for (uint32_t u = 0; u < n; ++u) edges.push_back({u, (u + 1) % n});
  WorkerPool pool(3);
  const EngineGraph g = graphFromEdges(n, edges, pool);
  std::vector<double> circle(size_t{n} * 3, 0.0);
  for (uint32_t u = 0; u < n; ++u) {
    circle[size_t{u} * 3] = std::cos(2 * M_PI * u / n);
    circle[size_t{u} * 3 + 1] = std::sin(2 * M_PI * u / n);
  }
  const std::vector<double> scattered = randomPlaces(n, 8);
  for (const uint32_t samples : {n, 60u}) {
    SCOPED_TRACE(samples);
    EXPECT_EQ(sampledNeighbourhoods(g, circle, 1, samples, pool), 1.0);
    EXPECT_LT(sampledNeighbourhoods(g, scattered, 1, samples, pool), 0.1);
  }
}

// A binary tree's stress layout packs far leaves together: even where its
// stress is taken whatever it is, the loss of neighbourhoods refuses it and
// the force layout stays.
TEST(EngineStress, ALayoutThatLosesTheNeighbourhoodsIsRefused) {
  const uint32_t n = (1u << 13) - 1;
  GraphInput in;
  in.nodeCount = n;
  for (uint32_t u = 1; u < n; ++u) in.edges.push_back({(u - 1) / 2, u});
  in.kept.assign(n, 0);
  in.keptXyz.assign(size_t{n} * 3, 0.0);
  const std::vector<double> force = engineLayout(in, 4);
  WorkerPool pool(4);
  const EngineGraph g = graphFromEdges(n, in.edges, pool);
  StressOptions options;
  options.tryBelow = options.keepBelow = HUGE_VAL;
  std::vector<double> xyz = force;
  const StressChoice choice = unfoldByStress(g, xyz, 1, options, pool);
  EXPECT_GT(choice.rounds, 0);
  EXPECT_FALSE(choice.kept);
  EXPECT_GT(choice.forceNeighbours, 0.3);
  EXPECT_EQ(xyz, force);
}

// A chain with local contacts, laid straight by the stress layout, gets its
// contacts back from the force iterations after it: its neighbourhoods
// kept (0.98; 0.34 laid straight without them) and its ends still far
// apart (0.28 of its length; 0.38 straight, the contacts bend it).
TEST(EngineStress, APolishedChainKeepsItsContacts) {
  const uint32_t n = 5000;
  const GraphInput in = contactChain(n);
  const std::vector<double> xyz = engineLayout(in, 4);
  WorkerPool pool(4);
  const EngineGraph g = graphFromEdges(n, in.edges, pool);
  EXPECT_GT(sampledNeighbourhoods(g, xyz, 1, n, pool), 0.9);
  EXPECT_GT(distance(xyz, 0, n - 1), 0.2 * (n - 1) * meanEdge(xyz, n));
}

// The whole engine with the stress layout kept and polished, with and
// without weights (the pivots' weighted searches, the polish and the
// neighbourhood samples on the pool): the same bytes on every number of
// workers.
TEST(EngineStress, PolishedAndWeightedTheSameOnEveryThreadCount) {
  for (const bool weighted : {false, true}) {
    SCOPED_TRACE(weighted);
    GraphInput in = contactChain(6000);
    if (weighted) {
      for (size_t e = 0; e < in.edges.size(); ++e) in.weights.push_back(1.0 + double(e % 5));
    }
    const std::vector<double> one = engineLayout(in, 1);
    for (const int workers : {2, 3, 8}) {
      const std::vector<double> other = engineLayout(in, workers);
      EXPECT_EQ(std::memcmp(one.data(), other.data(), one.size() * sizeof(double)), 0) << workers << " workers";
    }
  }
}

}  // namespace
