#include "gltf/gltf_world.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <span>
#include <string_view>
#include <vector>

#include "base/run_end.h"
#include "output/base64.h"
#include "output/scene_base64.h"
#include "output/little_endian.h"
#include "gltf/gltf_buffer.h"
#include "gltf/gltf_document.h"
#include "gltf/gltf_edge_rows.h"
#include "gltf/gltf_node_rows.h"
#include "output/open_output.h"
#include "output/output_file.h"
#include "output/scene_emit.h"
#include "scene/edge_styling.h"
#include "scene/scene.h"
#include "scene/node_colouring.h"
#include "scene/scene_chunks.h"

namespace {

constexpr std::string_view kDataUri = ",\"uri\":\"data:application/octet-stream;base64,";

// The largest file a .glb header can state.
constexpr int64_t kGlbLimit = int64_t{UINT32_MAX};

// The meshes' bytes into the file.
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
};

// The meshes' bytes as base64, counted: the instance lists follow at `at`.
struct EncodedBuffer {
  Base64Stream& stream;
  int64_t at = 0;  // the buffer's bytes put so far
  void put(const void* bytes, size_t length) {
    stream.put(static_cast<const unsigned char*>(bytes), length);
    at += static_cast<int64_t>(length);
  }
};

// The instance lists of an instanced document (gltf/gltf_buffer.h), each
// part's lists from one walk of its planned ranges, landed by `targetOf`'s
// target for those ranges and their runs.
template <typename TargetOf>
void putInstanceLists(WorkerPool& pool, const LayoutGraph& graph, const GltfPlan& plan,
                      const GltfSphereColours* palette, const GltfEdgeLooks* looks,
                      const SceneRanges& spheres, const SceneRanges& edges, TargetOf& targetOf) {
  if (!plan.instanced) return;
  if (plan.spheres > 0) {
    auto format = [&graph, palette](const SceneRanges& ranges, int64_t chunk, ChunkBuffer& out,
                                    int list) {
      putGltfSphereRuns(graph, ranges, chunk, out, list, palette);
    };
    auto target =
        targetOf(spheres, palette != nullptr ? std::span<const size_t>(kGltfColouredSphereRunBytes)
                                             : std::span<const size_t>(kGltfSphereRunBytes));
    emitSceneRanges(pool, spheres, format, target);
  }
  if (plan.edges > 0) {
    auto format = [&graph, looks](const SceneRanges& ranges, int64_t chunk, ChunkBuffer& out,
                                  int list) {
      putGltfEdgeRuns(graph, ranges, chunk, out, list, looks);
    };
    auto target = targetOf(edges, plan.colouredEdgeInstances
                                      ? std::span<const size_t>(kGltfColouredEdgeRunBytes)
                                      : std::span<const size_t>(kGltfEdgeRunBytes));
    emitSceneRanges(pool, edges, format, target);
  }
}

void putWord(OutputFile& file, uint32_t word) {
  char* at = file.reserve(4);
  file.commit(putLittleEndian(at, word));
}

}  // namespace

