// The edges of a world with an edge table, in each format that draws them:
// their colours and widths (scene/edge_styling.h) as each format writes
// them, the bytes of a table that styles nothing, and the same bytes on
// every pool.

#include <gtest/gtest.h>

#include <cstring>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "app/output_format.h"
#include "gltf/gltf_document.h"
#include "gltf/gltf_world.h"
#include "support/gltf_checks.h"
#include "support/edge_fixture.h"
#include "support/test_support.h"
#include "stl/stl_world.h"
#include "vrml/vrml_world.h"

namespace {

// Writes one world into a scratch directory and returns the file's bytes. A null `edges` writes
// the world as it is without a table, which the tests use for comparison. The directory is a
// local, so the file has to be read back before this returns.
std::string writeWorld(const WorldFormat& format, const LayoutGraph& graph, const EdgeTable* edges, int workers = 1) {
  ScratchDir dir;
  const std::string path = dir.path() + "/w" + std::string(format.extension);
  WorkerPool pool(workers);
  format.write({.outputPath = path.c_str(), .graph = graph, .pool = &pool, .edges = edges});
  return readFile(path);
}

// Three edges by type and weight, one edge without a row.
EdgeTable typedTable(int32_t nodes) {
  // The table is undirected, so the row 3 to 0 belongs to the drawn edge 0-3. Weights run from 1
  // to 31, which puts 16 exactly halfway, and in a star of four leaves the edge 0-4 is the one
  // without a row.
  return edgeTableOf(false, {"type", "weight"}, {{0, 1, {"road", "1"}}, {3, 0, {"rail", "31"}}, {0, 2, {"road", "16"}}},
                     nodes);
}

// Parses and checks a glTF world for the tests that look inside it. The expectations don't stop
// the test: a problem is reported and the file handed back as far as it was read.
GltfFile readWorld(const std::string& bytes) {
  GltfFile file;
  EXPECT_EQ(readGltf(bytes, file), "");
  EXPECT_EQ(checkGltf(file), "");
  return file;
}

// JSON numbers are held as doubles, so an index read from the document is cast here, in one place.
// It must be a whole number below the list's size; nothing is tested again.
const JsonValue& at(const JsonValue& list, double index) { return list.items[static_cast<size_t>(index)]; }

// Float `k` of element `element` of accessor `accessor` (tightly packed).
float accessorFloat(const GltfFile& f, double accessor, int64_t element, int k) {
  // Follows accessor to buffer view to bytes. Only the view's byteOffset is added, so the accessor
  // must begin at its view's first byte. For a VEC3, element 2 with k = 0 lies 4 * (2 * 3 + 0) =
  // 24 bytes past that.
  const JsonValue& a = at(*f.json.get("accessors"), accessor);
  const JsonValue& view = at(*f.json.get("bufferViews"), a.get("bufferView")->value);
  const int components = a.get("type")->text == "VEC4" ? 4 : 3;
  const auto offset =
      static_cast<size_t>(view.get("byteOffset")->value) + static_cast<size_t>(4 * (element * components + k));
  float value;
  // Copied rather than read through a float pointer, since the buffer is plain characters.
  std::memcpy(&value, f.buffer.data() + offset, 4);
  return value;
}

}  // namespace

