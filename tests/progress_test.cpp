#include "app/progress.h"

#include <sys/stat.h>

#include <cmath>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/output_format.h"
#include "app/run.h"
#include "layout/layout_reader.h"
#include "support/edge_fixture.h"
#include "support/test_support.h"

namespace {

TEST(Progress, TheLineSaysHowFarHowFastAndHowLong) {
  struct Case {
    uint64_t written, expected;
    double seconds;
    std::string line;
  };
  const Case cases[] = {
      {4'200'000'000, 16'200'000'000, 5.0, "vantrel: g.stl: 4.2 GB of ~16.2 GB (25%), 840 MB/s, 14 s left"},
      {500'000, 2'000'000, 2.5, "vantrel: g.stl: 500 kB of ~2.0 MB (25%), 200 kB/s, 8 s left"},
      {1'000'000'000, 200'000'000'000, 10.0, "vantrel: g.stl: 1.0 GB of ~200 GB (0%), 100 MB/s, 33 min 10 s left"},
      // Past the estimate: the bytes and the rate alone.
      {3'000'000, 2'000'000, 3.0, "vantrel: g.stl: 3.0 MB, 1.0 MB/s"},
      {999, 2'000, 0.0, "vantrel: g.stl: 999 B of ~2.0 kB (49%), 0 B/s"},
  };
  for (const Case& c : cases) EXPECT_EQ(progressLine("g.stl", c.written, c.expected, c.seconds), c.line);
  // The name as every message shows it: an escape sequence cannot drive the
  // terminal, a newline cannot break the redraw.
  const std::pair<std::string, std::string> names[] = {
      {"a\x1b[31mred\n.stl", "vantrel: a\\x1b[31mred\\n.stl: 3.0 MB, 1.0 MB/s"},
      {"-", "vantrel: standard output: 3.0 MB, 1.0 MB/s"},
  };
  for (const auto& [name, line] : names) EXPECT_EQ(progressLine(name, 3'000'000, 2'000'000, 3.0), line);
}

// The estimate is what the line's percentage and time left stand on: for a
// layout unlike the one the rates were measured on, every format with and
// without edges and labels comes within a fifth of the written size.
TEST(Progress, TheEstimateIsNearTheWrittenSize) {
  ScratchDir dir;
  const std::string layout = VANTREL_EXAMPLES "/random3000.uugxyz";
  LayoutGraph graph;
  loadLayout(layout.c_str(), graph);
  const int64_t entries = static_cast<int64_t>(graph.ids().size()) - graph.nodeCount();
  for (const WorldFormat* format : worldFormats()) {
    const std::string extension(format->extension);
    for (bool edges : {true, false}) {
      for (bool labels : {true, false}) {
        SCOPED_TRACE(extension + (edges ? " edges" : "") + (labels ? " labels" : ""));
        std::string out = dir.path() + "/w" + extension;
        std::vector<const char*> words{"vantrel",   "-in",       layout.c_str(),          "-out",
                                       out.c_str(), "-showedge", edges ? "true" : "false"};
        if (labels) words.insert(words.end(), {"-showlabel", "true"});
        ASSERT_EQ(runVantrel(static_cast<int>(words.size()), words.data()), 0);
        struct stat info;
        ASSERT_EQ(stat(out.c_str(), &info), 0);
        double actual = static_cast<double>(info.st_size);
        const WorldSize size{
            .nodeCount = graph.nodeCount(), .listEntries = entries, .showEdges = edges, .showLabels = labels};
        double estimate = static_cast<double>(format->estimatedBytes(size));
        EXPECT_NEAR(estimate / actual, 1.0, 0.2) << "estimated " << estimate << ", written " << actual;
      }
    }
  }
}

// With a node table, the glTF worlds, which carry its names and rows, come
// within a fifth too, with a node per shape and instanced.
TEST(Progress, TheGltfEstimateCountsTheNodeTable) {
  ScratchDir dir;
  struct Case {
    std::string layout;
    int64_t nodes, entries;
  };
  // random3000: a node per shape; a chain of 30,000 without edges drawn:
  // instanced.
  std::string chain = "30000 0\n";
  for (int i = 0; i < 30000; ++i) chain += std::to_string(i % 200) + " " + std::to_string(i / 200) + " 0\n";
  const std::string layouts[] = {VANTREL_EXAMPLES "/random3000.uugxyz", dir.write("chain.uugxyz", chain)};
  for (const std::string& layout : layouts) {
    LayoutGraph graph;
    loadLayout(layout.c_str(), graph);
    std::string table = "index\tid\tname\tlabel\tcommunity\n";
    for (int32_t i = 0; i < graph.nodeCount(); ++i) {
      table += std::to_string(i) + "\t" + std::to_string(i + 1) + "\tk" + std::to_string(i) + "\tNode number " +
               std::to_string(i) + "\t" + std::to_string(i % 7) + "\n";
    }
    const std::string tablePath = dir.write("t.tsv", table);
    const int64_t entries = static_cast<int64_t>(graph.ids().size()) - graph.nodeCount();
    for (const WorldFormat* format : worldFormats()) {
      if (format->words[0] != "glb" && format->words[0] != "gltf") continue;
      SCOPED_TRACE(layout + " " + std::string(format->extension));
      std::string out = dir.path() + "/w" + std::string(format->extension);
      std::vector<const char*> words{"vantrel",   "-in",    layout.c_str(),   "-out",
                                     out.c_str(), "-nodes", tablePath.c_str()};
      ASSERT_EQ(runVantrel(static_cast<int>(words.size()), words.data()), 0);
      struct stat info;
      ASSERT_EQ(stat(out.c_str(), &info), 0);
      int64_t fieldBytes = 0;
      for (int32_t i = 0; i < graph.nodeCount(); ++i) {
        fieldBytes += static_cast<int64_t>(std::to_string(i).size() + std::to_string(i + 1).size() + 1 +
                                           std::to_string(i).size() + 12 + std::to_string(i).size() + 1);
      }
      const WorldSize size{.nodeCount = graph.nodeCount(),
                           .listEntries = entries,
                           .tableFields = int64_t{graph.nodeCount()} * 5,
                           .tableBytes = fieldBytes};
      const double actual = static_cast<double>(info.st_size);
      const double estimate = static_cast<double>(format->estimatedBytes(size));
      EXPECT_NEAR(estimate / actual, 1.0, 0.2) << "estimated " << estimate << ", written " << actual;
    }
  }
}

// An undirected edge table of a weight, a type (which colours the edges)
// and a count for every pair of the layout's lists, the values scattered
// as a real table's are (a periodic one gzips to almost nothing).
std::string edgeTableText(const LayoutGraph& graph) {
  std::string table = "source\ttarget\tweight\ttype\tcount\n";
  std::mt19937 random(7);  // the same values on every platform
  for (int32_t a = 0; a < graph.nodeCount(); ++a) {
    const std::span<const int32_t> list = graph.list(a);
    for (size_t k = 1; k < list.size(); ++k) {
      const int32_t b = list[k];
      if (b <= a) continue;
      const auto x = static_cast<uint32_t>(random());
      table += std::to_string(a) + "\t" + std::to_string(b) + "\t" + std::to_string(x % 1000) + "." +
               std::to_string(x / 1000 % 1000) + "\t" + (x % 3 == 0 ? "follows" : "cites") + "\t" +
               std::to_string(1 + x / 1000000 % 9) + "\n";
    }
  }
  return table;
}

// What the edge table adds to each output is estimated within a quarter:
// the page's edge block, the glTF worlds' rows (a node per shape on
// random3000, instanced on a star of 15,000 leaves), and the VRML world's
// shorter coloured edges.
TEST(Progress, TheEstimateCountsTheEdgeTable) {
  ScratchDir dir;
  const std::string layouts[] = {VANTREL_EXAMPLES "/random3000.uugxyz",
                                 dir.write("star.uugxyz", starLayoutText(15000))};
  for (const std::string& layout : layouts) {
    LayoutGraph graph;
    loadLayout(layout.c_str(), graph);
    const std::string table = edgeTableText(graph);
    const std::string tablePath = dir.write("e.tsv", table);
    WorldSize size{.nodeCount = graph.nodeCount(),
                   .listEntries = static_cast<int64_t>(graph.ids().size()) - graph.nodeCount()};
    // The carried fields: every column but source and target.
    for (size_t at = table.find('\n') + 1; at < table.size(); at = table.find('\n', at) + 1) {
      const size_t fields = table.find('\t', table.find('\t', at) + 1) + 1;
      size.edgeBytes += static_cast<int64_t>(table.find('\n', at) - fields) - 2;  // less two tabs
      ++size.edgeRows;
    }
    size.edgeFields = 3 * size.edgeRows;
    size.edgesColoured = true;
    for (const WorldFormat* format : worldFormats()) {
      SCOPED_TRACE(layout + " " + std::string(format->extension));
      const std::string out = dir.path() + "/w" + std::string(format->extension);
      double written[2] = {0, 0};
      for (const bool edges : {false, true}) {
        std::vector<const char*> words{"vantrel", "-in", layout.c_str(), "-out", out.c_str()};
        if (edges) words.insert(words.end(), {"-edges", tablePath.c_str()});
        ASSERT_EQ(runVantrel(static_cast<int>(words.size()), words.data()), 0);
        struct stat info;
        ASSERT_EQ(stat(out.c_str(), &info), 0);
        written[edges ? 1 : 0] = static_cast<double>(info.st_size);
      }
      WorldSize without = size;
      without.edgeRows = without.edgeFields = without.edgeBytes = 0;
      without.edgesColoured = false;
      const double added = written[1] - written[0];
      const double estimated =
          static_cast<double>(format->estimatedBytes(size)) - static_cast<double>(format->estimatedBytes(without));
      EXPECT_NEAR(estimated, added, 0.25 * std::abs(added) + 64) << "written " << written[1];
    }
  }
}

}  // namespace
