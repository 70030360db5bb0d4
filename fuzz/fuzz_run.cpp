// Arbitrary bytes as a layout, through the whole run in every format: load,
// fit, centre and write each output (into a file in memory), then check each
// one from its bytes (tests/support/): the VRML world's text, the STL file's
// size, count and numbers, that both hold the same shapes, and that the two
// glTF forms parse and agree with their buffers, and that the page states as
// many spheres and cylinders as the world holds. The input's first byte also
// picks the thread count (-threads 1 to 4); on more than one thread every
// output must be the one thread's, byte for byte.

#include <unistd.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/output_format.h"
#include "app/run.h"
#include "fuzz_support.h"
#include "stl/stl_world.h"
#include "support/gltf_checks.h"
#include "support/stl_checks.h"
#include "support/world_checks.h"

namespace {

// True when the run wrote `output`, false when it refused the input.
bool convert(const std::string& input, const std::string& output, bool labels, int threads) {
  const std::string count = std::to_string(threads);
  const char* words[] = {
      "vantrel",  "-in",        input.c_str(), "-out", output.c_str(), "-showlabel", labels ? "true" : "false",
      "-threads", count.c_str()};
  try {
    runVantrel(9, words);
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

// An output in memory reached through a link whose name picks the format;
// the link is made once per process, since folder operations are slow.
struct LinkedOutput {
  MemoryFile file{nullptr, 0};
  std::string link;
  explicit LinkedOutput(const char* extension) : link("/tmp/vantrel-fuzz-" + std::to_string(getpid()) + extension) {
    unlink(link.c_str());
    if (symlink(file.path().c_str(), link.c_str()) != 0) std::abort();
  }
  ~LinkedOutput() { unlink(link.c_str()); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  captureRunEnds();
  // The run wants a layout name with its extension: a link to the file in
  // memory.
  static LinkedOutput input(".uugxyz");
  if (ftruncate(input.file.fd, 0) != 0 || lseek(input.file.fd, 0, SEEK_SET) != 0) std::abort();
  for (size_t done = 0; done < size;) {
    ssize_t n = write(input.file.fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  bool labels = size > 0 && (data[0] & 1);
  const int threads = size > 0 ? 1 + ((data[0] >> 1) & 3) : 1;

  MemoryFile world(nullptr, 0);
  bool wroteWorld = convert(input.link, world.path(), labels, threads);
  std::string text = wroteWorld ? world.read() : "";
  if (wroteWorld) requireNoFault(vrmlWorldFault(text));
  if (threads > 1) {
    MemoryFile single(nullptr, 0);
    if (convert(input.link, single.path(), labels, 1) != wroteWorld) std::abort();
    if (wroteWorld && single.read() != text) std::abort();
  }

  // Another format at `threads`: written exactly when the world was, and on
  // more than one thread the same bytes as on one.
  auto write = [&](LinkedOutput& out) {
    if (convert(input.link, out.link, labels, threads) != wroteWorld) std::abort();
    std::string bytes = wroteWorld ? out.file.read() : "";
    if (wroteWorld && threads > 1) {
      if (!convert(input.link, out.link, labels, 1) || out.file.read() != bytes) std::abort();
    }
    return bytes;
  };
  const int64_t spheres = countOf(text, "geometry Sphere");
  const int64_t cylinders = countOf(text, "geometry Cylinder");

  // Every other format of the table, each checked by its own check where
  // tests/support/ has one; a format without one is still held to being
  // written exactly when the world was, and to its one thread's bytes.
  static std::vector<std::unique_ptr<LinkedOutput>> outputs;
  if (outputs.empty()) {
    for (const WorldFormat* format : worldFormats()) {
      outputs.push_back(std::make_unique<LinkedOutput>(std::string(format->extension).c_str()));
    }
  }
  for (size_t f = 1; f < outputs.size(); ++f) {
    const std::string_view extension = worldFormats()[f]->extension;
    const std::string bytes = write(*outputs[f]);
    if (!wroteWorld) continue;
    if (extension == ".stl") {
      requireNoFault(stlFault(bytes));
      if (stlStatedCount(bytes) != stlFacetCount(spheres, cylinders)) std::abort();
    } else if (extension == ".glb" || extension == ".gltf") {
      requireNoFault(checkGltfBytes(bytes));
    } else if (extension == ".html") {
      const std::string counts =
          "{\"spheres\":" + std::to_string(spheres) + ",\"cylinders\":" + std::to_string(cylinders) + ",";
      if (bytes.find(counts) == std::string::npos) std::abort();
    }
  }
  return 0;
}
