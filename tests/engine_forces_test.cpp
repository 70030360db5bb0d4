// The engine's force law, held to small cases whose equilibria are known in
// closed form: a changed law or an added force moves them. The repulsion is
// summed exactly here (theta 0: every cell opened); the engine's own theta
// only approximates that sum.

#include "engine/forces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/parallel.h"
#include "engine/engine_graph.h"
#include "engine/octree.h"

namespace {

std::vector<double> forcesOn(uint32_t n, const std::vector<EdgePair>& edges, const std::vector<double>& xyz) {
  WorkerPool pool(1);
  const EngineGraph g = graphFromEdges(n, edges, pool);
  Octree tree;
  buildOctree(xyz, n, tree, pool);
  ForceModel exact;
  exact.theta = 0;
  std::vector<double> forces;
  computeForces(g, xyz, tree, exact, forces, pool);
  return forces;
}

TEST(EngineForces, KnownEquilibriaAndDirections) {
  const ForceModel model;
  const double pair = model.K * std::pow(model.C, 0.25);         // |d|^2/K = C K^3/|d|^2
  const double path = model.K * std::pow(1.25 * model.C, 0.25);  // the ends of a-b-c, b between
  const double side = pair;                                      // a triangle: each pair alone balances
  const double h = side * std::sqrt(3.0) / 2;
  struct Case {
    const char* name;
    uint32_t n;
    std::vector<EdgePair> edges;
    std::vector<double> xyz;
    int sign;  // of node 0's force along x: 0 at rest, -1 pushed away from +x, +1 pulled towards it
  };
  const Case cases[] = {
      {"an edge at rest", 2, {{0, 1}}, {0, 0, 0, pair, 0, 0}, 0},
      {"an edge too short pushes apart", 2, {{0, 1}}, {0, 0, 0, 0.5 * pair, 0, 0}, -1},
      {"an edge too long pulls together", 2, {{0, 1}}, {0, 0, 0, 2 * pair, 0, 0}, 1},
      {"no edge only pushes", 2, {}, {0, 0, 0, 10 * pair, 0, 0}, -1},
      {"a path at rest", 3, {{0, 1}, {1, 2}}, {0, 0, 0, path, 0, 0, 2 * path, 0, 0}, 0},
      {"a path at the pair's length is pushed open", 3, {{0, 1}, {1, 2}}, {0, 0, 0, pair, 0, 0, 2 * pair, 0, 0}, -1},
      {"a triangle at rest", 3, {{0, 1}, {1, 2}, {2, 0}}, {0, 0, 0, side, 0, 0, side / 2, h, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> f = forcesOn(c.n, c.edges, c.xyz);
    if (c.sign == 0) {
      for (double component : f) EXPECT_NEAR(component, 0, 1e-12);
    } else {
      EXPECT_EQ(f[0] > 0 ? 1 : -1, c.sign);
      EXPECT_GT(std::fabs(f[0]), 1e-3);
    }
  }
  // The size of the push without an edge: C K^3 / d^2.
  const double d = 3;
  const std::vector<double> f = forcesOn(2, {}, {0, 0, 0, d, 0, 0});
  EXPECT_NEAR(f[0], -model.C * model.K * model.K * model.K / (d * d), 1e-15);
  EXPECT_NEAR(f[3], -f[0], 1e-15);
}

}  // namespace
