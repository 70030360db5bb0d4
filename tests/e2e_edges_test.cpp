// -edges TABLE and -edgecolumns through the real binary: every refusal is
// one line, status 1, and leaves an existing output as it was (bytes and
// time); vantrel-layout's own tables of a directed and an undirected graph
// are taken; the formats that show no edge table keep their bytes.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/sha256.h"
#include "support/launch.h"
#include "support/test_support.h"

namespace {

// Three nodes; node 0 lists 1 and 2, each of them lists 0.
constexpr const char* kLayout = "3 2\n0 0 0 2 3\n1 0 0 1\n0 1 0 1\n";
constexpr const char* kSentinel = "an older file\n";
const std::string kEdges = std::string(VANTREL_TEST_DATA) + "/edges/";

std::string edgeHead(const char* direction, std::string_view layout = kLayout) {
  Sha256 hash;
  hash.add(layout.data(), layout.size());
  return std::string("# ") + direction + " layout sha256:" + hash.hexDigest() + " g.uugxyz\n";
}

Result runIn(const ScratchDir& dir, const std::vector<std::string>& words) {
  Launch launch{dir.path(), words};
  launch.captureStderr = true;
  return run(launch);
}

struct Refusal {
  std::string name;
  std::string table;
  std::vector<std::string> words;  // after -in g.uugxyz -edges e.tsv
  std::string out;                 // the one line printed
};

timespec modifiedTime(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0);
  return info.st_mtim;
}

