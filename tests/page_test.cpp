#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/output_format.h"
#include "geometry/fit.h"
#include "layout/layout_reader.h"
#include "page/page_density.h"
#include "page/page_packing.h"
#include "support/gltf_checks.h"
#include "support/test_support.h"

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
  // Converting an out-of-range double or a NaN to an integer is undefined in C++, so both must be
  // settled before the conversion.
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
        // x lies in the lowest bits, then y, then z; kPageSteps doubles as the mask, being 21 one
        // bits.
        uint32_t step = static_cast<uint32_t>(packed >> (a * kPagePointBits)) & kPageSteps;
        worst = std::fmax(worst, std::fabs(pageCoordinateOf(*axes[a], step) - v[a]));
      }
    }
    // For span 20 a step is about 9.5e-6, so the error may reach about 4.8e-6; the last factor
    // allows for floating-point rounding.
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
    // The result is compared with the unscaled d, so the length must not matter, however small.
    const uint32_t packed = packPageDirection(d[0] * 3e-7, d[1] * 3e-7, d[2] * 3e-7);
    double u = (packed & 65535) / 65535.0 * 2 - 1, v = (packed >> 16) / 65535.0 * 2 - 1;
    const double w = 1 - std::fabs(u) - std::fabs(v);
    if (w < 0) {
      // Both are computed from the old u and v before either is replaced. For example, u = v =
      // 0.75 gives w = -0.5 and folds to (0.25, 0.25, -0.5).
      const double fu = (1 - std::fabs(v)) * (u >= 0 ? 1 : -1), fv = (1 - std::fabs(u)) * (v >= 0 ? 1 : -1);
      u = fu;
      v = fv;
    }
    const double back = std::sqrt(u * u + v * v + w * w), length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const double cosine = (u * d[0] + v * d[1] + w * d[2]) / (back * length);
    // Rounding can lift the cosine above 1, where acos gives NaN; fmax would then drop it and hide
    // the sample.
    worst = std::fmax(worst, std::acos(std::fmin(cosine, 1.0)));
  }
  EXPECT_LE(worst, 1e-4);
}

// The packed records of a page's data blocks (spheres, then cylinders),
// each block's base64 decoded.
std::string pageRecordsOf(const std::string& page) {
  const std::string open = "<script type=\"application/octet-stream\" class=\"vantrel-data\">";
  std::string bytes;
  for (size_t at = page.find(open); at != std::string::npos; at = page.find(open, at)) {
    at += open.size();
    const size_t end = page.find("</script>", at);
    std::string block;
    EXPECT_TRUE(gltf_check_detail::decodeBase64(std::string_view(page).substr(at, end - at), block));
    bytes += block;
    at = end;
  }
  return bytes;
}

uint64_t littleEndian64(const std::string& bytes, size_t at) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
  return value;
}

// The point a packed point stands for, as the page decodes it.
void unpackPoint(const PageGrid& grid, uint64_t packed, double point[3]) {
  const PageAxis* axes[3] = {&grid.x, &grid.y, &grid.z};
  for (int a = 0; a < 3; ++a)
    point[a] = pageCoordinateOf(*axes[a], static_cast<uint32_t>(packed >> (a * kPagePointBits)) & kPageSteps);
}

// A cylinder shorter than a step of the grid would have both caps on one
// packed point, and the page no direction to lay it along (a matrix of NaN,
// which only a browser shows): it is sent as its midpoint, height and
// direction instead. Node 1 is 0.400002 from node 0 in the scene (node 2 makes
// the extent 1000, scaled to 20): a height of 2e-6 against steps of 9.5e-6,
// along (1, 2, 2) / 3. The long edge 0-2 keeps its two caps.
TEST(PagePacking, ACylinderShorterThanAStepKeepsItsMidpointHeightAndDirection) {
  captureRunEnds();
  ScratchDir dir;
  const std::string input = dir.write("short.uugxyz", "3 2\n0 0 0 2 3\n6.6667 13.3334 13.3334 1\n1000 1000 1000 1\n");
  const std::string output = dir.path() + "/short.html";
  LayoutGraph graph;
  loadLayout(input.c_str(), graph);
  const LayoutBounds bounds = fitToScene(graph, input);
  outputFormatOf(output).write({.outputPath = output.c_str(), .graph = graph, .bounds = bounds});
  const std::string records = pageRecordsOf(readFile(output));
  ASSERT_EQ(records.size(), 3 * 12 + 2 * 24);
  const PageGrid grid{pageAxisOf(bounds.low[0], bounds.high[0]), pageAxisOf(bounds.low[1], bounds.high[1]),
                      pageAxisOf(bounds.low[2], bounds.high[2])};
  const double step = 20.0 / kPageSteps;
  const PositionTable at = graph.positions();
  const double node[3][3] = {{at.x[0], at.y[0], at.z[0]}, {at.x[1], at.y[1], at.z[1]}, {at.x[2], at.y[2], at.z[2]}};

  const size_t shortEdge = 3 * 12;  // the walk's order: 0-1, then 0-2
  const uint64_t first = littleEndian64(records, shortEdge), second = littleEndian64(records, shortEdge + 8);
  ASSERT_NE(first & kPageShortCylinder, 0u);
  double middle[3];
  unpackPoint(grid, first & ~kPageShortCylinder, middle);
  for (int a = 0; a < 3; ++a) EXPECT_NEAR(middle[a], (node[0][a] + node[1][a]) / 2, step / 2) << a;
  float height;
  const uint32_t heightBits = static_cast<uint32_t>(second);
  std::memcpy(&height, &heightBits, sizeof height);
  EXPECT_NEAR(height, 2e-6, 1e-9);
  const uint32_t direction = static_cast<uint32_t>(second >> 32);
  const double u = (direction & 65535) / 65535.0 * 2 - 1, v = (direction >> 16) / 65535.0 * 2 - 1;
  const double w = 1 - std::fabs(u) - std::fabs(v);  // the upper half: no fold
  const double length = std::sqrt(u * u + v * v + w * w);
  EXPECT_NEAR(u / length, 1.0 / 3, 1e-4);
  EXPECT_NEAR(v / length, 2.0 / 3, 1e-4);
  EXPECT_NEAR(w / length, 2.0 / 3, 1e-4);

  const size_t longEdge = shortEdge + 24;
  for (int cap = 0; cap < 2; ++cap) {
    const uint64_t packed = littleEndian64(records, longEdge + 8 * static_cast<size_t>(cap));
    ASSERT_EQ(packed & kPageShortCylinder, 0u) << cap;
    double end[3];
    unpackPoint(grid, packed, end);
    // 0.2 in from the node at its end, along (1, 1, 1) / sqrt(3).
    const double* from = cap == 0 ? node[0] : node[2];
    const double inward = (cap == 0 ? 0.2 : -0.2) / std::sqrt(3.0);
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(end[a], from[a] + inward, step / 2 + 1e-12) << cap << " " << a;
  }
}

