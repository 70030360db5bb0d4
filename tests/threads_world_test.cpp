// Every world is the same, byte for byte, whatever the number of threads:
// the examples, the golden layouts and random layouts, in every format, with
// and without edges and labels, read and written on pools of 2, 3 and the
// core count against the run on one thread.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/parallel.h"
#include "geometry/fit.h"
#include "app/output_format.h"
#include "layout/layout_reader.h"
#include "nodes/node_table.h"
#include "nodes/node_table_reader.h"
#include "support/test_support.h"

namespace {

std::vector<std::string> layoutsIn(const std::string& folder) {
  std::vector<std::string> paths;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return paths;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name.size() > 7 && name.ends_with(".uugxyz")) paths.push_back(folder + "/" + name);
  }
  closedir(dir);
  std::sort(paths.begin(), paths.end());
  return paths;
}

// A layout with what the reader lets through: repeated and lower ids, self
// edges, ids of 0 and below, nodes on top of each other, edges along the
// axes, and lines of every length.
std::string randomLayout(unsigned seed, int nodes) {
  std::mt19937 random(seed);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  std::string text = "% random " + std::to_string(seed) + "\n" + std::to_string(nodes) + " 0\n";
  for (int i = 0; i < nodes; ++i) {
    int x = pick(40), y = pick(4) == 0 ? 0 : pick(40), z = pick(4) == 0 ? 0 : pick(40);
    text += std::to_string(x) + "." + std::to_string(pick(1000)) + " " + std::to_string(y) + " " + std::to_string(z) +
            (pick(3) == 0 ? ".5" : "");
    for (int k = pick(3) == 0 ? pick(40) : pick(7); k > 0; --k) {
      int choice = pick(20);
      int id = choice == 0 ? 0 : choice == 1 ? -pick(5) : choice == 2 ? i + 1 : 1 + pick(nodes);
      text += " " + std::to_string(id);
    }
    text += pick(10) == 0 ? "\r\n" : "\n";
  }
  return text;
}

// The world of `input` in `format`, read and written on `pool` (nullptr:
// one thread); "" when the run refuses the layout.
// With `table`, the node table of that file.
std::string world(const std::string& input, const std::string& output, const WorldFormat& format, bool edges,
                  bool labels, WorkerPool* pool, const std::string& table = "") {
  try {
    LayoutGraph graph;
    loadLayout(input.c_str(), graph, pool);
    NodeTable nodes;
    if (!table.empty()) loadNodeTable(table.c_str(), input.c_str(), graph.nodeCount(), {}, nodes);
    const LayoutBounds bounds = fitToScene(graph, input, pool);
    format.write({.outputPath = output.c_str(),
                  .graph = graph,
                  .bounds = bounds,
                  .showEdges = edges,
                  .showLabels = labels,
                  .pool = pool,
                  .nodes = table.empty() ? nullptr : &nodes});
  } catch (const RunEnded& ended) {
    return "refused: " + ended.message;
  }
  return readFile(output);
}

TEST(ThreadsWorld, EveryFormatIsTheSameForEveryThreadCount) {
  captureRunEnds();
  ScratchDir dir;
  std::vector<std::string> inputs = layoutsIn(VANTREL_EXAMPLES);
  for (const std::string& path : layoutsIn(std::string(VANTREL_TEST_DATA) + "/layouts")) inputs.push_back(path);
  ASSERT_GE(inputs.size(), 10u);
  for (unsigned seed : {1u, 2u, 3u}) {
    inputs.push_back(
        dir.write("random" + std::to_string(seed) + ".uugxyz", randomLayout(seed, seed == 3 ? 5000 : 700)));
  }
  const int cores = WorkerPool::availableCores();
  WorkerPool two(2), three(3), all(cores);
  WorkerPool* pools[] = {&two, &three, &all};
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input);
    for (const WorldFormat* format : worldFormats()) {
      SCOPED_TRACE(format->extension);
      // Every format is written with labels too: one that ignores them
      // writes the same bytes twice.
      for (int variant = 0; variant < 3; ++variant) {
        const bool edges = variant != 1, labels = variant == 2;
        const std::string output = dir.path() + "/world" + std::string(format->extension);
        const std::string want = world(input, output, *format, edges, labels, nullptr);
        ASSERT_FALSE(want.empty());
        for (WorkerPool* pool : pools) {
          SCOPED_TRACE(::testing::Message() << pool->workers() << " threads, edges " << edges << ", labels " << labels);
          const std::string got = world(input, output, *format, edges, labels, pool);
          EXPECT_EQ(got.size(), want.size());
          EXPECT_TRUE(got == want);
        }
      }
    }
  }
}

// With a node table, every format that shows its names, rows and colours
// shows them alike on every pool: a layout of a node per shape and one
// instanced in glTF (2,000 and 8,000 nodes, about four drawn edges each),
// names that JSON and VRML escape, categories to colour.
TEST(ThreadsWorld, WorldsWithANodeTableAreTheSameForEveryThreadCount) {
  captureRunEnds();
  ScratchDir dir;
  WorkerPool two(2), three(3), all(WorkerPool::availableCores());
  for (int nodes : {2000, 8000}) {
    const std::string input = dir.write("g" + std::to_string(nodes) + ".uugxyz", randomLayout(7, nodes));
    std::string text = "index\tlabel\tcommunity\tsize\n";
    for (int i = 0; i < nodes; ++i) {
      const std::string label = i % 5 == 0   ? ""
                                : i % 5 == 1 ? "q\"<\\" + std::to_string(i)
                                             : "\xc3\x89" + std::to_string(i);
      text += std::to_string(i) + "\t" + label + "\t" + std::to_string(i % 23) + "\t" + std::to_string(i % 97) + "\n";
    }
    const std::string table = dir.write("g" + std::to_string(nodes) + ".tsv", text);
    for (const WorldFormat* format : worldFormats()) {
      SCOPED_TRACE(::testing::Message() << nodes << " nodes " << format->extension);
      const std::string output = dir.path() + "/world" + std::string(format->extension);
      const std::string want = world(input, output, *format, true, true, nullptr, table);
      ASSERT_EQ(want.rfind("refused", 0), std::string::npos) << want;
      for (WorkerPool* pool : {&two, &three, &all}) {
        SCOPED_TRACE(::testing::Message() << pool->workers() << " threads");
        EXPECT_TRUE(world(input, output, *format, true, true, pool, table) == want);
      }
    }
  }
}

