#include "gltf/gltf_world.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/run_end.h"
#include "output/base64.h"
#include "gltf/gltf_buffer.h"
#include "gltf/gltf_document.h"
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
  void putWhole(const void* bytes, size_t length) { file.appendWhole(static_cast<const char*>(bytes), length); }
};

struct EncodedBuffer {
  Base64Stream& stream;
  void put(const void* bytes, size_t length) {
    stream.put(static_cast<const unsigned char*>(bytes), length);
  }
  void putWhole(const void* bytes, size_t length) { put(bytes, length); }
};

void putWord(OutputFile& file, uint32_t word) {
  unsigned char bytes[4] = {static_cast<unsigned char>(word), static_cast<unsigned char>(word >> 8),
                            static_cast<unsigned char>(word >> 16),
                            static_cast<unsigned char>(word >> 24)};
  file.append(reinterpret_cast<const char*>(bytes), 4);
}

}  // namespace

void writeGltfWorld(const char* outputPath, const LayoutGraph& graph, bool showEdges,
                    GltfContainer container, WorkerPool* pool) {
  const int64_t edges = showEdges ? countSceneEdges(graph, pool) : 0;
  const GltfPlan plan = planGltfDocument(graph.nodeCount(), edges);
  std::string json;
  composeGltfJson(plan, graph, json);

  if (container == GltfContainer::binary) {
    if (plan.bufferLength > 0) json += "}]}";
    // The JSON chunk is padded with spaces to a multiple of four bytes.
    while (json.size() % 4 != 0) json += ' ';
    const int64_t jsonLength = static_cast<int64_t>(json.size());
    const int64_t total = 12 + 8 + jsonLength + (plan.bufferLength > 0 ? 8 + plan.bufferLength : 0);
    if (total > kGlbLimit) failRun("can not write gltf file: the world passes the 4 GiB of a .glb file.\n");

    OutputFile file;
    if (!file.open(outputPath, "can not write gltf file.\n")) failRun("can not create gltf file.\n");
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

  OutputFile file;
  if (!file.open(outputPath, "can not write gltf file.\n")) failRun("can not create gltf file.\n");
  file.append(json);
  if (plan.bufferLength > 0) {
    file.append(kDataUri);
    Base64Stream stream(file);
    EncodedBuffer out{stream};
    writeGltfBuffer(plan, graph, out, pool);
    stream.finish();
    file.append("\"}]}");
  }
  file.append("\n");
  file.close();
}