// Follows one small star through the VRML text: two road edges share a colour, the rail edge has
// its own, and the edge without a row falls back to the style's look.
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
  // A Switch whose whichChoice is -1 draws none of its choices, but the names given by DEF inside
  // it can still be used later. The two colours are the bytes over 255: 230 / 255 = 0.901961 and
  // 86 / 255 = 0.337255.
  EXPECT_NE(world.find("}\n" + materials), std::string::npos) << world.substr(0, 1500);
  EXPECT_LT(world.find(materials), world.find("Sphere"));
  // Each edge's shape: its colour's Material by name, then its radius.
  EXPECT_NE(world.find("            children [\n"
                       "                Shape {\n"
                       "                    appearance Appearance {\n"
                       "                        material USE EdgeColour0\n"
                       "                    }\n"
                       "                    geometry Cylinder {\n"
                       "                        height "),
            std::string::npos);
  // Pairs each edge's colour name with its radius. `name` keeps the last USE seen, and a radius
  // line that comes after it belongs to the same shape.
  std::vector<std::string> looks;
  std::istringstream lines(world);
  std::string name;
  for (std::string line; std::getline(lines, line);) {
    char word[32];
    // sscanf returns 1 only when the fixed words matched and a name was stored. The width 31
    // leaves room in `word` for the closing zero.
    if (std::sscanf(line.c_str(), "                        material USE %31s", word) == 1) name = word;
    // (sscanf's blanks take any blanks: the spheres' radii, before the
    // first edge, are passed over.)
    if (!name.empty() && std::sscanf(line.c_str(), " radius %31s", word) == 1) looks.push_back(name + " " + word);
  }
  // In the layout's edge order. The radius is 0.1 * (0.5 + 2.5 * share), where share is the
  // weight's place between the least and the greatest: weight 1 gives 0.05, 16 gives 0.1 * 1.75 =
  // 0.175 and 31 gives 0.3. Without a row it stays 0.1.
  const std::vector<std::string> expected = {"EdgeColour0 0.050000", "EdgeColour0 0.175000", "EdgeColour1 0.300000",
                                             "EdgeColour2 0.100000"};
  EXPECT_EQ(looks, expected);
  // The spheres' materials alone stand inline.
  size_t inline_ = 0;
  // Edge shapes read "material USE" and the shared ones "material DEF", so this text matches
  // neither of them.
  for (size_t at = world.find("material Material"); at != std::string::npos;
       at = world.find("material Material", at + 1))
    ++inline_;
  // The centre and its four leaves.
  EXPECT_EQ(inline_, 5u);
}

TEST(StyledEdges, ATableThatStylesNothingLeavesEveryByte) {
  // No colour column and no numeric weight: a world's bytes as without a
  // table, and an STL file's always (a glTF scene carries the rows).
  const LayoutGraph graph = starLayout(5);
  // One field that is no number, "heavy", keeps the whole weight column from setting widths,
  // although the other row holds a 1.
  const EdgeTable table =
      edgeTableOf(false, {"label", "weight"}, {{0, 1, {"a", "heavy"}}, {2, 0, {"b", "1"}}}, graph.nodeCount());
  for (const WorldFormat* format : {&kVrmlFormat, &kStlFormat}) {
    EXPECT_EQ(writeWorld(*format, graph, &table), writeWorld(*format, graph, nullptr)) << format->extension;
  }
}

// Takes the output of a pool of one as the reference and compares larger pools with it byte by
// byte, so the order in which ranges finish must not show in the file.
TEST(StyledEdges, EveryPoolWritesTheSameBytes) {
  // Edges from every node, for many ranges of every format; past the glTF
  // threshold. Coloured and sized, one edge in seven without a row.
  const LayoutGraph graph = gridLayout(22);
  // Taking b > a gives a joined pair one row, from its lower end. The row itself runs from b to a,
  // against that order. Nodes 1 and 2 sum to 3, so their edge is an "x" of weight 1; nodes 3 and 4
  // sum to 7 and get no row.
  std::vector<EdgeFixtureRow> rows;
  for (int32_t a = 0; a < graph.nodeCount(); ++a) {
    for (const int32_t b : graph.list(a).subspan(1)) {
      if (b > a && (a + b) % 7 != 0) rows.push_back({b, a, {(a + b) % 3 == 0 ? "x" : "y", std::to_string(a % 101)}});
    }
  }
  const EdgeTable table = edgeTableOf(true, {"kind", "weight"}, rows, graph.nodeCount());
  for (const WorldFormat* format : {&kVrmlFormat, &kGlbFormat, &kGltfFormat}) {
    const std::string one = writeWorld(*format, graph, &table, 1);
    // Makes sure the table changes the output at all. Otherwise the comparisons below would also
    // hold for a writer that ignored it.
    EXPECT_NE(one, writeWorld(*format, graph, nullptr, 1)) << format->extension;
    for (int workers : {2, 5}) {
      EXPECT_EQ(writeWorld(*format, graph, &table, workers), one) << format->extension << " on " << workers;
    }
  }
}