// A page whose data spans several blocks: the workers' chunks end blocks
// and open new ones inside their text, at offsets that are no multiple of
// their records.
TEST(ThreadsWorld, APageOfSeveralDataBlocksIsTheSameForEveryThreadCount) {
  captureRunEnds();
  ScratchDir dir;
  const std::string input = dir.write("large.uugxyz", randomLayout(4, 150000));
  const std::string output = dir.path() + "/world.html";
  const WorldFormat& page = outputFormatOf(output);
  const std::string want = world(input, output, page, true, false, nullptr);
  size_t blocks = 0;
  for (size_t at = 0; (at = want.find("class=\"vantrel-data\"", at)) != std::string::npos; ++at) ++blocks;
  ASSERT_GE(blocks, 3u);
  WorkerPool two(2), three(3), all(WorkerPool::availableCores());
  for (WorkerPool* pool : {&two, &three, &all}) {
    SCOPED_TRACE(::testing::Message() << pool->workers() << " threads");
    const std::string got = world(input, output, page, true, false, pool);
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
  }
}

// A page with a node table: its columns are cut into chunks deflated on the
// workers, which land in order, and the table is read in pieces there: the
// same bytes on one thread and on many.
TEST(ThreadsWorld, APageWithANodeTableIsTheSameForEveryThreadCount) {
  captureRunEnds();
  ScratchDir dir;
  constexpr int kNodes = 120000;
  const std::string input = dir.write("large.uugxyz", randomLayout(7, kNodes));
  std::string table = "index\tlabel\tkind\tweight\n";
  std::mt19937 random(7);
  for (int i = 0; i < kNodes; ++i) {
    table += std::to_string(i) + "\tnode " + std::to_string(random() % 100000) + "\tkind " +
             std::to_string(random() % 12) + "\t" + std::to_string(random() % 1000) + "\n";
  }
  const std::string tablePath = dir.write("large.tsv", table);
  const std::string output = dir.path() + "/world.html";
  const WorldFormat& page = outputFormatOf(output);
  auto written = [&](WorkerPool* pool) {
    try {
      LayoutGraph graph;
      loadLayout(input.c_str(), graph, pool);
      NodeTable nodes;
      loadNodeTable(tablePath.c_str(), input.c_str(), graph.nodeCount(), {}, nodes, pool);
      const LayoutBounds bounds = fitToScene(graph, input, pool);
      page.write({.outputPath = output.c_str(),
                  .graph = graph,
                  .bounds = bounds,
                  .showEdges = true,
                  .pool = pool,
                  .nodes = &nodes});
    } catch (const RunEnded& ended) {
      return "refused: " + ended.message;
    }
    return readFile(output);
  };
  const std::string want = written(nullptr);
  ASSERT_NE(want.find("class=\"vantrel-table\""), std::string::npos);
  WorkerPool two(2), three(3), all(WorkerPool::availableCores());
  for (WorkerPool* pool : {&two, &three, &all}) {
    SCOPED_TRACE(::testing::Message() << pool->workers() << " threads");
    const std::string got = written(pool);
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
  }
}

// Into a file, the workers place their chunks at their offsets; a pipe takes
// no positional writes and gets the chunks in order instead. The same bytes,
// in every format (25,000 nodes for .glb: its instanced form).
TEST(ThreadsWorld, WorldsThroughAPipeAreTheSameAsInAFile) {
  captureRunEnds();
  ScratchDir dir;
  const std::string large = dir.write("large.uugxyz", randomLayout(5, 25000));
  const std::string small = dir.write("small.uugxyz", randomLayout(6, 3000));
  WorkerPool three(3);
  for (const WorldFormat* format : worldFormats()) {
    SCOPED_TRACE(format->extension);
    const std::string extension(format->extension);
    const std::string& input = extension == ".glb" ? large : small;
    const std::string inFile = world(input, dir.path() + "/world" + extension, *format, true, false, &three);
    ASSERT_GT(inFile.size(), 100000u);
    const std::string fifo = dir.path() + "/pipe" + extension;
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string throughPipe;
    std::thread reader([&] {
      int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
      char block[65536];
      for (ssize_t n; fd >= 0 && (n = ::read(fd, block, sizeof block)) > 0;)
        throughPipe.append(block, static_cast<size_t>(n));
      if (fd >= 0) ::close(fd);
    });
    try {
      LayoutGraph graph;
      loadLayout(input.c_str(), graph, &three);
      const LayoutBounds bounds = fitToScene(graph, input);
      format->write({.outputPath = fifo.c_str(), .graph = graph, .bounds = bounds, .pool = &three});
    } catch (const RunEnded& ended) {
      ADD_FAILURE() << ended.message;
    }
    reader.join();
    EXPECT_EQ(throughPipe.size(), inFile.size());
    EXPECT_TRUE(throughPipe == inFile);
  }
}

}  // namespace
