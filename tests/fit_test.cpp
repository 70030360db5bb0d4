#include "geometry/fit.h"

#include <cfloat>
#include <cmath>
#include <vector>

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

}  // namespace
