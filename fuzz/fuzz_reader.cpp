// Arbitrary bytes as a layout file: either a graph that keeps every
// invariant, or a refusal.

#include "fuzz_support.h"
#include "layout/layout_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  installFuzzHandler();
  MemoryFile input(data, size);
  std::string path = input.path();
  LayoutGraph graph;
  try {
    loadLayout(path.c_str(), graph);
    checkGraph(graph);
  } catch (const FuzzRunEnded& ended) {
    if (ended.status != 1) std::abort();
  }
  releaseGraph(graph);
  return 0;
}
