#include "geometry/fit.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "base/parallel.h"
#include "support/test_support.h"

namespace {

struct Points {
  std::vector<double> x, y, z;
  PositionTable table() { return PositionTable{x.data(), y.data(), z.data()}; }
  int32_t count() const { return static_cast<int32_t>(x.size()); }
};

TEST(Fit, SharedDivisorKeepsProportionsAndMinimaBecomeZero) {
  Points p{{-3, 1, 5}, {10, 12, 10}, {7, 7, 7}};
  PositionTable t = p.table();
  scaleLayout(t, p.count(), 20.0);
  // The x extent (8) is the largest; y (2) and z (0) scale by the same factor.
  EXPECT_EQ(p.x, (std::vector<double>{0, 10, 20}));
  EXPECT_EQ(p.y, (std::vector<double>{0, 5, 0}));
  EXPECT_EQ(p.z, (std::vector<double>{0, 0, 0}));
}

TEST(Fit, MappingRoundsEachStepInOrder) {
  // For v = 0.1 and 1.1 with a divisor of 3, extent * (v - m) / d and
  // (v - m) * (extent / d) differ in the last bit; the first is the rule.
  Points p{{0.0, 0.1, 1.1, 3.0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
  PositionTable t = p.table();
  scaleLayout(t, p.count(), 20.0);
  EXPECT_EQ(p.x[1], 0.6666666666666666);
  EXPECT_EQ(p.x[2], 7.333333333333333);
  EXPECT_NE(p.x[1], 0.1 * (20.0 / 3.0));
  EXPECT_NE(p.x[2], 1.1 * (20.0 / 3.0));
  EXPECT_EQ(p.x[3], 20.0);
}

TEST(Fit, ZeroDivisorPutsEveryNodeAtTheOrigin) {
  Points one{{4}, {-2}, {9}};
  PositionTable t1 = one.table();
  scaleLayout(t1, 1, 20.0);
  centreLayout(t1, 1);
  EXPECT_EQ(one.x[0], 0.0);
  EXPECT_EQ(one.y[0], 0.0);
  EXPECT_EQ(one.z[0], 0.0);

  Points same{{1, 1}, {2, 2}, {3, 3}};
  PositionTable t2 = same.table();
  scaleLayout(t2, 2, 20.0);
  EXPECT_EQ(same.x, (std::vector<double>{0, 0}));
}

TEST(Fit, CentreTakesTheMeansBeforeMoving) {
  Points p{{0, 0, 30}, {1, 2, 3}, {5, 5, 5}};
  PositionTable t = p.table();
  centreLayout(t, 3);
  EXPECT_EQ(p.x, (std::vector<double>{-10, -10, 20}));
  EXPECT_EQ(p.y, (std::vector<double>{-1, 0, 1}));
  EXPECT_EQ(p.z, (std::vector<double>{0, 0, 0}));
}

TEST(Fit, NoNodesLeavesTheTableAlone) {
  PositionTable t{nullptr, nullptr, nullptr};
  scaleLayout(t, 0, 20.0);
  centreLayout(t, 0);
  EXPECT_TRUE(layoutFitsExtent(t, 0, 20.0));
}

TEST(Fit, LayoutsTooWideForTheExtentAreFound) {
  struct Case {
    std::vector<double> x;
    bool fits;
  };
  const Case cases[] = {
      {{0, 1e300}, true},
      {{0, 1e307}, false},           // 20 * 1e307 overflows
      {{-DBL_MAX, DBL_MAX}, false},  // the extent itself overflows
      {{5, 5}, true},
  };
  for (const Case& c : cases) {
    Points p{c.x, {0, 0}, {0, 0}};
    EXPECT_EQ(layoutFitsExtent(p.table(), 2, 20.0), c.fits) << c.x[1];
  }
}

// A large layout fitted on a pool's workers gives the same bits as on one
// thread, the positions and the bounds, with the extremes anywhere (the
// first or last node of the ranges the workers take, the last node of all)
// and equal values of either sign (+0 and -0); and the same layouts are
// refused with the same line.
TEST(Fit, OnWorkersTheFitIsTheSameToTheBit) {
  captureRunEnds();
  const int32_t nodes = 200003;  // several ranges of 65,536 and a short last one
  const int32_t ends[] = {0, 65535, 65536, 131071, nodes - 1};
  struct Case {
    const char* name;
    std::function<double(std::mt19937&, int32_t node, int axis)> value;
    bool refused;
  };
  auto uniform = [](std::mt19937& r) { return std::uniform_real_distribution<double>(-50.0, 50.0)(r); };
  const Case cases[] = {
      {"extremes at the ends of ranges",
       [&](std::mt19937& r, int32_t i, int axis) {
         const int32_t low = ends[axis], high = ends[(axis + 2) % 5];
         return i == low ? -60.0 : i == high ? 70.0 + axis : uniform(r);
       },
       false},
      {"zeros of both signs and ties",
       [](std::mt19937& r, int32_t, int) {
         const double v[] = {-0.0, 0.0, -2.0, 2.0, 0.5};
         return v[r() % 5];
       },
       false},
      {"all at one point", [](std::mt19937&, int32_t, int) { return 4.5; }, false},
      {"too far apart", [](std::mt19937&, int32_t i, int) { return i == 70000 ? 1e307 : 0.0; }, true},
  };
  WorkerPool pool(4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 random(7);
    LayoutGraph graphs[2];
    for (LayoutGraph& g : graphs) g.allocate(nodes, 0, nodes, 1);
    for (int axis = 0; axis < 3; ++axis) {
      for (int32_t i = 0; i < nodes; ++i) {
        const double v = c.value(random, i, axis);
        for (LayoutGraph& g : graphs) {
          PositionTable p = g.positions();
          (axis == 0 ? p.x : axis == 1 ? p.y : p.z)[i] = v;
        }
      }
    }
    // How each fit ended: "" when it went through, else the run's line.
    LayoutBounds bounds[2] = {};
    std::string ended[2];
    for (int k = 0; k < 2; ++k) {
      try {
        bounds[k] = fitToScene(graphs[k], "g.uugxyz", k == 0 ? nullptr : &pool);
      } catch (const RunEnded& end) {
        ended[k] = end.message;
      }
    }
    EXPECT_EQ(ended[1], ended[0]);
    EXPECT_EQ(ended[0], c.refused ? "g.uugxyz: coordinates lie too far apart to be fitted into the scene\n" : "");
    EXPECT_EQ(std::memcmp(&bounds[0], &bounds[1], sizeof bounds[0]), 0);
    const size_t bytes = sizeof(double) * nodes;
    const ConstPositionTable a = std::as_const(graphs[0]).positions();
    const ConstPositionTable b = std::as_const(graphs[1]).positions();
    EXPECT_EQ(std::memcmp(a.x, b.x, bytes), 0);
    EXPECT_EQ(std::memcmp(a.y, b.y, bytes), 0);
    EXPECT_EQ(std::memcmp(a.z, b.z, bytes), 0);
  }
}

}  // namespace
