#include "layout/layout_reader.h"

#include <unistd.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "support/graph_checks.h"
#include "test_support.h"

namespace {

// A loaded graph, released when the test is done with it.
struct Loaded {
  LayoutGraph graph;
  ~Loaded() { releaseGraph(graph); }
  std::vector<int32_t> list(int32_t node) const {
    const NodeEntry& e = graph.nodeTable[node];
    return std::vector<int32_t>(e.ids, e.ids + e.listLength);
  }
};

void load(const std::string& content, Loaded& loaded) {
  ScratchDir dir;
  std::string path = dir.write("g.uugxyz", content);
  loadLayout(path.c_str(), loaded.graph);
  EXPECT_EQ(graphFault(loaded.graph), "");
}

RunEnded refuse(const std::string& content) {
  ScratchDir dir;
  std::string path = dir.write("g.uugxyz", content);
  LayoutGraph graph;
  RunEnded ended = runEnd([&] { loadLayout(path.c_str(), graph); });
  releaseGraph(graph);
  // Messages name the file as given; strip the folder for the tables below.
  std::string prefix = dir.path() + "/";
  if (ended.message.rfind(prefix, 0) == 0) ended.message.erase(0, prefix.size());
  return ended;
}

TEST(LayoutReader, SmallExampleFillsTheIdBufferBackToBack) {
  Loaded g;
  load("% a small layout\n3 2\n0 0 0 2 3/7\n1.5, 2.0, -1.0 1\n-2 4e-1 3 1\n", g);
  EXPECT_EQ(g.graph.nodeCount, 3);
  EXPECT_EQ(g.graph.edgeCount, 2);
  const int32_t* buffer = g.graph.nodeTable[0].ids;
  EXPECT_EQ(std::vector<int32_t>(buffer, buffer + 7), (std::vector<int32_t>{0, 1, 2, 1, 0, 2, 0}));
  EXPECT_EQ(g.graph.nodeTable[1].ids, buffer + 3);
  EXPECT_EQ(g.graph.nodeTable[2].ids, buffer + 5);
  const PositionTable& p = *g.graph.positionTable;
  EXPECT_EQ((std::vector<double>{p.x[0], p.y[0], p.z[0]}), (std::vector<double>{0, 0, 0}));
  EXPECT_EQ((std::vector<double>{p.x[1], p.y[1], p.z[1]}), (std::vector<double>{1.5, 2.0, -1.0}));
  EXPECT_EQ((std::vector<double>{p.x[2], p.y[2], p.z[2]}), (std::vector<double>{-2.0, 0.4, 3.0}));
}

struct NodeLine {
  std::string line;  // the first node line of a five-node file
  double x, y, z;
  std::vector<int32_t> neighbours;
};

TEST(LayoutReader, NodeLines) {
  const NodeLine cases[] = {
      {"1.0,2.0,3.0 2 3", 1, 2, 3, {}},
      {"1.0, 2.0, 3.0, 2, 3", 1, 2, 3, {1, 2}},
      {", 1\t2 ,3", 1, 2, 3, {}},
      {"0 0 0 3/0.5", 0, 0, 0, {2}},
      {"0 0 0 /4", 0, 0, 0, {3}},
      {"0 0 0 2,5", 0, 0, 0, {1}},
      {"0 0 0 +3 0005", 0, 0, 0, {2, 4}},
      {"1.5/2 2.5e-1 abc", 1.5, 0.25, 0, {}},
      {"%5 1 2 3", 0, 1, 2, {2}},
      {"+1.5 .5 -.5e1", 1.5, 0.5, -5, {}},
      {"0x10 1e-999 1e", 0, 0, 1, {}},
      {"1e+ 5. 7e2x", 1, 5, 700, {}},
      {"0 0 0 1 1 1", 0, 0, 0, {0, 0, 0}},
      // Ids of 0 and below stay, one below the id; the lowest keeps its value.
      {"0 0 0 0 -5 -2147483648", 0, 0, 0, {-1, -6, INT32_MIN}},
      // What ends a neighbour list: a carriage return, another control
      // character, a byte of 128 or more, a zero byte.
      {"1 2 3 4\r", 1, 2, 3, {3}},
      {"1 2 3 4\r 5", 1, 2, 3, {3}},
      {"1\v2\f3\v4", 1, 2, 3, {}},
      {"0 0 0 2 \xC3\xA9 3", 0, 0, 0, {1}},
      {std::string("0 0 0 2\0 3", 10), 0, 0, 0, {1}},
      // A byte order mark after the start of the file is an ordinary byte.
      {"\xEF\xBB\xBF" "1 2 3", 0, 2, 3, {}},
  };
  for (const NodeLine& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.line));
    Loaded g;
    load("5 10\n" + c.line + "\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n", g);
    const PositionTable& p = *g.graph.positionTable;
    EXPECT_EQ(p.x[0], c.x);
    EXPECT_EQ(p.y[0], c.y);
    EXPECT_EQ(p.z[0], c.z);
    std::vector<int32_t> expected{0};
    expected.insert(expected.end(), c.neighbours.begin(), c.neighbours.end());
    EXPECT_EQ(g.list(0), expected);
    EXPECT_EQ(g.list(1), (std::vector<int32_t>{1}));
  }
}

