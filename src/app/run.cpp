#include "app/run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "app/command_line.h"
#include "base/parallel.h"
#include "base/printable_name.h"
#include "base/run_end.h"
#include "geometry/fit.h"
#include "layout/layout_reader.h"
#include "edges/edge_table_reader.h"
#include "nodes/node_table_reader.h"
#include "output/test_pause.h"
#include "scene/edge_styling.h"
#include "app/progress.h"

namespace {

// Writing the world over its own layout would destroy the layout. Whatever
// route names the input (the same name, another spelling, a symbolic or a
// hard link), the two are one file when they share device and inode.
// The status of a name, or of descriptor `standardFd` for "-".
bool statusOf(const std::string& path, int standardFd, struct stat& info) {
  return path == kStandardStreamName ? fstat(standardFd, &info) == 0
                                     : stat(path.c_str(), &info) == 0;
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void refuseSameFile(const RunOptions& options) {
  struct stat input;
  struct stat output;
  if (!statusOf(options.outputPath, STDOUT_FILENO, output)) return;
  // Only a file can be destroyed so: standard input and output on one
  // terminal are not one layout.
  if (statusOf(options.inputPath, STDIN_FILENO, input) && S_ISREG(input.st_mode) &&
      sameFile(input, output)) {
    failRun(printableInputName(options.inputPath) + ": output " +
            printableOutputName(options.outputPath) + " is the same file as the input\n");
  }
  // Nor may the world replace a table it is made with. A missing table is
  // the table reader's to report.
  const std::pair<const std::string*, const char*> tables[] = {{&options.nodesPath, "node table"},
                                                               {&options.edgesPath, "edge table"}};
  for (const auto& [path, what] : tables) {
    struct stat table;
    if (!path->empty() && stat(path->c_str(), &table) == 0 && S_ISREG(table.st_mode) &&
        sameFile(table, output)) {
      failRun(printableName(*path) + ": output " + printableOutputName(options.outputPath) +
              " is the same file as the " + what + "\n");
    }
  }
}

// Below this many bytes of layout the default is one thread: starting the
// workers and handing out chunks costs more than they save (bench/RESULTS.md).
constexpr off_t kSmallLayoutBytes = off_t{1} << 20;

// -threads N as given; by default the cores the process may run on, or one
// for a small layout (or an input that is not a regular file, which is read
// on one thread anyway).
int threadsOf(const RunOptions& options) {
  if (options.threads > 0) return options.threads;
  struct stat input;
  if (!statusOf(options.inputPath, STDIN_FILENO, input) || !S_ISREG(input.st_mode) ||
      input.st_size < kSmallLayoutBytes) {
    return 1;
  }
  return WorkerPool::availableCores();
}

// The tables of -nodes and -edges, read and checked against the layout
// (hashed by `hashing`, started when either is given).
void loadTables(const RunOptions& options, const LayoutGraph& graph, WorkerPool* workers,
                LayoutHashing& hashing, NodeTable& nodes, EdgeTable& edges) {
  if (!options.nodesPath.empty()) {
    loadNodeTable(options.nodesPath.c_str(), options.inputPath.c_str(), graph.nodeCount(),
                  options.columns, nodes, workers, &hashing);
  }
  if (!options.edgesPath.empty()) {
    loadEdgeTable(options.edgesPath.c_str(), options.inputPath.c_str(), graph, options.edgeColumns,
                  edges, workers, &hashing);
  }
}

// The bytes of a table's carried fields.
int64_t fieldBytes(const NodeTable& table) {
  const int64_t fields = int64_t{table.rowCount} * table.columnCount();
  int64_t bytes = 0;
  for (int64_t f = 0; f < fields; ++f) bytes += table.lengths[static_cast<size_t>(f)];
  return bytes;
}

// What the progress estimate stands on.
WorldSize worldSizeOf(const RunOptions& options, const LayoutGraph& graph, const NodeTable* nodes,
                      const EdgeTable* edges) {
  WorldSize size = {
      .nodeCount = graph.nodeCount(),
      .listEntries = static_cast<int64_t>(graph.ids().size()) - graph.nodeCount(),
      .showEdges = options.showEdges,
      .showLabels = options.showLabels,
  };
  if (nodes != nullptr) {
    size.tableFields = int64_t{nodes->rowCount} * nodes->columnCount();
    size.tableBytes = fieldBytes(*nodes);
  }
  if (edges != nullptr) {
    size.edgeRows = edges->rowCount();
    size.edgeFields = int64_t{edges->rowCount()} * edges->fields.columnCount();
    size.edgeBytes = fieldBytes(edges->fields);
    size.edgesColoured = defaultEdgeColourColumn(edges->fields) >= 0;
  }
  return size;
}

}  // namespace

int runVantrel(int wordCount, const char* const* words) {
  RunOptions options = parseCommandLine(wordCount, words);
  refuseSameFile(options);

  WorkerPool pool(threadsOf(options));
  WorkerPool* workers = pool.workers() > 1 ? &pool : nullptr;
  const bool withNodes = !options.nodesPath.empty();
  const bool withEdges = !options.edgesPath.empty();
  // The layout a table names is hashed from the descriptor it is read
  // from, on a thread of its own while it is read: the table is checked
  // against the bytes this run read, whatever is renamed in their place.
  const int layoutFd = openLayout(options.inputPath.c_str());
  LayoutHashing hashing;
  if ((withNodes || withEdges) && options.inputPath != kStandardStreamName) {
    const int own = fcntl(layoutFd, F_DUPFD_CLOEXEC, 3);
    if (own < 0) failRun("cannot open " + printableInputName(options.inputPath) + ". \n");
    hashing.start(own, workers != nullptr);
  }
  LayoutGraph graph;
  loadLayoutFrom(layoutFd, options.inputPath.c_str(), graph, workers);
  pauseForTest("VANTREL_TEST_PAUSE_AFTER_LAYOUT");
  NodeTable nodes;
  EdgeTable edges;
  loadTables(options, graph, workers, hashing, nodes, edges);
  const LayoutBounds bounds = fitToScene(graph, printableInputName(options.inputPath), workers);
  const WorldSize size =
      worldSizeOf(options, graph, withNodes ? &nodes : nullptr, withEdges ? &edges : nullptr);
  startProgress(options.outputPath, options.format->estimatedBytes(size), options.quiet);
  options.format->write({
      .outputPath = options.outputPath.c_str(),
      .graph = graph,
      .bounds = bounds,
      .showEdges = options.showEdges,
      .showLabels = options.showLabels,
      .pool = &pool,
      .nodes = withNodes ? &nodes : nullptr,
      .edges = withEdges ? &edges : nullptr,
  });
  endProgress();
  return 0;
}
