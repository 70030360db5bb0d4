#include "base/parallel.h"
#include "layout/layout_reader.h"

#include <pthread.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <csignal>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "layout/line_reader.h"
#include "support/graph_checks.h"
#include "support/test_support.h"

namespace {

// A loaded graph and its lists as vectors, for comparisons.
struct Loaded {
  LayoutGraph graph;
  std::vector<int32_t> list(int32_t node) const {
    std::span<const int32_t> l = graph.list(node);
    return std::vector<int32_t>(l.begin(), l.end());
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
  // Messages name the file as given; strip the folder for the tables below.
  std::string prefix = dir.path() + "/";
  if (ended.message.rfind(prefix, 0) == 0) ended.message.erase(0, prefix.size());
  return ended;
}

TEST(LayoutReader, SmallExampleFillsTheIdBufferBackToBack) {
  Loaded g;
  load("% a small layout\n3 2\n0 0 0 2 3/7\n1.5, 2.0, -1.0 1\n-2 4e-1 3 1\n", g);
  EXPECT_EQ(g.graph.nodeCount(), 3);
  EXPECT_EQ(g.graph.declaredEdgeCount(), 2);
  std::span<const int32_t> ids = g.graph.ids();
  EXPECT_EQ(std::vector<int32_t>(ids.begin(), ids.end()), (std::vector<int32_t>{0, 1, 2, 1, 0, 2, 0}));
  EXPECT_EQ(
      (std::vector<int64_t>{g.graph.listStart(0), g.graph.listStart(1), g.graph.listStart(2), g.graph.listStart(3)}),
      (std::vector<int64_t>{0, 3, 5, 7}));
  const ConstPositionTable p = g.graph.positions();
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
      {"\xEF\xBB\xBF"
       "1 2 3",
       0,
       2,
       3,
       {}},
  };
  for (const NodeLine& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.line));
    Loaded g;
    load("5 10\n" + c.line + "\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n", g);
    const ConstPositionTable p = g.graph.positions();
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
  const ConstPositionTable p = g.graph.positions();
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
      {"\xEF\xBB\xBF"
       "1 0\n",
       1, 0},
      {"+1 +0\n", 1, 0},
      {"1 0\r\n", 1, 0},
  };
  for (const Header& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    Loaded g;
    load(c.text + "5 6 7\n", g);
    EXPECT_EQ(g.graph.nodeCount(), c.nodes);
    EXPECT_EQ(g.graph.declaredEdgeCount(), c.edges);
    EXPECT_EQ(g.graph.positions().x[0], 5.0);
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
      {"3 0\n0 0 0" + std::string(20, ' ') + "\n", "g.uugxyz: file ends after 1 of 3 node lines\n"},
      {"2 0\n0 0 0\n1 2" + std::string(10, ' ') + "\n",
       "g.uugxyz:3: node line needs three coordinates x y z, found 2\n"},
      {"2 0\n\n0 0 0" + std::string(10, ' ') + "\n", "g.uugxyz:2: node line needs three coordinates x y z, found 0\n"},
      {"1 0\n1 2\r\n", "g.uugxyz:2: node line needs three coordinates x y z, found 2\n"},
      {"1 0\nnan 0 0\n", "g.uugxyz:2: x coordinate is not a finite number\n"},
      {"1 0\n0 -Infinity 0\n", "g.uugxyz:2: y coordinate is not a finite number\n"},
      {"1 0\n0 0 1e999\n", "g.uugxyz:2: z coordinate is not a finite number\n"},
      {"1 0\n0 0 -NaN(1)\n", "g.uugxyz:2: z coordinate is not a finite number\n"},
      {"2 2\n0 0 0 2 abc\n0 0 0\n", "g.uugxyz:2: neighbour 2 is not an integer id: 'abc'\n"},
      {"2 2\n0 0 0 //\n0 0 0\n", "g.uugxyz:2: neighbour 1 is not an integer id: '//'\n"},
      {"2 2\n0 0 0 -x\n0 0 0\n", "g.uugxyz:2: neighbour 1 is not an integer id: '-x'\n"},
      // The word is named, escaped and cut: "1 2 3 x" is the word x, not the id 1.
      {"1 1\n1 2 3 x\n", "g.uugxyz:2: neighbour 1 is not an integer id: 'x'\n"},
      {"1 1\n0 0 0 a" + std::string(100, 'b') + "\x7f\n",
       "g.uugxyz:2: neighbour 1 is not an integer id: 'a" + std::string(39, 'b') + "...'\n"},
      {"1 1\n0 0 0 ab\x7f,c\n", "g.uugxyz:2: neighbour 1 is not an integer id: 'ab\\x7f'\n"},
      {"1 1\n0 0 0 ab,,,c 2\n", "g.uugxyz:2: neighbour 1 is not an integer id: 'ab'\n"},
      {"1 1\n0 0 0 x\x1b[31m\n", "g.uugxyz:2: neighbour 1 is not an integer id: 'x'\n"},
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
  EXPECT_EQ(runEnd([&] { loadLayout(missing.c_str(), graph); }).message, "cannot open " + missing + ". \n");
  EXPECT_EQ(runEnd([&] { loadLayout(dir.path().c_str(), graph); }).message, "cannot open " + dir.path() + ". \n");
  EXPECT_EQ(graph.nodeCount(), 0);
}

