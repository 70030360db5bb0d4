// Arbitrary bytes as a layout, through the whole run: load, fit, centre and
// write the world (into a file in memory), then check the world: every
// number finite, every block closed, the fixed first and last lines. The
// glTF worlds of the same input must parse and agree with their buffer
// (tests/gltf_check.h).

#include <cstring>

#include "app/run.h"
#include "fuzz_support.h"
#include "gltf_check.h"

namespace {

bool isNumberStart(char c) { return (c >= '0' && c <= '9') || c == '-'; }

void checkWorld(const std::string& world) {
  if (world.rfind("#VRML V2.0 utf8\n", 0) != 0) std::abort();
  if (world.size() < 16 || world.compare(world.size() - 16, 16, "\n# End of file!\n") != 0) std::abort();
  long braces = 0, brackets = 0;
  for (char c : world) {
    braces += (c == '{') - (c == '}');
    brackets += (c == '[') - (c == ']');
    if (braces < 0 || brackets < 0) std::abort();
  }
  if (braces != 0 || brackets != 0) std::abort();
  // Every word that starts like a number is a finite fixed-point number
  // (comment lines and quoted texts aside).
  for (size_t at = 0; at < world.size();) {
    size_t lineEnd = world.find('\n', at);
    std::string_view line(world.data() + at, lineEnd - at);
    at = lineEnd + 1;
    if (line.empty() || line[0] == '#' || line.find('"') != std::string_view::npos) continue;
    for (size_t w = 0; w < line.size();) {
      size_t end = line.find(' ', w);
      if (end == std::string_view::npos) end = line.size();
      std::string_view word = line.substr(w, end - w);
      w = end + 1;
      if (word == "nan" || word == "inf" || word == "-nan" || word == "-inf") std::abort();
      if (word.empty() || !isNumberStart(word[0])) continue;
      for (char c : word.substr(word[0] == '-' ? 1 : 0)) {
        if (!((c >= '0' && c <= '9') || c == '.')) std::abort();
      }
    }
  }
}

// A glTF world goes into a file in memory through a link whose name picks
// the format; the link is made once, since folder operations are slow.
struct GltfOutput {
  MemoryFile file{nullptr, 0};
  std::string link;
  explicit GltfOutput(const char* extension)
      : link("/tmp/vantrel-fuzz-" + std::to_string(getpid()) + extension) {
    unlink(link.c_str());
    if (symlink(file.path().c_str(), link.c_str()) != 0) std::abort();
  }
  ~GltfOutput() { unlink(link.c_str()); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  installFuzzHandler();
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
  } catch (const FuzzRunEnded& ended) {
    if (ended.status != 1) std::abort();
  }
  if (written) checkWorld(world.read());
  // The glTF forms of the same input, each checked for its structure.
  static GltfOutput glb(".glb"), gltf(".gltf");
  for (GltfOutput* out : {&glb, &gltf}) {
    const char* gltfWords[] = {"vantrel", "-in", input.c_str(), "-out", out->link.c_str(), "-showedge", labels ? "true" : "no"};
    try {
      runVantrel(7, gltfWords);
      if (!written || !checkGltfBytes(out->file.read()).empty()) std::abort();
    } catch (const FuzzRunEnded& ended) {
      if (ended.status != 1 || written) std::abort();
    }
  }
  unlink(input.c_str());
  rmdir(folder);
  return 0;
}
