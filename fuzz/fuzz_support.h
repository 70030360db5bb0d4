#pragma once

// Shared by the fuzz targets: a run that ends becomes an exception the
// target catches, so a refusal ends one input and not the fuzzing process;
// inputs reach the reader as real files held in memory.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/run_end.h"

struct FuzzRunEnded {
  int status;
};

inline void throwFuzzRunEnded(int status, std::string_view message) {
  // Every ending but --help and --version is a failure with one line (or,
  // for a failed allocation, none): nothing else may end a run.
  if (status != 0 && status != 1) std::abort();
  if (status == 1 && !message.empty() && (message.back() != '\n' || message.find('\n') != message.size() - 1)) {
    std::abort();
  }
  throw FuzzRunEnded{status};
}

inline void installFuzzHandler() {
  static const bool installed = (setRunEndHandler(throwFuzzRunEnded), true);
  (void)installed;
}

// A file in memory with the given bytes; closed when it goes.
struct MemoryFile {
  int fd = -1;
  explicit MemoryFile(const uint8_t* data, size_t size) {
    fd = memfd_create("vantrel-fuzz", 0);
    if (fd < 0) std::abort();
    size_t done = 0;
    while (done < size) {
      ssize_t n = write(fd, data + done, size - done);
      if (n <= 0) std::abort();
      done += static_cast<size_t>(n);
    }
    lseek(fd, 0, SEEK_SET);
  }
  ~MemoryFile() { close(fd); }
  std::string path() const { return "/proc/self/fd/" + std::to_string(fd); }
  std::string read() const {
    std::string content;
    char chunk[65536];
    lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) content.append(chunk, static_cast<size_t>(n));
    return content;
  }
};

#include "layout/layout_graph.h"

// The invariants of every loaded graph: each list starts with its own index,
// the lists lie back to back from the start of the block, every neighbour
// index names a node or is negative, and every coordinate is finite.
inline void checkGraph(const LayoutGraph& graph) {
  if (graph.nodeCount < 0 || graph.nodeTable == nullptr || graph.positionTable == nullptr) std::abort();
  const NodeEntry* entries = graph.nodeTable;
  const int32_t* next = entries[0].ids;
  for (int32_t i = 0; i < graph.nodeCount; ++i) {
    const NodeEntry& e = entries[i];
    if (e.listLength < 1 || e.ids != next || e.ids[0] != i) std::abort();
    for (int32_t k = 1; k < e.listLength; ++k) {
      if (e.ids[k] >= graph.nodeCount) std::abort();
    }
    next = e.ids + e.listLength;
    const PositionTable& p = *graph.positionTable;
    if (!(p.x[i] - p.x[i] == 0 && p.y[i] - p.y[i] == 0 && p.z[i] - p.z[i] == 0)) std::abort();
  }
}