namespace {

// Whether a graph of this size makes the instanced form: its shapes are the
// nodes and, with edges, half the list entries (each edge is listed twice).
bool estimatedInstanced(const WorldSize& size) {
  const int64_t edges = size.showEdges ? (size.listEntries + 1) / 2 : 0;
  return gltfIsInstanced(size.nodeCount + edges);
}

// What a node table adds: its fields' text and the words around each (a
// column's name and quotes with a node per shape; quotes and a comma in a
// list, instanced), each node's name and extras' words (about an average
// field and 45 bytes; instanced, a field and 3), and instanced, a colour
// of 12 bytes (16 as base64) a node, since tables mostly colour.
uint64_t tableBytes(const WorldSize& size, bool text) {
  if (size.tableFields == 0) return 0;
  const double nodes = static_cast<double>(size.nodeCount);
  const double field = static_cast<double>(size.tableBytes) / static_cast<double>(size.tableFields);
  const double fields = static_cast<double>(size.tableFields);
  const double bytes =
      static_cast<double>(size.tableBytes) +
      (estimatedInstanced(size) ? 3.0 * fields + nodes * (field + 3.0 + (text ? 16.0 : 12.0))
                                : 14.0 * fields + nodes * (field + 45.0));
  return static_cast<uint64_t>(bytes);
}

// The digits of the greatest node index: about those of a row's end.
double indexDigits(int64_t nodeCount) {
  double digits = 1;
  for (int64_t n = nodeCount - 1; n >= 10; n /= 10) ++digits;
  return digits;
}

// What an edge table adds with the edges drawn (gltf_edge_rows.h): its
// rows' fields and their ends as numbers, and the words around them.
// Instanced, a count a drawn edge (each edge is listed twice), the ends
// and a comma each, the fields' quotes and comma, and a colour of 12
// bytes (16 as base64) a drawn edge when the table colours the edges. A
// node per shape, each row's words and ends (about 36 bytes and the
// digits), each field's column name and quotes (about 14), and each edge's
// extras (about 20).
uint64_t edgeTableBytes(const WorldSize& size, bool text) {
  if (!size.showEdges || size.edgeRows == 0) return 0;
  const double edges = static_cast<double>(size.listEntries) / 2.0;
  const double rows = static_cast<double>(size.edgeRows);
  const double fields = static_cast<double>(size.edgeFields);
  const double digits = indexDigits(size.nodeCount);
  double bytes = static_cast<double>(size.edgeBytes);
  if (estimatedInstanced(size)) {
    bytes += 2.0 * edges + rows * (2.0 * digits + 2.0) + 3.0 * fields;
    if (size.edgesColoured) bytes += edges * (text ? 16.0 : 12.0);
  } else {
    bytes += rows * (36.0 + 2.0 * digits) + 14.0 * fields + 20.0 * edges;
  }
  return static_cast<uint64_t>(bytes);
}

}  // namespace

// Measured on a million nodes with six million entries (instanced), and on
// 3,000 nodes for the small scenes, whose every shape is a node of its own.
uint64_t estimatedGlbBytes(const WorldSize& size) {
  return bytesAtRates(size, estimatedInstanced(size) ? WorldByteRates{24.0, 0, 20.0, 0}
                                                     : WorldByteRates{119.6, 0, 77.5, 0}) +
         tableBytes(size, false) + edgeTableBytes(size, false);
}

uint64_t estimatedGltfTextBytes(const WorldSize& size) {
  return bytesAtRates(size, estimatedInstanced(size) ? WorldByteRates{32.0, 0, 26.7, 0}
                                                     : WorldByteRates{121.5, 0, 77.5, 0}) +
         tableBytes(size, true) + edgeTableBytes(size, true);
}

void writeGlbWorld(const WorldRequest& request) { writeGltfWorld(request, GltfContainer::binary); }

void writeGltfTextWorld(const WorldRequest& request) {
  writeGltfWorld(request, GltfContainer::embedded);
}

