#include "gltf/gltf_world.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/run_end.h"
#include "output/base64.h"
#include "output/little_endian.h"
#include "gltf/gltf_buffer.h"
#include "gltf/gltf_document.h"
#include "output/open_output.h"
#include "output/output_file.h"
#include "scene/scene.h"

namespace {

constexpr std::string_view kDataUri = ",\"uri\":\"data:application/octet-stream;base64,";

// The largest file a .glb header can state.
constexpr int64_t kGlbLimit = int64_t{UINT32_MAX};

struct RawBuffer {
  OutputFile& file;
  void put(const void* bytes, size_t length) {
    if (length <= 64) {
      char* at = file.reserve(length);
      std::memcpy(at, bytes, length);
      file.commit(at + length);
    } else {
      file.append(static_cast<const char*>(bytes), length);
    }
  }
  // A worker's chunk of records, written from where it is.
  void putWhole(const void* bytes, size_t length) {
    file.appendWhole(static_cast<const char*>(bytes), length);
  }
};

struct EncodedBuffer {
  Base64Stream& stream;
  void put(const void* bytes, size_t length) {
    stream.put(static_cast<const unsigned char*>(bytes), length);
  }
  void putWhole(const void* bytes, size_t length) { put(bytes, length); }
};

void putWord(OutputFile& file, uint32_t word) {
  char* at = file.reserve(4);
  file.commit(putLittleEndian(at, word));
}

}  // namespace

void writeGltfWorld(const char* outputPath, const LayoutGraph& graph, bool showEdges,
                    GltfContainer container, WorkerPool* pool) {
  const int64_t edges = showEdges ? countSceneEdges(graph, pool) : 0;
  const GltfPlan plan = planGltfDocument(graph.nodeCount(), edges);
  GltfJson document = composeGltfJson(plan, graph);
  std::string& json = document.text;

  if (container == GltfContainer::binary) {
    // The JSON chunk is padded with spaces to a multiple of four bytes.
    while (json.size() % 4 != 0) json += ' ';
    const int64_t jsonLength = static_cast<int64_t>(json.size());
    const int64_t total = 12 + 8 + jsonLength + (plan.bufferLength > 0 ? 8 + plan.bufferLength : 0);
    if (total > kGlbLimit)
      failRun("can not write gltf file: the world passes the 4 GiB of a .glb file.\n");

    OutputFile file;
    openOutput(file, outputPath, "gltf");
    file.append("glTF", 4);
    putWord(file, 2);
    putWord(file, static_cast<uint32_t>(total));
    putWord(file, static_cast<uint32_t>(jsonLength));
    file.append("JSON", 4);
    file.append(json);
    if (plan.bufferLength > 0) {
      putWord(file, static_cast<uint32_t>(plan.bufferLength));
      file.append("BIN\0", 4);
      RawBuffer out{file};
      writeGltfBuffer(plan, graph, out, pool);
    }
    file.close();
    return;
  }

  // The buffer goes into the text where the document leaves room for it.
  OutputFile file;
  openOutput(file, outputPath, "gltf");
  const std::string_view text = json;
  if (plan.bufferLength > 0) {
    file.append(text.substr(0, document.bufferAt));
    file.append(kDataUri);
    Base64Stream stream(file);
    EncodedBuffer out{stream};
    writeGltfBuffer(plan, graph, out, pool);
    stream.finish();
    file.append("\"");
    file.append(text.substr(document.bufferAt));
  } else {
    file.append(text);
  }
  file.append("\n");
  file.close();
}
