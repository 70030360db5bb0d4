#include "scene/scene.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/fit.h"
#include "layout/layout_reader.h"
#include "vrml/vrml_world.h"
#include "support/test_support.h"

namespace {

using Vec = std::array<double, 3>;

// A right-handed turn of `v` by `angle` about `axis`, as a VRML rotation
// field does it (Rodrigues' formula).
Vec rotate(Vec v, Vec axis, double angle) {
  double n = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
  Vec k{axis[0] / n, axis[1] / n, axis[2] / n};
  double c = std::cos(angle), s = std::sin(angle);
  double dot = k[0] * v[0] + k[1] * v[1] + k[2] * v[2];
  Vec cross{k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2], k[0] * v[1] - k[1] * v[0]};
  Vec out;
  for (size_t i = 0; i < 3; ++i) out[i] = v[i] * c + cross[i] * s + k[i] * dot * (1 - c);
  return out;
}

struct World {
  std::vector<Vec> spheres;
  struct Edge {
    Vec axis;  // the cylinder's axis after both rotations
    Vec middle;
    double height;
  };
  std::vector<Edge> edges;
};

// Reads the spheres and cylinders back from the text of a world.
World parse(const std::string& text) {
  World world;
  std::istringstream in(text);
  std::string line;
  Vec outerAxis{}, translation{};
  double outerAngle = 0, innerAngle = 0;
  bool inEdge = false;
  while (std::getline(in, line)) {
    double a, b, c, d;
    if (std::sscanf(line.c_str(), "    rotation 0 %lf %lf %lf", &b, &c, &d) == 3) {
      outerAxis = {0, b, c};
      outerAngle = d;
      inEdge = true;
    } else if (std::sscanf(line.c_str(), "    translation %lf %lf %lf", &a, &b, &c) == 3) {
      translation = {a, b, c};
      if (!inEdge) world.spheres.push_back(translation);
    } else if (std::sscanf(line.c_str(), "            rotation 1 0 0 %lf", &a) == 1) {
      innerAngle = a;
    } else if (std::sscanf(line.c_str(), "                        height %lf", &a) == 1) {
      Vec axis = rotate(rotate({0, 1, 0}, {1, 0, 0}, innerAngle), outerAxis, outerAngle);
      world.edges.push_back({axis, translation, a});
      inEdge = false;
    }
  }
  return world;
}

World convert(const std::string& layout, bool showEdges = true) {
  ScratchDir dir;
  std::string input = dir.write("g.uugxyz", layout);
  std::string output = dir.path() + "/g.wrl";
  LayoutGraph graph;
  loadLayout(input.c_str(), graph);
  fitToScene(graph, input);
  writeVrmlWorld({.outputPath = output.c_str(), .graph = graph, .showEdges = showEdges});
  return parse(readFile(output));
}