// A small star gets one glTF node for each edge. In glTF the material hangs on the mesh's
// primitive and not on the node, so the colour is reached through node, mesh, primitive and
// material.
TEST(StyledEdges, AGltfEdgeNodeDrawsItsColoursCylinderAtItsWidthWithItsRows) {
  const LayoutGraph graph = starLayout(4);
  const EdgeTable table = typedTable(graph.nodeCount());
  const GltfFile f = readWorld(writeWorld(kGlbFormat, graph, &table));
  const JsonValue& nodes = *f.json.get("nodes");
  const JsonValue& meshes = *f.json.get("meshes");
  const JsonValue& materials = *f.json.get("materials");
  struct Expected {
    const char* name;
    const char* material;
    double radius;
    const char* rows;  // source, target, type, weight of each row
  };
  const Expected edges[] = {{"0-1", "edge #e69f00", 0.05, "0 1 road 1"},
                            {"0-2", "edge #e69f00", 0.175, "0 2 road 16"},
                            {"0-3", "edge #56b4e9", 0.3, "3 0 rail 31"},
                            {"0-4", "edge", 0.1, ""}};
  for (size_t e = 0; e < 4; ++e) {
    // starLayout(4) has five nodes, so the edges' entries begin at index 5.
    const JsonValue& node = nodes.items[5 + e];
    const Expected& expected = edges[e];
    EXPECT_EQ(node.get("name")->text, expected.name);
    const JsonValue& mesh = at(meshes, node.get("mesh")->value);
    EXPECT_EQ(mesh.get("name")->text, "cylinder");
    const JsonValue& material = at(materials, mesh.get("primitives")->items[0].get("material")->value);
    EXPECT_EQ(material.get("name")->text, expected.material) << expected.name;
    // Both sides are narrowed to float, because the file's decimals promise no more than that.
    // Items 0 and 2 are x and z, across the cylinder; item 1, along it, is not compared.
    EXPECT_EQ(static_cast<float>(node.get("scale")->items[0].value), static_cast<float>(expected.radius));
    EXPECT_EQ(static_cast<float>(node.get("scale")->items[2].value), static_cast<float>(expected.radius));
    std::string rows;
    // An edge without rows has no extras, which leaves `rows` empty as expected for 0-4. A row
    // keeps the direction it had in the table: 0-3 shows "3 0".
    if (const JsonValue* extras = node.get("extras")) {
      for (const JsonValue& row : extras->get("rows")->items) {
        rows += std::to_string(int(row.get("source")->value)) + " " + std::to_string(int(row.get("target")->value)) +
                " " + row.get("columns")->get("type")->text + " " + row.get("columns")->get("weight")->text;
      }
    }
    EXPECT_EQ(rows, expected.rows) << expected.name;
  }
  // The materials' colours: the palette's, and the style's as without a table.
  const JsonValue& road = *at(materials, 1).get("pbrMetallicRoughness")->get("baseColorFactor");
  // glTF colour factors are linear, so the palette's byte has to be converted before it is
  // compared.
  EXPECT_EQ(static_cast<float>(road.items[0].value), gltfLinearColour(230 / 255.0));
  EXPECT_EQ(road.items[3].value, 0.5f);
  const JsonValue& plain = *at(materials, 3).get("pbrMetallicRoughness")->get("baseColorFactor");
  EXPECT_EQ(static_cast<float>(plain.items[2].value), gltfLinearColour(1.0));
}