TEST(EndToEndEdges, RefusedTablesLeaveTheOutputAlone) {
  const std::string directed = edgeHead("directed") + "source\ttarget\n";
  const std::string undirected = edgeHead("undirected") + "source\ttarget\n";
  const Refusal cases[] = {
      {"another layout",
       "# directed layout sha256:" + std::string(64, 'f') + " old.uugxyz\nsource\ttarget\n0\t1\n0\t2\n",
       {"-out", "g.html"},
       "e.tsv:1: the edge table belongs to another layout (old.uugxyz), not to g.uugxyz\n"},
      // Every other fault waits for the fingerprint's check.
      {"another layout and a bad row",
       "# undirected layout sha256:" + std::string(64, 'f') + " old.uugxyz\nsource\ttarget\n0\t9\n",
       {"-out", "g.html"},
       "e.tsv:1: the edge table belongs to another layout (old.uugxyz), not to g.uugxyz\n"},
      {"a malformed first line",
       "# directed layout sha256:12\nsource\ttarget\n",
       {"-out", "g.wrl"},
       "e.tsv:1: the first line must give the layout's SHA-256 as 64 hex digits after \"# directed "
       "layout sha256:\"\n"},
      {"a node table",
       "# layout sha256:" + std::string(64, 'f') + " g.uugxyz\nindex\n0\n",
       {"-out", "g.wrl"},
       "e.tsv:1: this is a node table, not an edge table\n"},
      {"a pair that is no edge of the layout",
       directed + "0\t1\n0\t2\n2\t1\n",
       {"-out", "g.html"},
       "e.tsv:5: nodes 2 and 1 are not neighbours in the layout\n"},
      {"a layout edge without its row",
       undirected + "0\t1\n",
       {"-out", "g.glb"},
       "e.tsv: no row for the layout's edge between nodes 0 and 2\n"},
      {"an unordered pair twice, undirected",
       undirected + "0\t1\n2\t0\n1\t0\n",
       {"-out", "g.wrl"},
       "e.tsv:5: the edge between 1 and 0 is given twice\n"},
      {"an ordered pair twice, directed",
       directed + "0\t1\n1\t0\n0\t2\n0\t1\n",
       {"-out", "g.wrl"},
       "e.tsv:6: the edge from 0 to 1 is given twice\n"},
      {"a self loop",
       directed + "0\t1\n0\t0\n0\t2\n",
       {"-out", "g.html"},
       "e.tsv:4: source and target are both node 0: a self loop has no row\n"},
      {"an index out of range",
       directed + "0\t3\n",
       {"-out", "g.html"},
       "e.tsv:3: target 3 is not a node index from 0 to 2\n"},
      {"an index that is not a number",
       directed + "-1\t0\n",
       {"-out", "g.html"},
       "e.tsv:3: source -1 is not a node index from 0 to 2\n"},
      {"a field over 4 KiB",
       edgeHead("directed") + "source\ttarget\tw\n0\t1\t" + std::string(4097, 'w') + "\n",
       {"-out", "g.stl"},
       "e.tsv:3: field 3 is longer than 4096 bytes\n"},
      {"a row of the wrong width",
       edgeHead("directed") + "source\ttarget\tw\n0\t1\t1\n0\t2\n",
       {"-out", "g.html"},
       "e.tsv:4: row has 2 fields, the header has 3\n"},
      {"a header without source and target first",
       edgeHead("directed") + "target\tsource\n1\t0\n2\t0\n",
       {"-out", "g.html"},
       "e.tsv:2: the header must begin with the columns source and target\n"},
      {"a column asked for that the table lacks",
       edgeHead("directed") + "source\ttarget\tweight\n0\t1\t1\n0\t2\t1\n",
       {"-edgecolumns", "weight,secret", "-out", "g.html"},
       "e.tsv: no column secret; the columns are: source, target, weight\n"},
      {"an empty file", "", {"-out", "g.wrl"}, "e.tsv: no header row: the file is empty\n"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool outputExists : {false, true}) {
      ScratchDir dir;
      dir.write("g.uugxyz", kLayout);
      dir.write("e.tsv", c.table);
      const std::string output = dir.path() + "/" + c.words.back();
      timespec before{};
      if (outputExists) {
        dir.write(c.words.back(), kSentinel);
        // An hour back, so that a rewrite within the same tick still shows.
        const timespec times[2] = {{.tv_sec = time(nullptr) - 3600, .tv_nsec = 0},
                                   {.tv_sec = time(nullptr) - 3600, .tv_nsec = 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, output.c_str(), times, 0), 0);
        before = modifiedTime(output);
      }
      std::vector<std::string> words = {"-in", "g.uugxyz", "-edges", "e.tsv"};
      words.insert(words.end(), c.words.begin(), c.words.end());
      Result r = runIn(dir, words);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, c.out);
      if (outputExists) {
        EXPECT_EQ(readFile(output), kSentinel);
        const timespec after = modifiedTime(output);
        EXPECT_EQ(after.tv_sec, before.tv_sec);
        EXPECT_EQ(after.tv_nsec, before.tv_nsec);
      } else {
        EXPECT_FALSE(fileExists(output));
      }
    }
  }
  ScratchDir dir;
  dir.write("g.uugxyz", kLayout);
  Result missing = runIn(dir, {"-in", "g.uugxyz", "-edges", "none.tsv", "-out", "g.html"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "none.tsv: cannot open the file: No such file or directory.\n");
  EXPECT_FALSE(fileExists(dir.path() + "/g.html"));
}

