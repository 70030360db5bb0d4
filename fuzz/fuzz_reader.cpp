// Arbitrary bytes as a layout file: either a graph that keeps every
// invariant, or a refusal. The same bytes are also read through a pipe,
// whose size is unknown, so that the node table grows with the lines: the
// two readings must load the same graph, bit for bit, or both refuse (a
// count the file's size refuses at once may load nothing either way).
// And the file is read on two and on three workers, in windows of a few of
// the fuzz build's tiny read blocks: each must load the same graph as the
// reader on one thread, or refuse with the same status and message.
// Every line of the bytes is also read on its own, word at a time and in
// general, which must agree (support/line_checks.h).

#include <cstring>
#include <string_view>
#include <vector>

#include "base/parallel.h"
#include "fuzz_support.h"
#include "layout/layout_reader.h"
#include "support/graph_checks.h"
#include "support/line_checks.h"

namespace {

struct Reading {
  bool loaded = false;
  std::string message;           // of a refusal
  std::vector<int32_t> ids;      // every list, back to back
  std::vector<uint64_t> values;  // counts, then x, y and z of every node as bits
};

Reading read(const std::string& path, WorkerPool* pool = nullptr) {
  Reading reading;
  LayoutGraph graph;
  try {
    loadLayout(path.c_str(), graph, pool);
    requireNoFault(graphFault(graph));
    reading.loaded = true;
    reading.values = {static_cast<uint64_t>(graph.nodeCount()), static_cast<uint64_t>(graph.declaredEdgeCount())};
    const ConstPositionTable p = graph.positions();
    for (int32_t i = 0; i < graph.nodeCount(); ++i) {
      const std::span<const int32_t> list = graph.list(i);
      reading.ids.insert(reading.ids.end(), list.begin(), list.end());
      for (const double* axis : {p.x, p.y, p.z}) {
        uint64_t bits;
        std::memcpy(&bits, &axis[i], sizeof bits);
        reading.values.push_back(bits);
      }
    }
  } catch (const RunEnded& ended) {
    if (ended.status != 1) std::abort();
    reading.message = ended.message;
  }
  return reading;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  captureRunEnds();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (size_t start = 0; start < size;) {
    // The line and its newline: what follows is not the line's to read.
    const size_t newline = bytes.find('\n', start);
    const std::string_view line =
        bytes.substr(start, newline == std::string_view::npos ? std::string_view::npos : newline + 1 - start);
    PlainReading how;
    for (int32_t nodeCount : {1000, INT32_MAX}) {
      if (!plainLineFault(line, nodeCount, how).empty()) std::abort();
    }
    if (newline == std::string_view::npos) break;
    start = newline + 1;
  }
  MemoryFile input(data, size);
  Reading fromFile = read(input.path());
  static WorkerPool two(2), three(3);
  for (WorkerPool* pool : {&two, &three}) {
    Reading onWorkers = read(input.path(), pool);
    if (onWorkers.loaded != fromFile.loaded || onWorkers.message != fromFile.message || onWorkers.ids != fromFile.ids ||
        onWorkers.values != fromFile.values) {
      std::abort();
    }
  }

  // The inputs are far smaller than a pipe's buffer: all of it fits at once.
  int fds[2];
  if (size > 65536 || pipe(fds) != 0) return 0;
  for (size_t done = 0; done < size;) {
    ssize_t n = write(fds[1], data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  close(fds[1]);
  Reading fromPipe = read("/proc/self/fd/" + std::to_string(fds[0]));
  close(fds[0]);
  if (fromFile.loaded && (!fromPipe.loaded || fromPipe.ids != fromFile.ids || fromPipe.values != fromFile.values)) {
    std::abort();
  }
  if (fromPipe.loaded && !fromFile.loaded) std::abort();
  return 0;
}