// Looks up the same colours, widths and rows in the instanced form, where they are arrays in edge
// order instead of properties of single nodes.
TEST(StyledEdges, InstancedEdgesCarryTheirColoursWidthsAndRows) {
  // Past the threshold: one edges node, its instances' colours in _COLOR_0
  // over a white material, their widths in SCALE, their rows in extras.
  const int32_t leaves = static_cast<int32_t>(kGltfInstancingThreshold / 2);
  const LayoutGraph graph = starLayout(leaves);
  // Two rows in opposite directions fall on the edge 0-1. Their weights are added, and the edge
  // shows road's colour although the rail row weighs more.
  const EdgeTable table =
      edgeTableOf(true, {"type", "weight"},
                  {{0, 1, {"road", "1"}}, {1, 0, {"rail", "2"}}, {3, 0, {"rail", "31"}}, {0, 2, {"road", "16"}}},
                  graph.nodeCount());
  for (const WorldFormat* format : {&kGlbFormat, &kGltfFormat}) {
    const GltfFile f = readWorld(writeWorld(*format, graph, &table));
    const JsonValue& edges = f.json.get("nodes")->items[1];
    // Asserted, since the lines below dereference what they look up in this node.
    ASSERT_EQ(edges.get("name")->text, "edges");
    const JsonValue& attributes = *edges.get("extensions")->get("EXT_mesh_gpu_instancing")->get("attributes");
    ASSERT_NE(attributes.get("_COLOR_0"), nullptr);
    const double colours = attributes.get("_COLOR_0")->value;
    const double scales = attributes.get("SCALE")->value;
    // 0-1 weighs 1 + 2, the least; 0-3 the most.
    const float expected[4][2] = {
        {gltfLinearColour(230 / 255.0), 0.05f},
        {gltfLinearColour(230 / 255.0), static_cast<float>(0.1 * (0.5 + 2.5 * (16.0 - 3) / 28))},
        {gltfLinearColour(86 / 255.0), 0.3f},
        {gltfLinearColour(0.5), 0.1f}};
    for (int e = 0; e < 4; ++e) {
      EXPECT_EQ(accessorFloat(f, colours, e, 0), expected[e][0]) << format->extension << " " << e;
      EXPECT_EQ(accessorFloat(f, scales, e, 0), expected[e][1]) << format->extension << " " << e;
    }
    // The last instance has no row and keeps the style's radius, so the defaults reach the end of
    // the array.
    EXPECT_EQ(accessorFloat(f, scales, leaves - 1, 0), 0.1f);
    const JsonValue& material = at(*f.json.get("materials"), 1);
    EXPECT_EQ(material.get("name")->text, "edge");
    // A factor of 1 leaves the instance's own colour unchanged where the two are multiplied.
    EXPECT_EQ(material.get("pbrMetallicRoughness")->get("baseColorFactor")->items[0].value, 1.0);

    const JsonValue& extras = *edges.get("extras");
    // Joins at most `count` numbers and stops at the list's end. Asking for five therefore also
    // shows that `sources` and `targets` hold just four.
    const auto numbers = [](const JsonValue& list, size_t count) {
      std::string text;
      for (size_t k = 0; k < count && k < list.size(); ++k) text += std::to_string(int(list.items[k].value)) + " ";
      return text;
    };
    ASSERT_EQ(extras.get("rowCounts")->size(), size_t(leaves));
    // Rows lie one after another in edge order, not in table order, and an edge's first row is
    // found by adding the counts before it. Edge 0-3 is third, so its row is at 2 + 1 = 3, where
    // source 3 and target 0 stand.
    EXPECT_EQ(numbers(*extras.get("rowCounts"), 5), "2 1 1 0 0 ");
    EXPECT_EQ(numbers(*extras.get("sources"), 5), "0 1 0 3 ");
    EXPECT_EQ(numbers(*extras.get("targets"), 5), "1 0 2 0 ");
    std::string types;
    for (const JsonValue& type : extras.get("columns")->get("type")->items) types += type.text + " ";
    EXPECT_EQ(types, "road rail road rail ");
    // Entry 1 is the second row of the edge 0-1: fields stay text and are not summed, although the
    // width uses the sum.
    EXPECT_EQ(extras.get("columns")->get("weight")->items[1].text, "2");
  }
}
