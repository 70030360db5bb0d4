// Arbitrary bytes as a layout file: either a graph that keeps every
// invariant, or a refusal.

#include "fuzz_support.h"
#include "layout/layout_reader.h"
#include "support/graph_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  captureRunEnds();
  MemoryFile input(data, size);
  std::string path = input.path();
  LayoutGraph graph;
  try {
    loadLayout(path.c_str(), graph);
    requireNoFault(graphFault(graph));
  } catch (const RunEnded& ended) {
    if (ended.status != 1) std::abort();
  }
  releaseGraph(graph);
  return 0;
}