TEST(LayoutReader, NegativeZeroAndTinyValuesKeepTheirSign) {
  Loaded g;
  load("1 0\n-0 -1e-999 1e-310\n", g);
  const PositionTable& p = *g.graph.positionTable;
  EXPECT_TRUE(std::signbit(p.x[0]));
  EXPECT_TRUE(std::signbit(p.y[0]));
  EXPECT_EQ(p.y[0], 0.0);
  EXPECT_EQ(p.z[0], 1e-310);
}

TEST(LayoutReader, HeaderForms) {
  struct Header {
    std::string text;
    int32_t nodes;
    int32_t edges;
  };
  const Header cases[] = {
      {"1 0\n", 1, 0},
      {"  1 3 more text\n", 1, 3},
      {"% one\n%two\n1 2\n", 1, 2},
      {"\xEF\xBB\xBF% marked\n1 0\n", 1, 0},
      {"\xEF\xBB\xBF" "1 0\n", 1, 0},
      {"+1 +0\n", 1, 0},
      {"1 0\r\n", 1, 0},
  };
  for (const Header& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    Loaded g;
    load(c.text + "5 6 7\n", g);
    EXPECT_EQ(g.graph.nodeCount, c.nodes);
    EXPECT_EQ(g.graph.edgeCount, c.edges);
    EXPECT_EQ(g.graph.positionTable->x[0], 5.0);
  }
}

