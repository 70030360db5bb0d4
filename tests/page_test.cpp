#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "app/output_format.h"
#include "page/page_packing.h"

namespace {

TEST(PageOutputName, HtmlIsMatchedWithoutRegardToCase) {
  const struct {
    const char* name;
    std::string_view extension;  // the format's
  } cases[] = {{"g.html", ".html"},    {"G.HTML", ".html"}, {"dir/g.HtMl", ".html"},
               {".html", ".html"},     {"g.htm", ".wrl"},   {"g.xhtml", ".wrl"},
               {"g.html.wrl", ".wrl"}, {"html", ".wrl"},    {"g.wrl", ".wrl"}};
  for (const auto& c : cases) EXPECT_EQ(outputFormatOf(c.name).extension, c.extension) << c.name;
}

TEST(PagePacking, StepsRoundToTheNearestAndStayOnTheGrid) {
  PageAxis axis = pageAxisOf(-10.0, 10.0);
  EXPECT_EQ(pageStepOf(axis, -10.0), 0u);
  EXPECT_EQ(pageStepOf(axis, 10.0), kPageSteps);
  EXPECT_EQ(pageStepOf(axis, -10.5), 0u);  // a rounding below the grid
  EXPECT_EQ(pageStepOf(axis, 10.0 + 1e-9), kPageSteps);
  EXPECT_EQ(pageStepOf(axis, 1e300), kPageSteps);
  EXPECT_EQ(pageStepOf(axis, std::nan("")), 0u);

  PageAxis flat = pageAxisOf(3.5, 3.5);  // every centre on one plane
  EXPECT_EQ(flat.scale, 0.0);
  EXPECT_EQ(pageStepOf(flat, 3.5), 0u);
  EXPECT_EQ(pageCoordinateOf(flat, 0), 3.5);
}

TEST(PagePacking, APointComesBackWithinHalfAStep) {
  std::mt19937_64 random(5);
  for (double span : {20.0, 0.001, 40.0}) {
    PageGrid grid{pageAxisOf(-span / 2, span / 2), pageAxisOf(0, span), pageAxisOf(-span, 0)};
    const PageAxis* axes[3] = {&grid.x, &grid.y, &grid.z};
    double worst = 0;
    for (int i = 0; i < 10000; ++i) {
      double v[3];
      for (int a = 0; a < 3; ++a) {
        v[a] = std::uniform_real_distribution<double>(axes[a]->min, axes[a]->min + span)(random);
      }
      uint64_t packed = packPagePoint(grid, v[0], v[1], v[2]);
      ASSERT_EQ(packed >> (3 * kPagePointBits), 0u);
      for (int a = 0; a < 3; ++a) {
        uint32_t step = static_cast<uint32_t>(packed >> (a * kPagePointBits)) & kPageSteps;
        worst = std::fmax(worst, std::fabs(pageCoordinateOf(*axes[a], step) - v[a]));
      }
    }
    EXPECT_LE(worst, span / kPageSteps * 0.5 * (1 + 1e-9)) << span;
    EXPECT_GT(worst, span / kPageSteps * 0.4) << span;  // the bound is reached: 21 bits, not more
  }
}

// The page unfolds a direction as its decode.js does: the two 16-bit
// coordinates back to [-1, 1], the lower half of the octahedron folded out.
TEST(PagePacking, ADirectionComesBackWithinATenThousandthOfARadian) {
  std::mt19937_64 random(11);
  std::normal_distribution<double> normal;
  double worst = 0;
  const double axes[][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {1e-9, 1, -1e-9}};
  for (int i = 0; i < 20000; ++i) {
    double d[3];
    if (i < 7) {
      for (int a = 0; a < 3; ++a) d[a] = axes[i][a];
    } else {
      for (double& v : d) v = normal(random);
    }
    const uint32_t packed = packPageDirection(d[0] * 3e-7, d[1] * 3e-7, d[2] * 3e-7);
    double u = (packed & 65535) / 65535.0 * 2 - 1, v = (packed >> 16) / 65535.0 * 2 - 1;
    const double w = 1 - std::fabs(u) - std::fabs(v);
    if (w < 0) {
      const double fu = (1 - std::fabs(v)) * (u >= 0 ? 1 : -1), fv = (1 - std::fabs(u)) * (v >= 0 ? 1 : -1);
      u = fu;
      v = fv;
    }
    const double back = std::sqrt(u * u + v * v + w * w), length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const double cosine = (u * d[0] + v * d[1] + w * d[2]) / (back * length);
    worst = std::fmax(worst, std::acos(std::fmin(cosine, 1.0)));
  }
  EXPECT_LE(worst, 1e-4);
}

}  // namespace