namespace {

// What both containers write, planned before the file is opened: the
// instance lists' node ranges (the text form's chunks hold their text too,
// so they are half as long; the edges' plan counts them for the document),
// the colouring with its palette as glTF's linear factors, the document,
// and the plan of an instanced world's names and rows, which go into the
// file at the document's seam for them.
struct GltfWorldParts {
  SceneRanges spherePlan;
  SceneRanges edgePlan;
  NodeColouring colouring;
  GltfPlan plan;
  std::vector<float> linear;
  GltfSphereColours paletteOf{};
  const GltfSphereColours* palette = nullptr;
  // With an edge table: the edges' styling, and instanced, their looks
  // (the colours as glTF's linear factors, the style's last).
  EdgeStyling edgeStyling;
  std::vector<float> edgeLinear;
  GltfEdgeLooks edgeLooksOf{};
  const GltfEdgeLooks* edgeLooks = nullptr;
  GltfJson document;
  bool rows = false;
  GltfExtrasPlan rowsPlan;
  bool edgeRows = false;
  GltfEdgeExtrasPlan edgeRowsPlan;
  int64_t rowsLength = 0;  // both seams' text
};

// The spheres' colours of a coloured instanced world, as glTF's linear
// factors.
void planSphereColours(GltfWorldParts& parts) {
  if (!parts.plan.colouredInstances) return;
  for (const Rgb8 colour : parts.colouring.colours) {
    for (const uint8_t channel : {colour.r, colour.g, colour.b})
      parts.linear.push_back(gltfLinearColour(channel / 255.0));
  }
  parts.paletteOf = GltfSphereColours{parts.colouring.colourOf.data(), parts.linear.data()};
  parts.palette = &parts.paletteOf;
}

// The instanced names and rows, counted: the spheres' and the edges'.
void planRows(const WorldRequest& request, GltfWorldParts& parts) {
  WorkerPool& pool = workersOf(request);
  parts.rows = parts.document.extrasAt != std::string::npos;
  if (parts.rows) parts.rowsPlan = planGltfSpheresExtras(pool, *request.nodes);
  parts.edgeRows = parts.document.edgeExtrasAt != std::string::npos;
  if (parts.edgeRows) {
    parts.edgeRowsPlan = planGltfEdgesExtras(pool, request.graph, *request.edges, parts.edgePlan);
  }
  parts.rowsLength = parts.rowsPlan.length() + parts.edgeRowsPlan.pieces.length();
}

// The instance lists' edge looks, where the styling is not plain.
void planEdgeLooks(GltfWorldParts& parts) {
  if (!parts.plan.instanced || parts.edgeStyling.plain()) return;
  if (parts.plan.colouredEdgeInstances) {
    for (const Rgb8 colour : parts.edgeStyling.colouring.colours) {
      for (const uint8_t channel : {colour.r, colour.g, colour.b})
        parts.edgeLinear.push_back(gltfLinearColour(channel / 255.0));
    }
    const SceneColour& style = kSceneStyle.edgeColour;
    for (const double channel : {style.red, style.green, style.blue})
      parts.edgeLinear.push_back(gltfLinearColour(channel));
  }
  parts.edgeLooksOf = {&parts.edgeStyling,
                       parts.edgeLinear.empty() ? nullptr : parts.edgeLinear.data()};
  parts.edgeLooks = &parts.edgeLooksOf;
}

void planGltfWorld(const WorldRequest& request, bool text, GltfWorldParts& parts) {
  WorkerPool& pool = workersOf(request);
  const LayoutGraph& graph = request.graph;
  parts.spherePlan = planSceneRanges(pool, graph, ScenePart::spheres,
                                     text ? kGltfTextSpheresPerChunk : kGltfSpheresPerChunk);
  if (request.showEdges) {
    parts.edgePlan = planSceneRanges(pool, graph, ScenePart::edges,
                                     text ? kGltfTextEdgeNodesPerChunk : kGltfEdgeNodesPerChunk);
  }
  const int64_t edges = request.showEdges ? parts.edgePlan.shapes() : 0;
  // With a node table, the spheres take their node's colour.
  if (request.nodes != nullptr) parts.colouring = colourNodes(*request.nodes);
  if (request.edges != nullptr && request.showEdges)
    parts.edgeStyling = styleEdges(*request.edges, graph, pool);
  parts.plan = planGltfDocument(graph.nodeCount(), edges, parts.colouring.column >= 0,
                                parts.edgeStyling.coloured());
  planSphereColours(parts);
  planEdgeLooks(parts);
  const EdgeStyling* edgeStyling =
      parts.edgeStyling.table != nullptr ? &parts.edgeStyling : nullptr;
  parts.document = composeGltfJson(parts.plan, graph, request.nodes, &parts.colouring, edgeStyling);
  planRows(request, parts);
}

// The document's text from `from` to `to`, with the rows at the seams
// between (the spheres' seam comes before the edges').
void putJson(const WorldRequest& request, const GltfWorldParts& parts, OutputFile& file,
             size_t from, size_t to) {
  const std::string_view text = parts.document.text;
  WorkerPool& pool = workersOf(request);
  if (parts.rows && parts.document.extrasAt >= from && parts.document.extrasAt < to) {
    file.append(text.substr(from, parts.document.extrasAt - from));
    putGltfSpheresExtras(pool, *request.nodes, parts.rowsPlan, file);
    from = parts.document.extrasAt;
  }
  if (parts.edgeRows && parts.document.edgeExtrasAt >= from && parts.document.edgeExtrasAt < to) {
    file.append(text.substr(from, parts.document.edgeExtrasAt - from));
    putGltfEdgesExtras(pool, request.graph, *request.edges, parts.edgePlan, parts.edgeRowsPlan,
                       file);
    from = parts.document.edgeExtrasAt;
  }
  file.append(text.substr(from, to - from));
}

void writeGlbContainer(const WorldRequest& request, GltfWorldParts& parts) {
  WorkerPool& pool = workersOf(request);
  std::string& json = parts.document.text;
  const GltfPlan& plan = parts.plan;
  // The JSON chunk is padded with spaces to a multiple of four bytes.
  while ((static_cast<int64_t>(json.size()) + parts.rowsLength) % 4 != 0) json += ' ';
  const int64_t jsonLength = static_cast<int64_t>(json.size()) + parts.rowsLength;
  const int64_t total = 12 + 8 + jsonLength + (plan.bufferLength > 0 ? 8 + plan.bufferLength : 0);
  if (total > kGlbLimit)
    failRun("can not write gltf file: the world passes the 4 GiB of a .glb file.\n");

  OutputFile file;
  openOutput(file, request.outputPath, kGlbFormat.messageWord);
  file.needRoom(static_cast<uint64_t>(total), true);
  file.append("glTF", 4);
  putWord(file, 2);
  putWord(file, static_cast<uint32_t>(total));
  putWord(file, static_cast<uint32_t>(jsonLength));
  file.append("JSON", 4);
  putJson(request, parts, file, 0, json.size());
  if (plan.bufferLength > 0) {
    putWord(file, static_cast<uint32_t>(plan.bufferLength));
    file.append("BIN\0", 4);
    RawBuffer out{file};
    writeGltfMeshes(plan, out);
    auto targetOf = [&file](const SceneRanges& ranges, std::span<const size_t> runBytes) {
      return FileRuns(file, ranges, runBytes);
    };
    putInstanceLists(pool, request.graph, plan, parts.palette, parts.edgeLooks, parts.spherePlan,
                     parts.edgePlan, targetOf);
  }
  file.close();
}

// The buffer in base64 with its URI, where the document leaves room for it.
void putTextBuffer(const WorldRequest& request, const GltfWorldParts& parts, OutputFile& file) {
  Base64Stream stream(file);
  EncodedBuffer out{stream};
  writeGltfMeshes(parts.plan, out);
  auto deliver = [&stream](const Base64Piece& piece) {
    const auto* raw = reinterpret_cast<const unsigned char*>(piece.raw.data());
    stream.put(raw, piece.head);
    if (piece.text.size() > 0) stream.putEncoded(piece.text.data(), piece.text.size());
    stream.put(raw + piece.raw.size() - piece.tail, piece.tail);
  };
  // The lists follow the meshes; the edges' after the spheres'.
  int64_t listAt = out.at;
  auto targetOf = [&](const SceneRanges& ranges, std::span<const size_t> runBytes) {
    const int64_t at = listAt;
    for (size_t record : runBytes) listAt += static_cast<int64_t>(record) * ranges.shapes();
    return Base64Runs(ranges, at, runBytes, Base64Blocks{}, deliver);
  };
  putInstanceLists(workersOf(request), request.graph, parts.plan, parts.palette, parts.edgeLooks,
                   parts.spherePlan, parts.edgePlan, targetOf);
  stream.finish();
}

void writeGltfTextContainer(const WorldRequest& request, const GltfWorldParts& parts) {
  const GltfPlan& plan = parts.plan;
  OutputFile file;
  openOutput(file, request.outputPath, kGltfFormat.messageWord);
  const std::string_view jsonText = parts.document.text;
  // The text, the buffer in base64 with its URI and closing quote, a newline.
  file.needRoom(
      jsonText.size() + static_cast<uint64_t>(parts.rowsLength) + 1 +
          (plan.bufferLength > 0
               ? kDataUri.size() + base64Length(static_cast<size_t>(plan.bufferLength)) + 1
               : 0),
      true);
  if (plan.bufferLength > 0) {
    const size_t bufferAt = parts.document.bufferAt;
    putJson(request, parts, file, 0, bufferAt);
    file.append(kDataUri);
    putTextBuffer(request, parts, file);
    file.append("\"");
    file.append(jsonText.substr(bufferAt));
  } else {
    putJson(request, parts, file, 0, jsonText.size());
  }
  file.append("\n");
  file.close();
}

}  // namespace

void writeGltfWorld(const WorldRequest& request, GltfContainer container) {
  GltfWorldParts parts;
  planGltfWorld(request, container == GltfContainer::embedded, parts);
  if (container == GltfContainer::binary) {
    writeGlbContainer(request, parts);
  } else {
    writeGltfTextContainer(request, parts);
  }
}