TEST(EndToEndEdges, TheOutputMayNotBeTheEdgeTable) {
  struct Route {
    std::string name;
    std::function<void(const ScratchDir&)> setUp;
    std::vector<std::string> words;  // after -in g.uugxyz -edges e.tsv
    std::string out;
  };
  const Route routes[] = {
      {"the same name",
       nullptr,
       {"-out", "e.tsv", "-format", "html"},
       "e.tsv: output e.tsv is the same file as the edge table\n"},
      {"another spelling",
       nullptr,
       {"-out", "./e.tsv", "-format", "wrl"},
       "e.tsv: output ./e.tsv is the same file as the edge table\n"},
      {"a symbolic link",
       [](const ScratchDir& d) { ASSERT_EQ(symlink("e.tsv", (d.path() + "/s.glb").c_str()), 0); },
       {"-out", "s.glb"},
       "e.tsv: output s.glb is the same file as the edge table\n"},
      {"a hard link",
       [](const ScratchDir& d) { ASSERT_EQ(link((d.path() + "/e.tsv").c_str(), (d.path() + "/h.wrl").c_str()), 0); },
       {"-out", "h.wrl"},
       "e.tsv: output h.wrl is the same file as the edge table\n"},
      {"the derived name",
       [](const ScratchDir& d) { ASSERT_EQ(symlink("e.tsv", (d.path() + "/g.wrl").c_str()), 0); },
       {},
       "e.tsv: output g.wrl is the same file as the edge table\n"},
  };
  const std::string table = edgeHead("undirected") + "source\ttarget\n0\t1\n0\t2\n";
  for (const Route& r : routes) {
    SCOPED_TRACE(r.name);
    ScratchDir dir;
    dir.write("g.uugxyz", kLayout);
    dir.write("e.tsv", table);
    if (r.setUp) r.setUp(dir);
    std::vector<std::string> words = {"-in", "g.uugxyz", "-edges", "e.tsv"};
    words.insert(words.end(), r.words.begin(), r.words.end());
    Result result = runIn(dir, words);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, r.out);
    EXPECT_EQ(readFile(dir.path() + "/e.tsv"), table);
  }
}

// A run in the folder of the committed fixtures' copies: vantrel-layout's
// layout and tables of one graph.
struct Fixture {
  ScratchDir dir;
  explicit Fixture(const std::string& graph) {
    for (const char* ending : {".uugxyz", ".names.tsv", ".edges.tsv"})
      dir.write(graph + ending, readFile(kEdges + graph + ending));
  }
};

// Tables of a directed graph (a reciprocal pair, a field with a tab and one
// with a newline) and of an undirected one (a pair given by two edges), as
// vantrel-layout wrote them, are taken with and without the node table and
// -edgecolumns; both tables may hold `weight`. The formats that show no
// edge table write the same bytes as without it, and so does any format
// with -showedge false.
TEST(EndToEndEdges, VantrelLayoutsTablesAreTaken) {
  for (const std::string graph : {"directed", "undirected"}) {
    SCOPED_TRACE(graph);
    Fixture f(graph);
    const std::string layout = graph + ".uugxyz";
    const std::string edges = graph + ".edges.tsv";
    for (const std::string extension : {".stl", ".wrl"}) {
      Result plain = runIn(f.dir, {"-in", layout, "-out", "plain" + extension});
      ASSERT_EQ(plain.status, 0) << plain.out;
      const std::vector<std::vector<std::string>> variants = {
          {"-edges", edges},
          {"-edges", edges, "-nodes", graph + ".names.tsv"},
          {"-edges", edges, "-edgecolumns", "weight"},
          // The node table holds a weight of its own.
          {"-edges", edges, "-nodes", graph + ".names.tsv", "-columns", "weight", "-edgecolumns", "weight"},
      };
      for (const std::vector<std::string>& variant : variants) {
        std::vector<std::string> words = {"-in", layout, "-out", "t" + extension};
        words.insert(words.end(), variant.begin(), variant.end());
        Result r = runIn(f.dir, words);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out, "");
        if (extension == ".stl") {
          EXPECT_TRUE(readFile(f.dir.path() + "/t.stl") == readFile(f.dir.path() + "/plain.stl"));
        }
      }
    }
    Result page = runIn(f.dir, {"-in", layout, "-edges", edges, "-showedge", "false", "-out", "n.html"});
    Result bare = runIn(f.dir, {"-in", layout, "-showedge", "false", "-out", "b.html"});
    EXPECT_EQ(page.status, 0);
    EXPECT_EQ(bare.status, 0);
    EXPECT_TRUE(readFile(f.dir.path() + "/n.html") == readFile(f.dir.path() + "/b.html"));
  }
}

TEST(EndToEndEdges, EdgeColumnsWithoutATableAreWarnedAbout) {
  Fixture f("directed");
  Result r = runIn(f.dir, {"-in", "directed.uugxyz", "-edgecolumns", "weight", "-out", "d.wrl"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "vantrel: warning: -edgecolumns is ignored without -edges\n");
}

}  // namespace
