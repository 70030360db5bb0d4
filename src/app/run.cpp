#include "app/run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "app/command_line.h"
#include "base/parallel.h"
#include "base/printable_name.h"
#include "base/run_end.h"
#include "geometry/fit.h"
#include "layout/layout_reader.h"
#include "nodes/node_table_reader.h"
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

void refuseSameFile(const RunOptions& options) {
  struct stat input;
  struct stat output;
  if (!statusOf(options.inputPath, STDIN_FILENO, input)) return;  // the reader reports it
  if (!statusOf(options.outputPath, STDOUT_FILENO, output)) return;
  // Only a file can be destroyed so: standard input and output on one
  // terminal are not one layout.
  if (S_ISREG(input.st_mode) && input.st_dev == output.st_dev && input.st_ino == output.st_ino) {
    failRun(printableInputName(options.inputPath) + ": output " +
            printableOutputName(options.outputPath) + " is the same file as the input\n");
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

}  // namespace

int runVantrel(int wordCount, const char* const* words) {
  RunOptions options = parseCommandLine(wordCount, words);
  refuseSameFile(options);

  WorkerPool pool(threadsOf(options));
  WorkerPool* workers = pool.workers() > 1 ? &pool : nullptr;
  const bool withNodes = !options.nodesPath.empty();
  // The layout a node table names is hashed while the layout is read.
  LayoutHashing hashing;
  if (withNodes && workers != nullptr) hashing.start(options.inputPath.c_str());
  LayoutGraph graph;
  loadLayout(options.inputPath.c_str(), graph, workers);
  NodeTable nodes;
  if (withNodes) {
    loadNodeTable(options.nodesPath.c_str(), options.inputPath.c_str(), graph.nodeCount(),
                  options.columns, nodes, workers, &hashing);
  }
  const LayoutBounds bounds = fitToScene(graph, printableInputName(options.inputPath), workers);
  WorldSize size = {
      .nodeCount = graph.nodeCount(),
      .listEntries = static_cast<int64_t>(graph.ids().size()) - graph.nodeCount(),
      .showEdges = options.showEdges,
      .showLabels = options.showLabels,
  };
  if (withNodes) {
    size.tableFields = int64_t{nodes.rowCount} * nodes.columnCount();
    for (int64_t f = 0; f < size.tableFields; ++f)
      size.tableBytes += nodes.lengths[static_cast<size_t>(f)];
  }
  startProgress(options.outputPath, options.format->estimatedBytes(size), options.quiet);
  options.format->write({
      .outputPath = options.outputPath.c_str(),
      .graph = graph,
      .bounds = bounds,
      .showEdges = options.showEdges,
      .showLabels = options.showLabels,
      .pool = &pool,
      .nodes = withNodes ? &nodes : nullptr,
  });
  endProgress();
  return 0;
}
