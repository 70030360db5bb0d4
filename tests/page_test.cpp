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
    OutputFormat format;
  } cases[] = {{"g.html", OutputFormat::html},  {"G.HTML", OutputFormat::html},
               {"dir/g.HtMl", OutputFormat::html}, {".html", OutputFormat::html},
               {"g.htm", OutputFormat::vrml},   {"g.xhtml", OutputFormat::vrml},
               {"g.html.wrl", OutputFormat::vrml}, {"html", OutputFormat::vrml},
               {"g.wrl", OutputFormat::vrml}};
  for (const auto& c : cases) EXPECT_EQ(outputFormatOf(c.name), c.format) << c.name;
}

TEST(PagePacking, StepsRoundToTheNearestAndStayOnTheGrid) {
  PageAxis axis = pageAxisOf(-10.0, 10.0);
  EXPECT_EQ(pageStepOf(axis, -10.0), 0u);
  EXPECT_EQ(pageStepOf(axis, 10.0), kPageSteps);
  EXPECT_EQ(pageStepOf(axis, -10.5), 0u);          // a rounding below the grid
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

}  // namespace