// An edge from (x0, y0) to (x1, y1), as the walk hands it over.
SceneEdge edgeOf(double x0, double y0, double x1, double y1) {
  SceneEdge e{};
  e.fromX = x0;
  e.fromY = y0;
  e.toX = x1;
  e.toY = y1;
  e.midX = (x0 + x1) * 0.5;
  e.midY = (y0 + y1) * 0.5;
  e.dx = x1 - x0;
  e.dy = y1 - y0;
  return e;
}

// The density of `edges` over the square [0, 32] x [0, 32] (one unit a
// cell, 24 pixels of the fitted picture), each chunk of `perChunk` edges
// added on its own, last chunk first; the edges of every `stride`-th one
// measured.
double densityOf(const std::vector<SceneEdge>& edges, size_t perChunk, int32_t stride = 1) {
  PageGrid grid;
  grid.x = pageAxisOf(0.0, 32.0);
  grid.y = pageAxisOf(0.0, 32.0);
  const EdgeCoverFrame frame = edgeCoverFrame(grid, stride);
  EdgeCover cover;
  cover.stride = stride;
  for (size_t end = edges.size(); end > 0; end -= std::min(end, perChunk)) {
    EdgeCoverChunk chunk{frame};
    for (size_t i = end - std::min(end, perChunk); i < end; ++i) chunk.add(edges[i]);
    chunk.addTo(cover);
  }
  return edgeDensity(cover);
}

TEST(PageDensity, IsTheCoverTheEdgesPixelsSee) {
  // One edge across the picture: 768 pixels spread over a row of 32 cells
  // of 576 pixels, 24 in each.
  EXPECT_DOUBLE_EQ(densityOf({edgeOf(0, 0.5, 32, 0.5)}, 1), 24.0 / 576.0);
  // 240 edges of a cell's side in one cell, and one far away: the cover
  // where the edges are, not the mean over the picture.
  std::vector<SceneEdge> cluster(240, edgeOf(3.0, 3.5, 4.0, 3.5));
  const double one = densityOf(cluster, 7);
  EXPECT_DOUBLE_EQ(one, 240.0 * 24.0 / 576.0);
  cluster.push_back(edgeOf(30.0, 30.5, 31.0, 30.5));
  EXPECT_NEAR(densityOf(cluster, 7), one, 0.1);
  // The same sums however the edges are cut into chunks.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> at(0.0, 32.0);
  std::vector<SceneEdge> scattered;
  for (int i = 0; i < 5000; ++i) scattered.push_back(edgeOf(at(random), at(random), at(random), at(random)));
  EXPECT_EQ(densityOf(scattered, 1), densityOf(scattered, 977));
  // A sample of every 8th edge's, times 8, is close to all of them.
  for (size_t i = 0; i < scattered.size(); ++i) scattered[i].from = static_cast<int32_t>(i);
  EXPECT_NEAR(densityOf(scattered, 977, 8) / densityOf(scattered, 977), 1.0, 0.1);
  EXPECT_EQ(densityOf({}, 1), 0.0);
}

TEST(PageDensity, ALargeLayoutIsSampled) {
  const struct {
    int32_t nodes, stride;
  } cases[] = {{0, 1}, {65536, 1}, {65537, 2}, {1000000, 16}, {2147483647, 32768}};
  for (const auto& c : cases) EXPECT_EQ(edgeCoverStride(c.nodes), c.stride) << c.nodes;
}

TEST(PageDensity, DenseEdgesFadeUnderOpaqueNodes) {
  const struct {
    double density;
    bool over;
    double nodeOpacity, edgeOpacity;
  } cases[] = {{0.0, false, 0.5, 0.5},         {1.0, false, 0.5, 0.5}, {2.0, true, 1.0, 0.25},
               {3.0, true, 1.0, 0.167},        {4.0, true, 1.0, 0.15}, {300.0, true, 1.0, 0.15},
               {std::nan(""), false, 0.5, 0.5}};
  for (const auto& c : cases) {
    const DensityDrawing d = densityDrawing(c.density);
    EXPECT_EQ(d.nodesOverEdges, c.over) << c.density;
    EXPECT_EQ(d.nodeOpacity, c.nodeOpacity) << c.density;
    EXPECT_EQ(d.edgeOpacity, c.edgeOpacity) << c.density;
  }
}

}  // namespace
