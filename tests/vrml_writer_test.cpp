/*
 * Drives VrmlWriter on real paths and compares the text it leaves with literal VRML. Tests of
 * block text go through writeWith, which opens a writer, hands it to a callback, closes it and
 * reads the file back; the callback is a plain function pointer, so those lambdas capture nothing.
 * The last tests construct the writer themselves to see an existing file replaced and to check the
 * status and message of runs that fail.
 */
#include "vrml/vrml_writer.h"

#include <algorithm>
#include <array>
#include <string>

#include "support/test_support.h"

namespace {

// A writer with the style of every world, on a file in a scratch folder.
std::string writeWith(bool showLabels, void (*blocks)(VrmlWriter&)) {
  ScratchDir dir;
  std::string path = dir.path() + "/w.wrl";
  {
    VrmlWriter writer(path.c_str(), kSceneStyle, showLabels);
    blocks(writer);
    // Has to come before the read: as the test of an existing file shows, new content replaces the
    // old at close.
    writer.close();
  }
  // The text is copied out before dir is destroyed and takes the file with it.
  return readFile(path);
}

// A sphere of the given centre and size factor, labelled with its index.
SceneSphere sphereAt(int32_t index, double x, double y, double z, double sizeFactor) {
  // A factor of 2 gives the radius 0.4 seen in kLabelledNode, so the unit is 0.2.
  return {index, x, y, z, sizeFactor, sizeFactor * kSceneStyle.nodeRadiusUnit};
}

// The scene's edge between two centres.
SceneEdge edgeBetween(std::array<double, 3> from, std::array<double, 3> to) {
  // Lays the two points out as coordinate columns, with the start at index 0 and the end at index
  // 1.
  double x[2] = {from[0], to[0]}, y[2] = {from[1], to[1]}, z[2] = {from[2], to[2]};
  SceneEdge edge;
  sceneEdgeBetween(PositionTable{x, y, z}, 0, 1, edge);
  return edge;
}

const char* const kLabelledNode =
    "Transform {\n"
    "    translation 1.500000 -2.250000 0.125000\n"
    "    children [\n"
    "        Shape {\n"
    "            appearance Appearance {\n"
    "                material Material {\n"
    "                    diffuseColor 0 0 1\n"
    "                }\n"
    "            }\n"
    "            geometry Text {\n"
    "                string [ \"7\" ]\n"
    "                fontStyle FontStyle {\n"
    "                    size 0.600000\n"
    "                }\n"
    "            }\n"
    "        }\n"
    "        Shape {\n"
    "            appearance Appearance {\n"
    "                material Material {\n"
    "                    diffuseColor 1 0.95 0.7\n"
    "                    transparency 0.500000\n"
    "                }\n"
    "            }\n"
    "            geometry Sphere {\n"
    "                radius 0.400000\n"
    "            }\n"
    "        }\n"
    "    ]\n"
    "}\n";

TEST(VrmlWriter, NodeBlockWithLabel) {
  EXPECT_EQ(writeWith(true, [](VrmlWriter& w) { w.sphere(sphereAt(7, 1.5, -2.25, 0.125, 2)); }), kLabelledNode);
}

TEST(VrmlWriter, NodeBlockWithoutLabelDropsTheLabelShape) {
  std::string expected = kLabelledNode;
  size_t from = expected.find("        Shape {\n");
  size_t to = expected.find("        Shape {\n", from + 1);
  // The label is the first Shape in the block, so the cut runs from it up to the start of the
  // sphere's Shape.
  expected.erase(from, to - from);
  std::string text = writeWith(false, [](VrmlWriter& w) { w.sphere(sphereAt(7, 1.5, -2.25, 0.125, 2)); });
  EXPECT_EQ(text, expected);
  // The labelled block has 29 lines and the label Shape 13, which leaves 16.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 16);
}

// The edge (2, 1, 2) has length 3, so 0.2 taken off each end leaves the height 2.6, centred at (1,
// 0.5, 1). A VRML cylinder stands along y: the inner rotation tilts it about x towards z by
// atan(2/1) = 1.107149, and the outer one, about (0, 2, -1), turns it towards x by asin(2/3) =
// 0.729728.
TEST(VrmlWriter, EdgeBlock) {
  const char* expected =
      "Transform {\n"
      "    rotation 0 2.000000 -1.000000 0.729728\n"
      "    translation 1.000000 0.500000 1.000000\n"
      "    children [\n"
      "        Transform {\n"
      "            rotation 1 0 0 1.107149\n"
      "            children [\n"
      "                Shape {\n"
      "                    appearance Appearance {\n"
      "                        material Material {\n"
      "                            diffuseColor 0.5 0.5 1\n"
      "                            transparency 0.500000\n"
      "                        }\n"
      "                    }\n"
      "                    geometry Cylinder {\n"
      "                        height 2.600000\n"
      "                        radius 0.100000\n"
      "                    }\n"
      "                }\n"
      "            ]\n"
      "        }\n"
      "    ]\n"
      "}\n";
  EXPECT_EQ(writeWith(false, [](VrmlWriter& w) { w.edge(edgeBetween({0, 0, 0}, {2, 1, 2})); }), expected);
}

TEST(VrmlWriter, FixedBlocksAndNumbersAsWritten) {
  std::string text = writeWith(false, [](VrmlWriter& w) {
    w.writeHeader();
    w.writeWorldInfo("Vantrel", "credit");
    w.writeViewpoint(20.0);
    w.writeBackground("0 0 0");
    w.edge(edgeBetween({0, 0, 0}, {0, 0, 1}));  // axis (1, -0): a negative zero is written -0.000000
    // A coordinate this large must still come out in fixed-point form, without an exponent.
    w.sphere(sphereAt(0, 1e9, 0, 0, 1));
    w.writeTrailer();
  });
  EXPECT_EQ(text.rfind("#VRML V2.0 utf8\n#Please view this file in a VRML viewer.\n"
                       "#You can obtain a free one from https://",
                       0),
            0u);
  // One search over adjoining blocks also fixes their order and that nothing stands between them.
  EXPECT_NE(text.find("\nWorldInfo {\n    title \" Vantrel \"\n    info \" credit \"\n}\n"
                      "Viewpoint {\n    description \"tovi\"\n    position 0.0 0.0 20.000000\n}\n"
                      "Background {\n    skyColor 0 0 0\n}\nTransform {\n"),
            std::string::npos);
  EXPECT_NE(text.find("    rotation 0 1.000000 -0.000000 0.000000\n"), std::string::npos);
  EXPECT_NE(text.find("    translation 1000000000.000000 0.000000 0.000000\n"), std::string::npos);
  EXPECT_NE(text.find("radius 0.200000\n"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 18), "}\n\n# End of file!\n");
}

TEST(VrmlWriter, ExistingFileIsReplacedWhenTheWorldIsClosed) {
  ScratchDir dir;
  std::string path = dir.write("old.wrl", "old content that is longer than nothing");
  VrmlWriter writer(path.c_str(), kSceneStyle, false);
  writer.writeHeader();
  // The header is already written, yet the path still shows the old text until close.
  EXPECT_EQ(readFile(path), "old content that is longer than nothing");
  writer.close();
  EXPECT_EQ(readFile(path).rfind("#VRML V2.0 utf8\n", 0), 0u);
}

TEST(VrmlWriter, FilesThatCannotBeCreated) {
  ScratchDir dir;
  // A missing parent folder and a path that is itself a folder both fail in the constructor, with
  // the same message.
  for (std::string path : {dir.path() + "/no/such/folder/w.wrl", dir.path()}) {
    RunEnded ended = runEnd([&] { VrmlWriter writer(path.c_str(), kSceneStyle, false); });
    EXPECT_EQ(ended.status, 1);
    EXPECT_EQ(ended.message, "can not create vrml file.\n");
  }
}

TEST(VrmlWriter, AFailedWriteIsReported) {
  RunEnded ended = runEnd([] {
    // On Linux this device opens normally but refuses writes for lack of space, so the failure
    // comes after construction.
    VrmlWriter writer("/dev/full", kSceneStyle, false);
    writer.writeHeader();
    writer.close();
  });
  EXPECT_EQ(ended.status, 1);
  EXPECT_EQ(ended.message, "can not write vrml file.\n");
}

}  // namespace
