#include "stl/stl_world.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "geometry/fit.h"
#include "layout/layout_reader.h"
#include "scene/scene.h"
#include "stl/stl_mesh.h"
#include "support/stl_checks.h"
#include "support/test_support.h"

namespace {

struct Scene {
  std::vector<SceneSphere> spheres;
  std::vector<SceneEdge> edges;
  void sphere(const SceneSphere& s) { spheres.push_back(s); }
  void edge(const SceneEdge& e) { edges.push_back(e); }
};

struct Converted {
  std::string bytes;  // the file
  Scene scene;        // what the scene walk handed out
};

// The layout through load, fit and centre into an STL file, beside the
// shapes the scene walk hands out for it.
Converted convert(const std::string& layout, bool showEdges) {
  ScratchDir dir;
  std::string input = dir.write("g.uugxyz", layout);
  std::string output = dir.path() + "/g.stl";
  LayoutGraph graph;
  loadLayout(input.c_str(), graph);
  fitToScene(graph, input);
  Converted converted;
  walkScene(graph, showEdges, converted.scene);
  writeStlWorld({.outputPath = output.c_str(), .graph = graph, .showEdges = showEdges});
  converted.bytes = readFile(output);
  return converted;
}

using Vec = std::array<double, 3>;

Vec cornerOf(const StlFacet& f, int k) { return {f.corner[k][0], f.corner[k][1], f.corner[k][2]}; }
double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec minus(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// Float corners of a 20-unit scene lie this close to where they belong.
constexpr double kPlace = 1e-5;

// The sphere's shell: closed and outward, every corner on the sphere, and
// fine enough to enclose most of its volume.
void expectSphere(const std::vector<StlFacet>& facets, size_t first, const SceneSphere& s) {
  SCOPED_TRACE("sphere " + std::to_string(s.index));
  ASSERT_EQ(stlShellFault(facets, first, kSphereFacetCount), "");
  const Vec centre{s.x, s.y, s.z};
  for (size_t f = first; f < first + kSphereFacetCount; ++f) {
    for (int k = 0; k < 3; ++k) {
      Vec d = minus(cornerOf(facets[f], k), centre);
      ASSERT_NEAR(std::sqrt(dot(d, d)), s.radius, kPlace * std::max(1.0, s.radius));
    }
  }
  double ball = 4.0 / 3.0 * std::numbers::pi * s.radius * s.radius * s.radius;
  double volume = stlShellVolume(facets, first, kSphereFacetCount);
  EXPECT_GT(volume, 0.93 * ball);
  EXPECT_LT(volume, ball);
}

// The edge's cylinder: closed and outward, its ends across the edge
// direction at half its height from the midpoint, its corners on the axis
// or at the edge radius from it.
void expectCylinder(const std::vector<StlFacet>& facets, size_t first, const SceneEdge& e) {
  SCOPED_TRACE("edge " + std::to_string(e.from) + "-" + std::to_string(e.to));
  ASSERT_EQ(stlShellFault(facets, first, kCylinderFacetCount), "");
  const Vec axis{e.dx / e.length, e.dy / e.length, e.dz / e.length};
  const Vec middle{e.midX, e.midY, e.midZ};
  const double half = std::max(e.height, kStlShortestCylinder) / 2;
  const double r = kSceneStyle.edgeRadius;
  int ends[2] = {0, 0};
  for (size_t f = first; f < first + kCylinderFacetCount; ++f) {
    for (int k = 0; k < 3; ++k) {
      Vec d = minus(cornerOf(facets[f], k), middle);
      double along = dot(d, axis);
      ASSERT_NEAR(std::fabs(along), half, kPlace);
      ++ends[along > 0];
      double across2 = dot(d, d) - along * along;
      double across = std::sqrt(std::max(0.0, across2));
      ASSERT_TRUE(std::fabs(across - r) < kPlace || across < kPlace) << across;
    }
  }
  EXPECT_EQ(ends[0], ends[1]);
  double rod = std::numbers::pi * r * r * 2 * half;
  double volume = stlShellVolume(facets, first, kCylinderFacetCount);
  EXPECT_GT(volume, 0.95 * rod);
  EXPECT_LT(volume, rod);
}

std::string randomLayout(int nodes, int neighbours, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> place(-50.0, 50.0);
  std::uniform_int_distribution<int> pick(1, nodes);
  std::string text = std::to_string(nodes) + " 0\n";
  for (int i = 0; i < nodes; ++i) {
    text += std::to_string(place(random)) + " " + std::to_string(place(random)) + " " + std::to_string(place(random));
    for (int k = 0; k < neighbours; ++k) text += " " + std::to_string(pick(random));
    text += "\n";
  }
  return text;
}

// A hub at the origin with 99 neighbours on a circle: a sphere of radius 2.
std::string hubLayout() {
  std::string text = "100 99\n0 0 0";
  for (int i = 2; i <= 100; ++i) text += " " + std::to_string(i);
  text += "\n";
  for (int i = 1; i < 100; ++i) {
    double angle = 2 * std::numbers::pi * i / 99;
    text += std::to_string(std::cos(angle)) + " " + std::to_string(std::sin(angle)) + " 0.25 1\n";
  }
  return text;
}

constexpr size_t kAsTheSceneHas = SIZE_MAX;

TEST(StlWorld, EveryShapeIsAClosedOutwardShellWhereTheSceneHasIt) {
  struct Case {
    std::string name;
    std::string layout;
    bool showEdges;
    size_t spheres, edges;
  };
  const Case cases[] = {
      {"small", "3 2\n0 0 0 2 3\n1.5 2.0 -1.0 1\n-2 0.4 3 1\n", true, 3, 2},
      {"without edges", "3 2\n0 0 0 2 3\n1.5 2.0 -1.0 1\n-2 0.4 3 1\n", false, 3, 0},
      // Edges along each axis both ways, where the basis across the axis
      // changes branch, and two slanted ones.
      {"axes", "9 8\n0 0 0 2 3 4 5 6 7 8 9\n1 0 0\n-1 0 0\n0 1 0\n0 -1 0\n0 0 1\n0 0 -1\n0.5 -0.5 -0.7\n-0.3 0.2 0.9\n",
       true, 9, 8},
      // Ends 0.400001 apart: a cylinder of height 1e-6, written 0.01 high.
      {"nearly touching", "3 1\n0 0 0 2\n0.400001 0 0 1\n0 0 20\n", true, 3, 1},
      {"hub", hubLayout(), true, 100, 99},
      {"random", randomLayout(200, 3, 7), true, 200, kAsTheSceneHas},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Converted converted = convert(c.layout, c.showEdges);
    const Scene& scene = converted.scene;
    ASSERT_EQ(scene.spheres.size(), c.spheres);
    if (c.edges != kAsTheSceneHas) {
      ASSERT_EQ(scene.edges.size(), c.edges);
    }
    const std::string& bytes = converted.bytes;
    ASSERT_EQ(stlFault(bytes), "");
    EXPECT_EQ(bytes.substr(0, 80), std::string(kStlHeader) + std::string(80 - kStlHeader.size(), '\0'));
    const size_t facets = scene.spheres.size() * kSphereFacetCount + scene.edges.size() * kCylinderFacetCount;
    ASSERT_EQ(stlStatedCount(bytes), facets);
    std::vector<StlFacet> all = stlFacets(bytes);
    size_t first = 0;
    for (const SceneSphere& s : scene.spheres) {
      expectSphere(all, first, s);
      first += kSphereFacetCount;
    }
    for (const SceneEdge& e : scene.edges) {
      expectCylinder(all, first, e);
      first += kCylinderFacetCount;
    }
  }
}

TEST(StlWorld, AGraphWithoutNodesIsAFileWithoutFacets) {
  Converted converted = convert("0 0\n", true);
  EXPECT_EQ(converted.bytes.size(), 84u);
  EXPECT_EQ(stlFault(converted.bytes), "");
  EXPECT_EQ(stlStatedCount(converted.bytes), 0u);
}

TEST(StlWorld, MoreFacetsThanTheCountHoldsAreRefusedBeforeTheFileIsTouched) {
  // 23,860,929 spheres of 180 facets still fit in 32 bits; one more does
  // not. The refusal comes before any shape is looked at, so the graph
  // needs no tables.
  EXPECT_LE(stlFacetCount(23860929, 0), kStlMostFacets);
  EXPECT_GT(stlFacetCount(23860930, 0), kStlMostFacets);
  EXPECT_LE(stlFacetCount(0, 89478485), kStlMostFacets);
  EXPECT_GT(stlFacetCount(0, 89478486), kStlMostFacets);
  ScratchDir dir;
  const std::string path = dir.write("g.stl", "an older file\n");
  LayoutGraph huge;
  huge.allocate(23860930, 0, 0, 0);  // the count alone
  RunEnded ended = runEnd([&] { writeStlWorld({.outputPath = path.c_str(), .graph = huge, .showEdges = false}); });
  EXPECT_EQ(ended.status, 1);
  EXPECT_EQ(ended.message, "the scene needs 4294967400 facets, more than the 4294967295 an stl file can count.\n");
  EXPECT_EQ(readFile(path), "an older file\n");
}

TEST(StlWorld, FilesThatCannotBeCreatedOrWritten) {
  ScratchDir dir;
  std::string input = dir.write("g.uugxyz", "1 0\n0 0 0\n");
  LayoutGraph graph;
  loadLayout(input.c_str(), graph);
  struct Case {
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {dir.path() + "/no/such/folder/g.stl", "can not create stl file.\n"},
      {dir.path(), "can not create stl file.\n"},
      {"/dev/full", "can not write stl file.\n"},
  };
  for (const Case& c : cases) {
    RunEnded ended = runEnd([&] { writeStlWorld({.outputPath = c.path.c_str(), .graph = graph}); });
    EXPECT_EQ(ended.status, 1) << c.path;
    EXPECT_EQ(ended.message, c.message) << c.path;
  }
}

}  // namespace
