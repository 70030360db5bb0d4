// Arbitrary bytes as a layout, through the whole run: load, fit, centre and
// write the world (into a file in memory), then check the world's text
// (support/world_checks.h).

#include <string>

#include "app/run.h"
#include "fuzz_support.h"
#include "support/world_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  captureRunEnds();
  MemoryFile layout(data, size);
  MemoryFile world(nullptr, 0);
  // The run wants a layout name; a link with the right extension points
  // at the file in memory.
  char folder[] = "/tmp/vantrel-fuzz-XXXXXX";
  if (mkdtemp(folder) == nullptr) std::abort();
  std::string input = std::string(folder) + "/g.uugxyz";
  std::string target = layout.path();
  if (symlink(target.c_str(), input.c_str()) != 0) std::abort();
  std::string output = world.path();
  bool labels = size > 0 && (data[0] & 1);
  const char* words[] = {"vantrel", "-in", input.c_str(), "-out", output.c_str(), "-showlabel", labels ? "true" : "no"};
  bool written = false;
  try {
    runVantrel(7, words);
    written = true;
  } catch (const RunEnded& ended) {
    if (ended.status != 1) std::abort();
  }
  if (written) requireNoFault(vrmlWorldFault(world.read()));
  unlink(input.c_str());
  rmdir(folder);
  return 0;
}
