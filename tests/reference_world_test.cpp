// The world written through the fast paths (own number formatter, block
// templates, one output buffer) must equal, byte for byte, the world a plain
// implementation writes with one snprintf("%f") per line, on random layouts
// that reach every case of the composition.

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "layout/layout_reader.h"
#include "support/test_support.h"
#include "geometry/fit.h"
#include "scene/scene.h"
#include "vrml/vrml_world.h"

namespace {

// Gathers the expected text in memory. Each call appends one piece and returns the object, so
// calls chain in the order the lines appear in the world.
struct Line {
  std::string text;
  template <typename... Args>
  Line& operator()(const char* format, Args... args) {
    if constexpr (sizeof...(Args) == 0) {
      text += format;  // a fixed line: no conversions, and no "%%" in any of them
    } else {
      // snprintf cuts whatever does not fit, so a formatted line must stay under 2048 characters.
      char buffer[2048];
      std::snprintf(buffer, sizeof buffer, format, args...);
      text += buffer;
    }
    return *this;
  }
};

// The world of a loaded graph, straight from the block tables.
std::string referenceWorld(LayoutGraph& g, bool showEdges, bool showLabels) {
  int32_t n = g.nodeCount();
  const ConstPositionTable p = g.positions();
  // Copies, so the scaling below leaves the graph's own positions as they were loaded.
  std::vector<double> x(p.x, p.x + n), y(p.y, p.y + n), z(p.z, p.z + n);
  if (n > 0) {
    std::vector<double>* axes[3] = {&x, &y, &z};
    // d becomes the largest extent of the three axes. One scale for all keeps the proportions:
    // extents 10, 4 and 0 become 20, 8 and 0.
    double low[3], high[3], d = 0;
    for (int a = 0; a < 3; ++a) {
      low[a] = high[a] = (*axes[a])[0];
      for (int32_t i = 1; i < n; ++i) {
        double v = (*axes[a])[static_cast<size_t>(i)];
        if (v <= low[a]) low[a] = v;
        if (v >= high[a]) high[a] = v;
      }
      d = std::max(d, high[a] - low[a]);
    }
    for (int a = 0; a < 3; ++a) {
      // A single node, or nodes that all coincide, give d == 0 and go to 0 instead of dividing by
      // zero.
      for (double& v : *axes[a]) v = d == 0 ? 0.0 : 20.0 * (v - low[a]) / d;
      // Centres on the mean of the nodes, not the middle of the box: scaled values 0, 0 and 20
      // have mean 6.67 and end at -6.67, -6.67 and 13.33.
      double sum = 0;
      for (double v : *axes[a]) sum += v;
      double mean = sum / static_cast<double>(n);
      for (double& v : *axes[a]) v -= mean;
    }
  }
  Line w;
  w("#VRML V2.0 utf8\n")("#Please view this file in a VRML viewer.\n")(
      "#You can obtain a free one from https://castle-engine.io/castle-model-viewer\n");
  w("WorldInfo {\n")("    title \" %s \"\n", "Vantrel")("    info \" %s \"\n",
                                                        "Written by Vantrel from a 3D graph layout")("}\n");
  w("Viewpoint {\n")("    description \"tovi\"\n")("    position 0.0 0.0 %f\n", 20.0)("}\n");
  w("Background {\n")("    skyColor %s\n", "0 0 0")("}\n");
  for (int32_t i = 0; i < n; ++i) {
    size_t k = static_cast<size_t>(i);
    w("Transform {\n")("    translation %f %f %f\n", x[k], y[k], z[k])("    children [\n");
    if (showLabels) {
      w("        Shape {\n")("            appearance Appearance {\n")("                material Material {\n")(
          "                    diffuseColor %s\n",
          "0 0 1")("                }\n")("            }\n")("            geometry Text {\n")(
          "                string [ \"%d\" ]\n", i)("                fontStyle FontStyle {\n")(
          "                    size %f\n", 0.6)("                }\n")("            }\n")("        }\n");
    }
    // The list's first entry stands for the node itself, so a node without neighbours has radius
    // 0.2 and one with three more entries sqrt(4) * 0.2 = 0.4.
    w("        Shape {\n")("            appearance Appearance {\n")("                material Material {\n")(
        "                    diffuseColor %s\n", "1 0.95 0.7")("                    transparency %f\n", 0.5)(
        "                }\n")("            }\n")("            geometry Sphere {\n")(
        "                radius %f\n",
        std::sqrt(static_cast<double>(g.listLength(i))) * 0.2)("            }\n")("        }\n")("    ]\n")("}\n");
  }
  for (int32_t j = 0; showEdges && j < n; ++j) {
    for (int32_t k = 1; k < g.listLength(j); ++k) {
      int32_t m = g.list(j)[static_cast<size_t>(k)];
      // Draws a pair from its lower-numbered end only, which also drops self entries. A neighbour
      // listed twice there is drawn twice.
      if (m <= j) continue;
      size_t a = static_cast<size_t>(j), b = static_cast<size_t>(m);
      double mx = (x[a] + x[b]) * 0.5, my = (y[a] + y[b]) * 0.5, mz = (z[a] + z[b]) * 0.5;
      double dx = x[b] - x[a], dy = y[b] - y[a], dz = z[b] - z[a];
      double length = std::sqrt(dz * dz + dy * dy + dx * dx);
      // Both ends are shortened by 0.2, so nothing would be left to draw. This also keeps a zero
      // length out of the division for the outer angle.
      if (length <= 0.4) continue;
      // Tested on the printed text: length 0.4000004 prints as 0.000000 and is skipped, while
      // 0.400002 prints as 0.000002 and is drawn.
      char height[64];
      std::snprintf(height, sizeof height, "%f", length - 2 * 0.2);
      if (std::string(height) == "0.000000") continue;  // a cylinder needs a height above zero
      // The inner turn about x brings the upright cylinder onto the line of (0, dy, dz); the outer
      // one, about an axis across that line, leans it towards x. For (3, 4, 0), inner is 0 and
      // outer asin(0.6) about -z, which gives (0.6, 0.8, 0). A negative dy yields the opposite
      // direction, the same line for a cylinder.
      double inner = std::atan(dz / dy), axisY = dz, axisZ = -dy;
      double larger = std::max(std::fabs(dz), std::fabs(dy));
      // Along x alone, 0/0 has made inner NaN and the axis has no length, so both are replaced.
      if (dy == 0 && dz == 0) {
        inner = 0;
        axisZ = -1;
      } else if (larger < 0.001) {  // too short an axis for six decimals: scaled up
        // With dy 0.0000034 and dz 0.0000014 the axis becomes (0.411765, -1) instead of printing
        // as (0.000001, -0.000003).
        axisY = dz / larger;
        axisZ = -dy / larger;
      }
      double outer = std::asin(dx / length);
      w("Transform {\n")("    rotation 0 %f %f %f\n", axisY, axisZ, outer)(
          "    translation %f %f %f\n", mx, my, mz)("    children [\n")("        Transform {\n")(
          "            rotation 1 0 0 %f\n", inner)("            children [\n")("                Shape {\n")(
          "                    appearance Appearance {\n")("                        material Material {\n")(
          "                            diffuseColor %s\n", "0.5 0.5 1")(
          "                            transparency %f\n",
          0.5)("                        }\n")("                    }\n")("                    geometry Cylinder {\n")(
          "                        height %f\n", length - 2 * 0.2)("                        radius %f\n", 0.1)(
          "                    }\n")("                }\n")("            ]\n")("        }\n")("    ]\n")("}\n");
    }
  }
  w("\n")("# End of file!\n");
  return w.text;
}

// A layout with every kind of coordinate word and neighbour entry: points on
// a small grid (coincident ends, edges along single axes, zero dy), random
// magnitudes, duplicates, self ids, ids of 0, one-sided edges.
std::string randomLayout(std::mt19937_64& random, int nodes) {
  std::uniform_int_distribution<int> grid(-2, 2), kind(0, 3), pick(0, nodes);
  std::uniform_real_distribution<double> wide(-1e6, 1e6), unit(-1, 1);
  // The second header number is nominal: the entries per node are drawn separately, 0 to 6 of
  // them.
  std::string text = std::to_string(nodes) + " " + std::to_string(nodes * 3) + "\n";
  char word[64];
  for (int i = 0; i < nodes; ++i) {
    for (int a = 0; a < 3; ++a) {
      int k = kind(random);
      double v = k == 0 ? grid(random) : k == 1 ? wide(random) : k == 2 ? unit(random) * 1e-3 : unit(random);
      // Seventeen significant digits let a double be read back exactly.
      std::snprintf(word, sizeof word, k == 0 ? "%.0f " : "%.17g ", v);
      text += word;
    }
    int count = static_cast<int>(random() % 7);
    for (int c = 0; c < count; ++c) text += std::to_string(pick(random)) + " ";
    text += "\n";
  }
  return text;
}

TEST(ReferenceWorld, FastPathsWriteWhatPlainPrintfWrites) {
  // One seeded generator serves all the rounds, so an added draw changes every later layout.
  std::mt19937_64 random(4242);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ScratchDir dir;
    std::string input = dir.write("g.uugxyz", randomLayout(random, 1 + round * 5));
    // Ten rounds in a row cover all four combinations; both are off in round 9.
    bool showEdges = round % 5 != 4, showLabels = round % 2 == 0;
    // Loaded twice because the reference does its own fit and must start from positions that
    // fitToScene has not handled.
    LayoutGraph expectedGraph, graph;
    loadLayout(input.c_str(), expectedGraph);
    std::string expected = referenceWorld(expectedGraph, showEdges, showLabels);
    loadLayout(input.c_str(), graph);
    std::string output = dir.path() + "/g.wrl";
    fitToScene(graph, input);
    writeVrmlWorld({.outputPath = output.c_str(), .graph = graph, .showEdges = showEdges, .showLabels = showLabels});
    ASSERT_EQ(readFile(output), expected);
  }
}

}  // namespace