TEST(LayoutReader, LongLinesAndManyNeighboursAreReadWhole) {
  // 400 neighbours on one line (far past any fixed line buffer), declared
  // with too small an edge count, so the IdBuffer has to grow.
  std::string line = "1 2 3";
  for (int k = 0; k < 400; ++k) line += " " + std::to_string(2 + k % 3);
  Loaded g;
  load("4 1\n0 0 0 2\n" + line + "\n4 5 6 1\n7 8 9\n", g);
  ASSERT_EQ(g.graph.nodeCount(), 4);
  EXPECT_EQ(g.graph.listLength(1), 401);
  EXPECT_EQ(g.list(0), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(g.graph.list(1)[400], 1 + 399 % 3);
  EXPECT_EQ(g.list(2), (std::vector<int32_t>{2, 0}));
  EXPECT_EQ(g.graph.positions().z[3], 9.0);
}

TEST(LayoutReader, HugeWordsAndLinesPastTheReadBlock) {
  // A coordinate word of two million digits and a line of several megabytes.
  std::string digits(2000000, '1');
  Loaded g;
  load("2 0\n0." + digits + " 2 3\n1 1 1" + std::string(3000000, ' ') + "\n", g);
  EXPECT_NEAR(g.graph.positions().x[0], 0.111111111111, 1e-12);
  EXPECT_EQ(g.graph.positions().x[1], 1.0);
}

TEST(LayoutReader, NoNodesAndTrailingLines) {
  Loaded empty;
  load("0 5\nwhatever follows is not read\n", empty);
  EXPECT_EQ(empty.graph.nodeCount(), 0);
  EXPECT_TRUE(empty.graph.ids().empty());

  Loaded last;
  load("1 0\n1 2 3", last);  // no final newline
  EXPECT_EQ(last.graph.positions().z[0], 3.0);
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

// What one reading of a layout gives: the graph, bit for bit, or the refusal.
struct Outcome {
  bool loaded = false;
  int status = 0;
  std::string message;  // with the file's name shown as g.uugxyz
  int32_t nodeCount = 0;
  int32_t edgeCount = 0;
  std::vector<std::vector<int32_t>> lists;
  std::vector<uint64_t> coordinateBits;  // x, y and z of every node
};

enum class Source { file, pipe };

// Reads `content` from a file, or from a pipe that a second thread fills,
// through blocks of `blockSize` bytes.
Outcome readLayout(const std::string& content, size_t blockSize, Source source, WorkerPool* pool = nullptr) {
  ScratchDir dir;
  std::string path;
  int fds[2] = {-1, -1};
  std::thread writer;
  if (source == Source::file) {
    path = dir.write("g.uugxyz", content);
  } else {
    if (pipe(fds) != 0) std::abort();
    path = "/dev/fd/" + std::to_string(fds[0]);
    writer = std::thread([&content, fd = fds[1]] {
      // The reader may stop before the end: the write then fails, and must
      // not raise SIGPIPE in the test process.
      sigset_t pipeSignal;
      sigemptyset(&pipeSignal);
      sigaddset(&pipeSignal, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
      for (size_t done = 0; done < content.size();) {
        ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      close(fd);
    });
  }
  Outcome outcome;
  LayoutGraph graph;
  try {
    loadLayout(path.c_str(), graph, blockSize, pool);
    outcome.loaded = true;
    outcome.nodeCount = graph.nodeCount();
    outcome.edgeCount = graph.declaredEdgeCount();
    EXPECT_EQ(graphFault(graph), "");
    const ConstPositionTable p = graph.positions();
    for (int32_t i = 0; i < graph.nodeCount(); ++i) {
      std::span<const int32_t> list = graph.list(i);
      outcome.lists.emplace_back(list.begin(), list.end());
      for (const double* axis : {p.x, p.y, p.z}) {
        uint64_t bits;
        std::memcpy(&bits, &axis[i], sizeof bits);
        outcome.coordinateBits.push_back(bits);
      }
    }
  } catch (const RunEnded& ended) {
    outcome.status = ended.status;
    outcome.message = ended.message;
    if (outcome.message.rfind(path, 0) == 0) outcome.message.replace(0, path.size(), "g.uugxyz");
  }
  if (source == Source::pipe) {
    close(fds[0]);
    writer.join();
  }
  return outcome;
}

void expectSameOutcome(const Outcome& got, const Outcome& want) {
  EXPECT_EQ(got.loaded, want.loaded);
  EXPECT_EQ(got.status, want.status);
  EXPECT_EQ(got.message, want.message);
  EXPECT_EQ(got.nodeCount, want.nodeCount);
  EXPECT_EQ(got.edgeCount, want.edgeCount);
  EXPECT_TRUE(got.lists == want.lists);
  EXPECT_TRUE(got.coordinateBits == want.coordinateBits);
}

std::vector<std::string> layoutsThatCrossBlocks() {
  std::vector<std::string> layouts = {
      "% a small layout\n3 2\n0 0 0 2 3/7\n1.5, 2.0, -1.0 1\n-2 4e-1 3 1\n",
      "\xEF\xBB\xBF% marked\n\xEF\xBB\xBF% not at the start\n",
      "\xEF\xBB\xBF"
      "1 0\n5 6 7\n",
      "\xEF\xBB\xBF",
      "\xEF\xBB",
      "%",
      "% one\n%% two\n  1  3 more text\n5 6 7\n",
      "1 0\r\n1 2 3\r\n",
      "1 0\n1 2",
      "1 0\n1 2 3",
      "2 1\n0 0 0 2\n1.5 2.5 3.2e",
      "3 0\n0 0 0\n1 1 1          \n",
      std::string("2 1\n0 0 0 2\0 junk 9 x\n1 1 1 1\n", 31),
      std::string("\0 2 1\n0 0 0\n", 12),
      std::string("2 1\0 9 9\n0 0 0 2\n1 1 1 1\n", 24),
      "2 1\n0 0 0 2\r rest of the line 9 9 9\n1 1 1 1\n",
      "2 1\n0 0 0 2 \xC3\xA9 3 4\n1 1 1 1\n",
      "2 1\n0 0 0 2 /\\/\n1 1 1\n",
      "2 1\n0 0 0 //2 ///1\n1 1 1\n",
      "2 2\n0 0 0 2147483648\n0 0 0\n",
      "2 2\n0 0 0 -2147483648 -00000000000000000002147483648\n0 0 0\n",
      "2 2\n0 0 0\n0 0 0 3\n",
      "2 2\n0 0 0 -\n0 0 0\n",
      // A word that is no number, named in the refusal: the same word on
      // every reading, though readings pass over runs of separators (found
      // by fuzzing: the word had been shown up to the next blank).
      "2 2\n0 0 0 abc,,,,,,3 4\n0 0 0\n",
      "2 2\n0 0 0 " + std::string(90, 'w') + ",,,,,,,,,3\xac,,,\n0 0 0\n",
      "2 2\n0 0 0 .000000000001e30`800\xac,,,,,3,\x83\xf1\xf1\xf1,,, ,,an0\r\n0 0 0\n",
      "1 0\n0 0 -1e400\n",
      "1 0\n0 0 1e-400 9\n",
      "1 0\n+0000000000000000000001.5000000000000000000000e+0000000000000001 -.5 7.\n",
      "2147483647 2147483647\n0 0 0\n",
      "2147483648 0\n",
      "4\n",
      "00000000000000000000000000000002 +0000000000001\n1 2 3 2\n4 5 6 1\n",
      "1 0\n" + std::string(100, ',') + "1" + std::string(100, '\t') + "2" + std::string(100, ' ') + "3" +
          std::string(100, ' ') + "\n",
      "1 0\n0." + std::string(300, '3') + " 2" + std::string(200, '7') + "x 3\n",
      "1 0\n1" + std::string(200, 'x') + " 2 3 \v" + std::string(200, 'y') + "\n",
      "2 0\n%5 1 2 3\n\n",
      // Runs of separators of every mix, which a line held past its block
      // holds squeezed: after a word, after a carriage return or a vertical
      // tab (which only the coordinates pass over), at a line's ends.
      "3 3\n1 \r , , ,2 3 2,,,, \t ,, 3\n\t ,, \t1,, ,2 , ,3 , ,\t, 1 ,,\n,,, ,,4 \v,5 6 1\t,\n",
      "2 1\n1\r, ,2 3 2\n , , 4 ,5, 6\r , 1\n",
      "2 1\n0 0 0 2 , \t ,\r , 1\n1 1 1 , , \t, ,1, , ,\n",
      "  , 1 0\n0 0 0\n",
      " \t ,1 0\n0 0 0\n",
      "1 0\n" + std::string(40, ' ') + std::string(40, ',') + std::string(40, '\t') + "1" + std::string(30, ',') +
          std::string(30, ' ') + std::string(30, ',') + "2\v" + std::string(30, ' ') + ",3" + std::string(90, ' ') +
          "\n",
  };
  // The cases of the node-line table, in the same frame.
  for (const char* line :
       {"1.0,2.0,3.0 2 3", "1.0, 2.0, 3.0, 2, 3", ", 1\t2 ,3", "0 0 0 3/0.5", "0 0 0 +3 0005", "1.5/2 2.5e-1 abc",
        "+1.5 .5 -.5e1", "0x10 1e-999 1e", "1e+ 5. 7e2x", "1\v2\f3\v4", "0 0 0 0 -5 -2147483648", "1 2 3 4\r 5"}) {
    layouts.push_back("5 10\n" + std::string(line) + "\n0 0 0\n0 0 0\n0 0 0\n0 0 0\n");
  }
  std::string many = "3 1\n0 0 0 2\n1 2 3";
  for (int k = 0; k < 300; ++k) many += " " + std::to_string(1 + k % 3);
  layouts.push_back(many + "\n4 5 6 1\n");
  return layouts;
}

TEST(LayoutReader, EveryBlockSizeAndAPipeReadTheSame) {
  // A line may reach past the end of a block anywhere: in a word, a run of
  // separators, a mark. Whatever the block size, and from a pipe as from a
  // file, the graph is the same bit for bit and so is every refusal.
  for (const std::string& layout : layoutsThatCrossBlocks()) {
    SCOPED_TRACE(::testing::PrintToString(layout));
    Outcome want = readLayout(layout, kReadBlockSize, Source::file);
    for (size_t blockSize : std::vector<size_t>{1, 2, 3, 4, 5, 6, 7, 8, 11, 16, 64}) {
      SCOPED_TRACE(blockSize);
      expectSameOutcome(readLayout(layout, blockSize, Source::file), want);
      // Only a file's size can refuse a count at once.
      if (want.message.find("header declares") != std::string::npos) continue;
      if (blockSize == 1 || blockSize == 7) expectSameOutcome(readLayout(layout, blockSize, Source::pipe), want);
    }
    if (want.message.find("header declares") == std::string::npos) {
      expectSameOutcome(readLayout(layout, kReadBlockSize, Source::pipe), want);
    }
  }
}

TEST(LayoutReader, OnAPipeTheNodeTableGrowsWithTheLines) {
  // A false count of a file whose size is unknown costs nothing: the lines
  // run out, or one is bad, long before the table would be large.
  struct Case {
    std::string content;
    std::string message;
  };
  const Case cases[] = {
      {"2147483647 0\n0 0 0\n1 1 1\n", "g.uugxyz: file ends after 2 of 2147483647 node lines\n"},
      {"2147483647 2147483647\n0 0 0 2\n1 1 1 1\n", "g.uugxyz: file ends after 2 of 2147483647 node lines\n"},
      {"2147483647 0\n0 0 0\n1 1\n", "g.uugxyz:3: node line needs three coordinates x y z, found 2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    for (size_t blockSize : {size_t{7}, kReadBlockSize}) {
      Outcome got = readLayout(c.content, blockSize, Source::pipe);
      EXPECT_EQ(got.status, 1);
      EXPECT_EQ(got.message, c.message);
    }
  }
  // A true count past the first room: the table doubles (from 2 nodes with
  // blocks of 7 bytes, from 174763 with the usual blocks) and keeps the
  // lists back to back.
  for (int nodes : {1000, 200000}) {
    SCOPED_TRACE(nodes);
    std::string layout = std::to_string(nodes) + " " + std::to_string(nodes) + "\n";
    for (int i = 0; i < nodes; ++i) {
      layout += std::to_string(i) + " " + std::to_string(i % 7) + ".25 -" + std::to_string(i / 3) + " " +
                std::to_string((i + 1) % nodes + 1) + " " + std::to_string((i + nodes - 1) % nodes + 1) + "\n";
    }
    Outcome want = readLayout(layout, kReadBlockSize, Source::file);
    ASSERT_TRUE(want.loaded);
    EXPECT_EQ(want.lists.back(), (std::vector<int32_t>{nodes - 1, 0, nodes - 2}));
    if (nodes <= 1000) expectSameOutcome(readLayout(layout, 7, Source::pipe), want);
    expectSameOutcome(readLayout(layout, kReadBlockSize, Source::pipe), want);
  }
}

}  // namespace

// Layouts of many lines for the reader on several threads: every line
// shape of the table above among plain lines, and bad lines early, late and
// twice, so that chunks of whole lines end anywhere and the first bad line
// in the file is the one refused, whichever worker meets it.
std::vector<std::string> layoutsOfManyLines() {
  std::vector<std::string> layouts;
  std::mt19937 random(7);
  auto plainLine = [&](int nodes) {
    std::string line = std::to_string(random() % 1000) + "." + std::to_string(random() % 100) + " -" +
                       std::to_string(random() % 50) + " " + std::to_string(random() % 9) + "e-1";
    for (auto k = random() % 6; k > 0; --k) line += " " + std::to_string(1 + random() % static_cast<unsigned>(nodes));
    return line + (random() % 5 == 0 ? "\r\n" : "\n");
  };
  const char* badLines[] = {"1 2\n", "nan 0 0\n", "0 0 0 abc\n", "0 0 0 99999\n", "0 0 0 2147483648\n"};
  for (int nodes : {1, 2, 9, 40, 200}) {
    std::string good = std::to_string(nodes) + " " + std::to_string(nodes) + "\n";
    std::vector<std::string> lines;
    for (int i = 0; i < nodes; ++i) lines.push_back(plainLine(nodes));
    for (const std::string& line : lines) good += line;
    layouts.push_back(good);
    layouts.push_back(good + "trailing lines are never read\n");
    layouts.push_back(good.substr(0, good.size() - 1));  // no newline at the end
    layouts.push_back(good.substr(0, good.size() / 2));  // cut short
    // A very long line in the middle: longer than a window of small blocks.
    std::string longLine = "1 2 3" + std::string(3000, ' ') + "1\n";
    std::string withLong = std::to_string(nodes) + " 0\n";
    for (int i = 0; i < nodes; ++i) withLong += i == nodes / 2 ? longLine : lines[static_cast<size_t>(i)];
    layouts.push_back(withLong);
    for (int bad = 0; bad < 5; ++bad) {
      for (int at : {0, nodes / 3, nodes - 1}) {
        std::string text = std::to_string(nodes) + " 0\n";
        for (int i = 0; i < nodes; ++i) {
          bool here = i == at || (i == at + nodes / 2 && nodes > 2);
          text += here ? badLines[(bad + (i == at ? 0 : 1)) % 5] : lines[static_cast<size_t>(i)];
        }
        layouts.push_back(text);
      }
    }
  }
  return layouts;
}

TEST(LayoutReader, OnWorkersEveryLayoutReadsTheSame) {
  // The reader on several threads cuts the file into windows and the windows
  // into chunks of whole lines: the graph is the same bit for bit as on one
  // thread, and so is every refusal, at every block size (which sets the
  // window's size) and for every count of workers.
  std::vector<std::string> layouts = layoutsThatCrossBlocks();
  for (const std::string& layout : layoutsOfManyLines()) layouts.push_back(layout);
  WorkerPool two(2), three(3), eight(8);
  WorkerPool* pools[] = {&two, &three, &eight};
  for (const std::string& layout : layouts) {
    SCOPED_TRACE(::testing::PrintToString(layout));
    const Outcome want = readLayout(layout, kReadBlockSize, Source::file);
    for (WorkerPool* pool : pools) {
      SCOPED_TRACE(pool->workers());
      for (size_t blockSize : std::vector<size_t>{1, 3, 7, 16, 64, kReadBlockSize}) {
        SCOPED_TRACE(blockSize);
        expectSameOutcome(readLayout(layout, blockSize, Source::file, pool), want);
      }
    }
    // A pipe is read on one thread, with or without workers.
    if (want.message.find("header declares") == std::string::npos) {
      expectSameOutcome(readLayout(layout, 7, Source::pipe, &three), want);
    }
  }
}
