#include "gltf/gltf_world.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/run_end.h"
#include "output/base64.h"
#include "output/scene_base64.h"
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
  // A list made on the workers: each chunk of records written from where it is.
  template <typename MakeSink>
  void putList(WorkerPool& pool, const LayoutGraph& graph, ScenePart part,
               int32_t mostNodesPerChunk, size_t, MakeSink& makeSink) {
    auto deliver = [this](const char* bytes, size_t length) { file.appendWhole(bytes, length); };
    walkSceneInChunks(pool, graph, part, mostNodesPerChunk, size_t{1} << 16, makeSink, deliver);
  }
};

// The buffer as base64 text. A list made on the workers is encoded there
// too, chunk by chunk at its offset in the buffer (output/scene_base64.h),
// by the plans of its node ranges.
struct EncodedBuffer {
  Base64Stream& stream;
  const SceneTextChunks* spherePlan = nullptr;
  const SceneTextChunks* edgePlan = nullptr;
  int64_t at = 0;  // the buffer's bytes put so far

  void put(const void* bytes, size_t length) {
    stream.put(static_cast<const unsigned char*>(bytes), length);
    at += static_cast<int64_t>(length);
  }
  template <typename MakeSink>
  void putList(WorkerPool& pool, const LayoutGraph& graph, ScenePart part, int32_t,
               size_t recordBytes, MakeSink& makeSink) {
    const SceneTextChunks& plan = part == ScenePart::spheres ? *spherePlan : *edgePlan;
    auto deliver = [this](const Base64Piece& piece) {
      const auto* raw = reinterpret_cast<const unsigned char*>(piece.raw.data());
      stream.put(raw, piece.head);
      if (piece.text.size() > 0) stream.putEncoded(piece.text.data(), piece.text.size());
      stream.put(raw + piece.raw.size() - piece.tail, piece.tail);
    };
    encodeSceneList(pool, graph, plan, at, recordBytes, Base64Blocks{}, makeSink, deliver);
    at += static_cast<int64_t>(recordBytes) * plan.shapes();
  }
};

void putWord(OutputFile& file, uint32_t word) {
  char* at = file.reserve(4);
  file.commit(putLittleEndian(at, word));
}

}  // namespace

void writeGltfWorld(const char* outputPath, const LayoutGraph& graph, bool showEdges,
                    GltfContainer container, WorkerPool* pool) {
  // The text form on workers plans its node ranges first; the edges'
  // plan counts them.
  const bool onWorkers = pool != nullptr && pool->workers() > 1;
  SceneTextChunks spherePlan, edgePlan;
  if (container == GltfContainer::embedded && onWorkers) {
    spherePlan = planSceneTextChunks(*pool, graph, ScenePart::spheres, kGltfTextSpheresPerChunk);
    if (showEdges)
      edgePlan = planSceneTextChunks(*pool, graph, ScenePart::edges, kGltfTextEdgeNodesPerChunk);
  }
  const int64_t edges = !showEdges                       ? 0
                        : !edgePlan.shapesBefore.empty() ? edgePlan.shapes()
                                                         : countSceneEdges(graph, pool);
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
    EncodedBuffer out{stream, &spherePlan, &edgePlan};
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
