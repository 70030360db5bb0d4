#include "gltf/gltf_world.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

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
  const SceneTextChunks* edgePlan = nullptr;  // each node range's edges, when planned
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
  // The three edge lists from one walk on the workers, when the file takes
  // bytes at their offsets: the lists' room is left as a gap, each node
  // range makes its pieces of the three side by side (gltf_detail::
  // EdgeFieldRuns), and the worker writes each piece at its place, a
  // range's place in a list being the plan's count of the edges before it.
  // The workers write their own pieces, still in their caches, and no range
  // waits for another.
  bool putEdgeLists(WorkerPool& pool, const LayoutGraph& graph) {
    if (edgePlan == nullptr || !file.positional()) return false;
    const SceneTextChunks& plan = *edgePlan;
    const auto edges = static_cast<uint64_t>(plan.shapes());
    const uint64_t listsBytes = gltf_detail::kGltfEdgeRecordBytes * edges;
    const uint64_t translationsAt = file.skip(listsBytes);
    const uint64_t rotationsAt = translationsAt + 12 * edges;
    const uint64_t scalesAt = rotationsAt + 16 * edges;
    std::vector<ChunkBuffer> buffers = makeChunkSlots<ChunkBuffer>(pool.workers(), size_t{1} << 16);
    std::atomic<int64_t> next{0};
    std::atomic<bool> outOfMemory{false}, writeFailed{false};
    auto job = [&](int worker) {
      ChunkBuffer& buffer = buffers[static_cast<size_t>(worker)];
      for (int64_t c; (c = next.fetch_add(1, std::memory_order_relaxed)) < plan.chunkCount();) {
        const auto before = static_cast<uint64_t>(plan.shapesBefore[static_cast<size_t>(c)]);
        const auto n = static_cast<size_t>(plan.shapesBefore[static_cast<size_t>(c + 1)]) - before;
        buffer.clear();
        char* block = buffer.reserve(gltf_detail::kGltfEdgeRecordBytes * n);
        if (buffer.failed()) {
          outOfMemory = true;
          return;
        }
        gltf_detail::EdgeFieldRuns runs{block, block + 12 * n, block + 28 * n};
        walkEdgeRange(graph, plan.first(c), plan.last(c), runs);
        if (!(file.placeAt(translationsAt + 12 * before, block, 12 * n) &&
              file.placeAt(rotationsAt + 16 * before, block + 12 * n, 16 * n) &&
              file.placeAt(scalesAt + 12 * before, block + 28 * n, 12 * n))) {
          writeFailed = true;
          return;
        }
      }
    };
    pool.run(job);
    if (outOfMemory) failOutOfMemory();
    file.placed(listsBytes, writeFailed);
    return true;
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
  // On workers, the text form plans its node ranges first, and the binary
  // form its edges' ranges (for one walk of the edges into a file that takes
  // positional writes); the edges' plan counts them.
  const bool onWorkers = pool != nullptr && pool->workers() > 1;
  SceneTextChunks spherePlan, edgePlan;
  if (container == GltfContainer::embedded && onWorkers) {
    spherePlan = planSceneTextChunks(*pool, graph, ScenePart::spheres, kGltfTextSpheresPerChunk);
    if (showEdges)
      edgePlan = planSceneTextChunks(*pool, graph, ScenePart::edges, kGltfTextEdgeNodesPerChunk);
  } else if (onWorkers && showEdges) {
    edgePlan = planSceneTextChunks(*pool, graph, ScenePart::edges, kGltfEdgeNodesPerChunk);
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
    file.needRoom(static_cast<uint64_t>(total), true);
    file.append("glTF", 4);
    putWord(file, 2);
    putWord(file, static_cast<uint32_t>(total));
    putWord(file, static_cast<uint32_t>(jsonLength));
    file.append("JSON", 4);
    file.append(json);
    if (plan.bufferLength > 0) {
      putWord(file, static_cast<uint32_t>(plan.bufferLength));
      file.append("BIN\0", 4);
      RawBuffer out{file, edgePlan.shapesBefore.empty() ? nullptr : &edgePlan};
      writeGltfBuffer(plan, graph, out, pool);
    }
    file.close();
    return;
  }

  // The buffer goes into the text where the document leaves room for it.
  OutputFile file;
  openOutput(file, outputPath, "gltf");
  const std::string_view text = json;
  // The text, the buffer in base64 with its URI and closing quote, a newline.
  file.needRoom(
      text.size() + 1 +
          (plan.bufferLength > 0
               ? kDataUri.size() + base64Length(static_cast<size_t>(plan.bufferLength)) + 1
               : 0),
      true);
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