TEST(LayoutReader, Refusals) {
  struct Case {
    std::string content;
    std::string message;  // after the file's name
  };
  const std::string noHeader = "g.uugxyz: no header line: the file is empty or holds only comments\n";
  const std::string notTwo = "header must begin with two integers, the node count and the edge count\n";
  const Case cases[] = {
      {"", noHeader},
      {"% only\n% comments\n", noHeader},
      {"\xEF\xBB\xBF", "g.uugxyz:1: " + notTwo},
      {"x y\n", "g.uugxyz:1: " + notTwo},
      {"% c\n\n1 0\n0 0 0\n", "g.uugxyz:2: " + notTwo},
      {"% c\n % not a comment\n", "g.uugxyz:2: " + notTwo},
      {"4\n", "g.uugxyz:1: " + notTwo},
      {"4,3\n", "g.uugxyz:1: " + notTwo},
      {"-1 0\n", "g.uugxyz:1: node count must be an integer from 0 to 2147483647\n"},
      {"2147483648 0\n", "g.uugxyz:1: node count must be an integer from 0 to 2147483647\n"},
      {"1 -1\n0 0 0\n", "g.uugxyz:1: edge count must be an integer from 0 to 2147483647\n"},
      {"1 99999999999999999999\n", "g.uugxyz:1: edge count must be an integer from 0 to 2147483647\n"},
      {"2147483647 2147483647\n0 0 0\n",
       "g.uugxyz: header declares 2147483647 nodes, but the rest of the file can hold at most 1 node lines\n"},
      {"3 0\n0 0 0" + std::string(20, ' ') + "\n",
       "g.uugxyz: file ends after 1 of 3 node lines\n"},
      {"2 0\n0 0 0\n1 2" + std::string(10, ' ') + "\n", "g.uugxyz:3: node line needs three coordinates x y z, found 2\n"},
      {"2 0\n\n0 0 0" + std::string(10, ' ') + "\n", "g.uugxyz:2: node line needs three coordinates x y z, found 0\n"},
      {"1 0\n1 2\r\n", "g.uugxyz:2: node line needs three coordinates x y z, found 2\n"},
      {"1 0\nnan 0 0\n", "g.uugxyz:2: x coordinate is not a finite number\n"},
      {"1 0\n0 -Infinity 0\n", "g.uugxyz:2: y coordinate is not a finite number\n"},
      {"1 0\n0 0 1e999\n", "g.uugxyz:2: z coordinate is not a finite number\n"},
      {"1 0\n0 0 -NaN(1)\n", "g.uugxyz:2: z coordinate is not a finite number\n"},
      {"2 2\n0 0 0 2 abc\n0 0 0\n", "g.uugxyz:2: neighbour 2 is not an integer id\n"},
      {"2 2\n0 0 0 //\n0 0 0\n", "g.uugxyz:2: neighbour 1 is not an integer id\n"},
      {"2 2\n0 0 0 -x\n0 0 0\n", "g.uugxyz:2: neighbour 1 is not an integer id\n"},
      {"2 2\n0 0 0 2147483648\n0 0 0\n", "g.uugxyz:2: neighbour 1 does not fit a 32-bit integer\n"},
      {"2 2\n0 0 0\n0 0 0 3\n", "g.uugxyz:3: neighbour id 3 is above the node count 2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.content));
    RunEnded ended = refuse(c.content);
    EXPECT_EQ(ended.status, 1);
    EXPECT_EQ(ended.message, c.message);
  }
}

TEST(LayoutReader, FileThatCannotBeOpened) {
  ScratchDir dir;
  LayoutGraph graph;
  std::string missing = dir.path() + "/missing.uugxyz";
  EXPECT_EQ(runEnd([&] { loadLayout(missing.c_str(), graph); }).message,
            "cannot open " + missing + ". \n");
  EXPECT_EQ(runEnd([&] { loadLayout(dir.path().c_str(), graph); }).message,
            "cannot open " + dir.path() + ". \n");
  EXPECT_EQ(graph.nodeTable, nullptr);
}

TEST(LayoutReader, LongLinesAndManyNeighboursAreReadWhole) {
  // 400 neighbours on one line (far past any fixed line buffer), declared
  // with too small an edge count, so the IdBuffer has to grow.
  std::string line = "1 2 3";
  for (int k = 0; k < 400; ++k) line += " " + std::to_string(2 + k % 3);
  Loaded g;
  load("4 1\n0 0 0 2\n" + line + "\n4 5 6 1\n7 8 9\n", g);
  ASSERT_EQ(g.graph.nodeCount, 4);
  EXPECT_EQ(g.graph.nodeTable[1].listLength, 401);
  EXPECT_EQ(g.list(0), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(g.graph.nodeTable[1].ids[400], 1 + 399 % 3);
  EXPECT_EQ(g.list(2), (std::vector<int32_t>{2, 0}));
  EXPECT_EQ(g.graph.positionTable->z[3], 9.0);
}

TEST(LayoutReader, HugeWordsAndLinesPastTheReadBlock) {
  // A coordinate word of two million digits and a line of several megabytes.
  std::string digits(2000000, '1');
  Loaded g;
  load("2 0\n0." + digits + " 2 3\n1 1 1" + std::string(3000000, ' ') + "\n", g);
  EXPECT_NEAR(g.graph.positionTable->x[0], 0.111111111111, 1e-12);
  EXPECT_EQ(g.graph.positionTable->x[1], 1.0);
}

TEST(LayoutReader, NoNodesAndTrailingLines) {
  Loaded empty;
  load("0 5\nwhatever follows is not read\n", empty);
  EXPECT_EQ(empty.graph.nodeCount, 0);
  EXPECT_NE(empty.graph.nodeTable, nullptr);

  Loaded last;
  load("1 0\n1 2 3", last);  // no final newline
  EXPECT_EQ(last.graph.positionTable->z[0], 3.0);
}

TEST(LayoutReader, ReadsFromAPipe) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string content = "2 1\n0 0 0 2\n1 1 1 1\n";
  ASSERT_EQ(write(fds[1], content.data(), content.size()), static_cast<ssize_t>(content.size()));
  close(fds[1]);
  std::string path = "/dev/fd/" + std::to_string(fds[0]);
  Loaded g;
  loadLayout(path.c_str(), g.graph);
  close(fds[0]);
  EXPECT_EQ(g.list(0), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(g.list(1), (std::vector<int32_t>{1, 0}));
}

}  // namespace
