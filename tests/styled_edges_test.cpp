// The edges of a world with an edge table, in each format that draws them:
// their colours and widths (scene/edge_styling.h) as each format writes
// them, the bytes of a table that styles nothing, and the same bytes on
// every pool.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "app/output_format.h"
#include "support/edge_fixture.h"
#include "support/test_support.h"
#include "vrml/vrml_world.h"

namespace {

std::string writeWorld(const WorldFormat& format, const LayoutGraph& graph, const EdgeTable* edges, int workers = 1) {
  ScratchDir dir;
  const std::string path = dir.path() + "/w" + std::string(format.extension);
  WorkerPool pool(workers);
  format.write({.outputPath = path.c_str(), .graph = graph, .pool = &pool, .edges = edges});
  return readFile(path);
}

// Three edges by type and weight, one edge without a row.
EdgeTable typedTable(int32_t nodes) {
  return edgeTableOf(false, {"type", "weight"}, {{0, 1, {"road", "1"}}, {3, 0, {"rail", "31"}}, {0, 2, {"road", "16"}}},
                     nodes);
}

}  // namespace

TEST(StyledEdges, AVrmlEdgeUsesItsColoursMaterialAndTakesItsRadius) {
  const LayoutGraph graph = starLayout(4);
  const EdgeTable table = typedTable(graph.nodeCount());
  const std::string world = writeWorld(kVrmlFormat, graph, &table);
  // Each colour's Material once, before the nodes; the style's last.
  const std::string materials =
      "Switch {\n"
      "    whichChoice -1\n"
      "    choice [\n"
      "        Shape {\n"
      "            appearance Appearance {\n"
      "                material DEF EdgeColour0 Material {\n"
      "                    diffuseColor 0.901961 0.623529 0.000000\n"
      "                    transparency 0.500000\n"
      "                }\n"
      "            }\n"
      "        }\n"
      "        Shape {\n"
      "            appearance Appearance {\n"
      "                material DEF EdgeColour1 Material {\n"
      "                    diffuseColor 0.337255 0.705882 0.913725\n"
      "                    transparency 0.500000\n"
      "                }\n"
      "            }\n"
      "        }\n"
      "        Shape {\n"
      "            appearance Appearance {\n"
      "                material DEF EdgeColour2 Material {\n"
      "                    diffuseColor 0.5 0.5 1\n"
      "                    transparency 0.500000\n"
      "                }\n"
      "            }\n"
      "        }\n"
      "    ]\n"
      "}\n"
      "Transform {\n";
  EXPECT_NE(world.find("}\n" + materials), std::string::npos) << world.substr(0, 1500);
  EXPECT_LT(world.find(materials), world.find("Sphere"));
  const std::regex edgeBlock(
      "            children \\[\n"
      "                Shape \\{\n"
      "                    appearance Appearance \\{\n"
      "                        material USE (EdgeColour[0-9])\n"
      "                    \\}\n"
      "                    geometry Cylinder \\{\n"
      "                        height [0-9.]+\n"
      "                        radius ([0-9.]+)\n"
      "                    \\}\n");
  std::vector<std::string> looks;
  for (std::sregex_iterator at(world.begin(), world.end(), edgeBlock), end; at != end; ++at)
    looks.push_back((*at)[1].str() + " " + (*at)[2].str());
  const std::vector<std::string> expected = {"EdgeColour0 0.050000", "EdgeColour0 0.175000", "EdgeColour1 0.300000",
                                             "EdgeColour2 0.100000"};
  EXPECT_EQ(looks, expected);
  // The spheres' materials alone stand inline.
  size_t inline_ = 0;
  for (size_t at = world.find("material Material"); at != std::string::npos;
       at = world.find("material Material", at + 1))
    ++inline_;
  EXPECT_EQ(inline_, 5u);
}

TEST(StyledEdges, ATableThatStylesNothingLeavesEveryByte) {
  // No colour column and no numeric weight: each format's bytes as without
  // a table.
  const LayoutGraph graph = starLayout(5);
  const EdgeTable table =
      edgeTableOf(false, {"label", "weight"}, {{0, 1, {"a", "heavy"}}, {2, 0, {"b", "1"}}}, graph.nodeCount());
  for (const WorldFormat* format : worldFormats()) {
    EXPECT_EQ(writeWorld(*format, graph, &table), writeWorld(*format, graph, nullptr)) << format->extension;
  }
}

TEST(StyledEdges, EveryPoolWritesTheSameBytes) {
  // Enough edges for many ranges of every format, coloured and sized.
  const LayoutGraph graph = starLayout(30000);
  std::vector<EdgeFixtureRow> rows;
  for (int32_t k = 1; k <= 30000; ++k) {
    if (k % 7 != 0) rows.push_back({k, 0, {k % 3 == 0 ? "a" : "b", std::to_string(k % 101)}});
  }
  const EdgeTable table = edgeTableOf(false, {"kind", "weight"}, rows, graph.nodeCount());
  for (const WorldFormat* format : worldFormats()) {
    const std::string one = writeWorld(*format, graph, &table, 1);
    const bool styled = format->extension != ".stl" && format->extension != ".html";
    EXPECT_EQ(one != writeWorld(*format, graph, nullptr, 1), styled) << format->extension;
    for (int workers : {2, 5}) {
      EXPECT_EQ(writeWorld(*format, graph, &table, workers), one) << format->extension << " on " << workers;
    }
  }
}
