// Arbitrary bytes as a layout, through the whole run in every format: load,
// fit, centre and write each output (into a file in memory), then check each
// one from its bytes (support/): the VRML world's text, the STL file's size,
// count and numbers, and that both hold the same shapes.

#include <string>

#include "app/run.h"
#include "fuzz_support.h"
#include "stl/stl_world.h"
#include "support/stl_checks.h"
#include "support/world_checks.h"

namespace {

// True when the run wrote `output`, false when it refused the input.
bool convert(const std::string& input, const std::string& output, bool labels) {
  const char* words[] = {"vantrel", "-in", input.c_str(), "-out", output.c_str(), "-showlabel", labels ? "true" : "no"};
  try {
    runVantrel(7, words);
    return true;
  } catch (const RunEnded& ended) {
    if (ended.status != 1) std::abort();
    return false;
  }
}

int64_t countOf(const std::string& text, const std::string& what) {
  int64_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  captureRunEnds();
  MemoryFile layout(data, size);
  // The run wants a layout name, and picks the format by the output name:
  // links with the right extensions point at the files in memory.
  char folder[] = "/tmp/vantrel-fuzz-XXXXXX";
  if (mkdtemp(folder) == nullptr) std::abort();
  std::string input = std::string(folder) + "/g.uugxyz";
  if (symlink(layout.path().c_str(), input.c_str()) != 0) std::abort();
  bool labels = size > 0 && (data[0] & 1);

  MemoryFile world(nullptr, 0);
  bool wroteWorld = convert(input, world.path(), labels);
  std::string text = wroteWorld ? world.read() : "";
  if (wroteWorld) requireNoFault(vrmlWorldFault(text));

  MemoryFile solid(nullptr, 0);
  std::string solidName = std::string(folder) + "/w.stl";
  if (symlink(solid.path().c_str(), solidName.c_str()) != 0) std::abort();
  if (convert(input, solidName, labels) != wroteWorld) std::abort();
  if (wroteWorld) {
    std::string bytes = solid.read();
    requireNoFault(stlFault(bytes));
    int64_t facets = stlFacetCount(countOf(text, "geometry Sphere"), countOf(text, "geometry Cylinder"));
    if (stlStatedCount(bytes) != facets) std::abort();
  }
  unlink(solidName.c_str());
  unlink(input.c_str());
  rmdir(folder);
  return 0;
}
