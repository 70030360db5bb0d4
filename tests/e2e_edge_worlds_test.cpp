// The edges' colours and widths of -edges TABLE through the real binary:
// vantrel-layout's tables of a directed graph (a reciprocal pair) and an
// undirected one give the VRML world and the glTF scenes of
// tests/e2e/worlds byte for byte, on every thread count and into a pipe;
// columns that style nothing leave a world as without a table.

#include <cmath>
#include <string>
#include <vector>

#include "support/launch.h"
#include "support/test_support.h"

namespace {

const std::string kEdges = std::string(VANTREL_TEST_DATA) + "/edges/";
const std::string kWorlds = std::string(VANTREL_TEST_DATA) + "/worlds/";

struct Fixture {
  ScratchDir dir;
  explicit Fixture(const std::string& graph) {
    for (const char* ending : {".uugxyz", ".edges.tsv"}) dir.write(graph + ending, readFile(kEdges + graph + ending));
  }
  Result run(std::vector<std::string> words) const {
    Launch launch{dir.path(), std::move(words)};
    launch.captureStderr = true;
    return ::run(launch);
  }
  std::string file(const std::string& name) const { return readFile(dir.path() + "/" + name); }
};

}  // namespace

TEST(EndToEndEdgeWorlds, EachFormatDrawsTheTablesColoursAndWidths) {
  struct Case {
    std::string graph, world;
  };
  // The expected files come from tests/e2e/regenerate.sh.
  const Case cases[] = {
      {"directed", "directed-edges.wrl"}, {"directed", "directed-edges.gltf"}, {"undirected", "undirected-edges.glb"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.world);
    const Fixture f(c.graph);
    const std::string extension = c.world.substr(c.world.rfind('.'));
    const std::string expected = readFile(kWorlds + c.world);
    for (const char* threads : {"1", "4"}) {
      const Result r = f.run(
          {"-in", c.graph + ".uugxyz", "-edges", c.graph + ".edges.tsv", "-threads", threads, "-out", "t" + extension});
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      EXPECT_TRUE(f.file("t" + extension) == expected) << threads << " threads";
    }
    const Result piped = f.run(
        {"-in", c.graph + ".uugxyz", "-edges", c.graph + ".edges.tsv", "-format", extension.substr(1), "-out", "-"});
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_TRUE(piped.out == expected) << "into a pipe";
  }
}

TEST(EndToEndEdgeWorlds, ColumnsThatStyleNothingLeaveTheWorld) {
  // `count` is neither a colour column nor `weight`; without edges the
  // table has nothing to style.
  const Fixture f("directed");
  const Result plain = f.run({"-in", "directed.uugxyz", "-out", "plain.wrl"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::vector<std::vector<std::string>> variants = {
      {"-edgecolumns", "count", "-out", "t.wrl"},
  };
  for (const auto& variant : variants) {
    std::vector<std::string> words = {"-in", "directed.uugxyz", "-edges", "directed.edges.tsv"};
    words.insert(words.end(), variant.begin(), variant.end());
    const Result r = f.run(words);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(f.file("t.wrl") == f.file("plain.wrl")) << variant[1];
  }
  const Result bare = f.run({"-in", "directed.uugxyz", "-showedge", "false", "-out", "b.glb"});
  const Result tabled =
      f.run({"-in", "directed.uugxyz", "-edges", "directed.edges.tsv", "-showedge", "false", "-out", "n.glb"});
  ASSERT_EQ(bare.status, 0);
  ASSERT_EQ(tabled.status, 0);
  EXPECT_TRUE(f.file("n.glb") == f.file("b.glb"));
}

TEST(EndToEndEdgeWorlds, AnInstancedScenesRowsAreTheSameIntoAFileAndAPipe) {
  // A chain past the instancing threshold: the edges' rows are counted and
  // placed on the workers into a file, appended a list at a time into a pipe.
  constexpr int kNodes = 10001;
  std::string layout = std::to_string(kNodes) + " " + std::to_string(kNodes - 1) + "\n";
  std::string table = "source\ttarget\ttype\tweight\n";
  for (int i = 0; i < kNodes; ++i) {
    // Around a helix, a node 0.5 from the next once fitted.
    const double a = i * 0.05;
    layout +=
        std::to_string(std::cos(a) * 30) + " " + std::to_string(i * 0.001) + " " + std::to_string(std::sin(a) * 30);
    if (i > 0) layout += " " + std::to_string(i);
    if (i + 1 < kNodes) {
      layout += " " + std::to_string(i + 2);
      table += std::to_string(i) + "\t" + std::to_string(i + 1) + "\t" + "abc"[i % 3] + "\t" +
               (i % 5 == 0 ? "" : std::to_string(i % 7)) + "\n";
    }
    layout += "\n";
  }
  ScratchDir dir;
  dir.write("chain.uugxyz", layout);
  dir.write("chain.edges.tsv", table);
  auto convert = [&](const char* threads, const char* out) {
    Launch launch{
        dir.path(),
        {"-in", "chain.uugxyz", "-edges", "chain.edges.tsv", "-threads", threads, "-format", "glb", "-out", out}};
    launch.captureStderr = true;
    return run(launch);
  };
  const Result file = convert("4", "t.glb");
  ASSERT_EQ(file.status, 0) << file.err;
  const std::string bytes = readFile(dir.path() + "/t.glb");
  EXPECT_NE(bytes.find("\"rowCounts\":[1,1,1,"), std::string::npos);
  const Result one = convert("1", "one.glb");
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_TRUE(readFile(dir.path() + "/one.glb") == bytes);
  const Result piped = convert("4", "-");
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_TRUE(piped.out == bytes);
}