// The cylinder lies along the segment between the two spheres.
void expectAlong(const World::Edge& edge, const Vec& a, const Vec& b) {
  Vec d{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  double dot = 0;
  for (size_t i = 0; i < 3; ++i) {
    dot += edge.axis[i] * d[i] / length;
    EXPECT_NEAR(edge.middle[i], (a[i] + b[i]) / 2, 2e-6);
  }
  EXPECT_NEAR(std::fabs(dot), 1.0, 1e-5);
  EXPECT_NEAR(edge.height, length - 0.4, 2e-6);
}

TEST(Scene, EdgeAlongXAloneLiesAlongX) {
  World world = convert("2 1\n0 5 5 2\n10 5 5 1\n");
  ASSERT_EQ(world.edges.size(), 1u);
  expectAlong(world.edges[0], world.spheres[0], world.spheres[1]);
  EXPECT_NEAR(world.edges[0].axis[0], 1.0, 1e-6);
}

TEST(Scene, EdgesNearlyAlongXLieAlongTheirEdge) {
  // After the fit, dy and dz of these edges are tiny: six decimals of the
  // plain axis (0, dz, -dy) would lose its direction, or all of it.
  struct Case {
    const char* name;
    const char* far;  // the far end; the near one is at (0, 5, 5)
  };
  const Case cases[] = {
      {"one ulp of dy", "20 5.000000000000001 5"},
      {"one ulp of dz", "20 5 5.000000000000001"},
      {"millionths of dy and dz", "20 5.0000034 5.0000014"},
      {"just below 0.001", "20 5.000999 5.0009"},
      {"about 0.001", "20 5.001 5"},
      {"negative dy", "20 4.9999966 5.0000014"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World world = convert(std::string("2 1\n0 5 5 2\n") + c.far + " 1\n");
    ASSERT_EQ(world.edges.size(), 1u);
    const World::Edge& edge = world.edges[0];
    double x, y, z;
    ASSERT_EQ(std::sscanf(c.far, "%lf %lf %lf", &x, &y, &z), 3);
    Vec d{x, y - 5, z - 5};  // the fit keeps this layout's scale
    double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    double dot = (edge.axis[0] * d[0] + edge.axis[1] * d[1] + edge.axis[2] * d[2]) / length;
    // Within a few millionths of a radian of the edge: far below what a
    // browser shows, where a plain axis of six decimals is off by degrees.
    EXPECT_GT(std::fabs(dot), 1 - 1e-11);
    EXPECT_NEAR(edge.height, 19.6, 1e-6);
  }
}

TEST(Scene, AnEdgeIsDrawnOnlyWithAHeightSixDecimalsShow) {
  struct Case {
    const char* far;  // the near end is at (0, 0, 0); a third node fixes the scale
    size_t edges;
  };
  const Case cases[] = {{"0.4", 0}, {"0.4000000000000001", 0}, {"0.4000004", 0}, {"0.400002", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.far);
    World world = convert(std::string("3 1\n0 0 0 2\n") + c.far + " 0 0 1\n0 0 20\n");
    EXPECT_EQ(world.edges.size(), c.edges);
    if (c.edges == 1) {
      EXPECT_NEAR(world.edges[0].height, 0.000002, 1e-12);
    }
  }
}

TEST(Scene, EveryCylinderLiesAlongItsEdge) {
  // Edges in every direction, negative dy and dy of zero among them.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> coordinate(-3, 3);
  const int nodes = 40;
  std::string layout = std::to_string(nodes) + " 200\n";
  std::vector<std::vector<int>> neighbours(nodes);
  for (int i = 0; i < nodes; ++i) {
    for (int k = 1; k <= 4; ++k) neighbours[static_cast<size_t>(i)].push_back((i + k * 7) % nodes + 1);
  }
  std::vector<Vec> positions;
  for (int i = 0; i < nodes; ++i) {
    Vec p{double(coordinate(random)), double(coordinate(random)), double(coordinate(random))};
    positions.push_back(p);
    layout += std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
    for (int n : neighbours[static_cast<size_t>(i)]) layout += " " + std::to_string(n);
    layout += "\n";
  }
  World world = convert(layout);
  size_t e = 0;
  for (int j = 0; j < nodes; ++j) {
    for (int n1 : neighbours[static_cast<size_t>(j)]) {
      int n = n1 - 1;
      if (n <= j) continue;
      Vec a = world.spheres[static_cast<size_t>(j)], b = world.spheres[static_cast<size_t>(n)];
      double dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
      if (std::sqrt(dx * dx + dy * dy + dz * dz) <= 0.4 + 1e-5) continue;  // too short: not drawn
      ASSERT_LT(e, world.edges.size());
      SCOPED_TRACE("edge " + std::to_string(j) + "-" + std::to_string(n));
      expectAlong(world.edges[e++], a, b);
    }
  }
  EXPECT_EQ(e, world.edges.size());
}

TEST(Scene, ShowEdgesOffWritesNoCylinder) {
  World world = convert("2 1\n0 0 0 2\n1 1 1 1\n", false);
  EXPECT_EQ(world.spheres.size(), 2u);
  EXPECT_TRUE(world.edges.empty());
}

}  // namespace
