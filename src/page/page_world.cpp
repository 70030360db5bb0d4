#include "page/page_world.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/run_end.h"
#include "output/open_output.h"
#include "output/output_file.h"
#include "output/base64.h"
#include "output/gzip_chunks.h"
#include "output/json_text.h"
#include "output/little_endian.h"
#include "page/page_density.h"
#include "page/page_packing.h"
#include "page/page_program.h"  // generated: the viewer bundled with three.js, when embedded
#include "page/page_scripts.h"  // generated from loader.js and the viewer's modules
#include "base/parallel.h"
#include "scene/scene.h"
#include "scene/scene_chunks.h"
#include "scene/scene_palette.h"
#include "output/scene_base64.h"

namespace {

#ifndef VANTREL_PAGE_EMBEDS_THREE
// three.js, pinned to one release. The hashes are the sha384 of the files
// of that release; a browser refuses a file that does not match.
constexpr std::string_view kThreeRelease = "0.187.0";
constexpr std::string_view kThreeAddress = "https://cdn.jsdelivr.net/npm/three@0.187.0/";
struct ThreeFile {
  std::string_view path;  // inside the release
  std::string_view integrity;
};
constexpr ThreeFile kThreeFiles[] = {
    {"build/three.module.js",
     "sha384-T/E3B9AvPtLn5PKD7aTSFqizQcA4kHDfU0lub7u0fvM4w9BMGcSb3yI7r5LqMAMn"},
    {"build/three.core.js",
     "sha384-drH6BueSlcvoXCwAqWkNJvXwu2Ax3mnGOmZnIXaomedIw+uXSP9Bf/XIUINgLUW+"},
    {"examples/jsm/controls/OrbitControls.js",
     "sha384-ZVBN/wmVxgX0mUGjFJXakzzdZrAF4g4aHfKyusbjoF0WsVXSoGpeM/qRaVnXtaFo"},
};
#endif

// Bytes of one data block: a multiple of 3, so that every block but the last
// is base64 without padding and decodes on its own.
constexpr size_t kBlockDataBytes = kPageBlockBytes / 4 * 3;
// Bytes staged before they are encoded; divides kBlockDataBytes.
constexpr size_t kStageBytes = 3072;
static_assert(kBlockDataBytes % kStageBytes == 0 && kStageBytes % 3 == 0);
static_assert(base64Length(kStageBytes) <= OutputFile::kBufferSize);

constexpr std::string_view kBlockOpen =
    "<script type=\"application/octet-stream\" class=\"vantrel-data\">";
constexpr std::string_view kBlockClose = "</script>\n";

void appendColour(std::string& text, std::string_view name, const SceneColour& c) {
  const double values[3] = {c.red, c.green, c.blue};
  appendNumbers(text, name, values, 3);
}

// The packed bytes of one shape, handed to put(bytes, length).
constexpr size_t kPackedSphereBytes = 12;
constexpr size_t kPackedEdgeBytes = 24;

template <typename Put>
void packSphere(const PageGrid& grid, const SceneSphere& s, Put& put) {
  const uint64_t centre = packPagePoint(grid, s.x, s.y, s.z);
  const float radius = static_cast<float>(s.radius);
  char bytes[kPackedSphereBytes];
  putLittleEndian(putLittleEndian(bytes, centre), radius);
  put.put(bytes, sizeof bytes);
}

// The two cap centres, then the two nodes. A cylinder whose caps would pack
// to one point is flagged and keeps its midpoint, height and direction
// instead, so that the page can still lay it along its edge.
template <typename Put>
void packEdge(const PageGrid& grid, const SceneEdge& e, Put& put) {
  // Half the cylinder along the edge's direction, from the midpoint.
  const double half = e.height * 0.5 / e.length;
  uint64_t ends[2] = {
      packPagePoint(grid, e.midX - e.dx * half, e.midY - e.dy * half, e.midZ - e.dz * half),
      packPagePoint(grid, e.midX + e.dx * half, e.midY + e.dy * half, e.midZ + e.dz * half)};
  if (ends[0] == ends[1]) {
    const float height = static_cast<float>(e.height);
    uint32_t heightBits;
    std::memcpy(&heightBits, &height, 4);
    ends[0] = packPagePoint(grid, e.midX, e.midY, e.midZ) | kPageShortCylinder;
    ends[1] = heightBits | (uint64_t{packPageDirection(e.dx, e.dy, e.dz)} << 32);
  }
  const uint32_t nodes[2] = {static_cast<uint32_t>(e.from), static_cast<uint32_t>(e.to)};
  char bytes[kPackedEdgeBytes];
  putLittleEndian(putLittleEndian(bytes, ends, 2), nodes, 2);
  put.put(bytes, sizeof bytes);
}

// Takes the packed shapes' chunks in walk order and writes their bytes as
// base64 into data blocks, counting the shapes.
class PageDataSink {
 public:
  explicit PageDataSink(OutputFile& out, std::string_view open = kBlockOpen)
      : out_(out), open_(open) {}

  // Counts `length` bytes of packed spheres or cylinders.
  void count(size_t length, bool spheres) {
    if (spheres) {
      spheres_ += static_cast<int64_t>(length / kPackedSphereBytes);
    } else {
      cylinders_ += static_cast<int64_t>(length / kPackedEdgeBytes);
    }
  }

  // Which shapes come next, for the counts.
  void beginPart(bool spheres) { spheresPart_ = spheres; }

  // A chunk of shapes packed (by PagePackSink) and encoded on a worker
  // (output/scene_base64.h), in walk order: its head and tail bytes go through the stage, its text
  // (which starts at a multiple of 3, as everything staged before it ends) is written as it is, and
  // the block it ends in is taken up from there.
  void putPiece(const Base64Piece& piece) {
    const char* raw = piece.raw.data();
    const size_t length = piece.raw.size();
    put(raw, piece.head);
    if (piece.text.size() > 0) {
      encodeStage();
      out_.append(piece.text.data(), piece.text.size());
      blockBytes_ = static_cast<size_t>(piece.textEnd()) % kBlockDataBytes;
      blockOpen_ = blockBytes_ != 0;
    }
    put(raw + length - piece.tail, piece.tail);
    count(length, spheresPart_);
  }

  // A shape's packed bytes straight from the walk (one worker: the
  // emitter's direct landing).
  void append(const char* bytes, size_t length) {
    put(bytes, length);
    count(length, spheresPart_);
  }

  // Encodes what is staged and closes the last block.
  void finish() {
    encodeStage();
    if (blockOpen_) out_.append(kBlockClose);
    blockOpen_ = false;
  }

  int64_t spheres() const { return spheres_; }
  int64_t cylinders() const { return cylinders_; }

  void put(const void* bytes, size_t length) {
    const unsigned char* from = static_cast<const unsigned char*>(bytes);
    while (length > 0) {
      // A stage never reaches past its block's end (a block taken up in
      // the middle by putPiece may end within a stage's length).
      const size_t stage = std::min(kStageBytes, kBlockDataBytes - blockBytes_);
      size_t part = std::min(length, stage - staged_);
      std::memcpy(stage_ + staged_, from, part);
      staged_ += part;
      from += part;
      length -= part;
      if (staged_ == stage) encodeStage();
    }
  }

 private:
  void encodeStage() {
    if (staged_ == 0) return;
    if (!blockOpen_) {
      out_.append(open_);
      blockOpen_ = true;
    }
    char* text = out_.reserve(base64Length(staged_));
    out_.commit(encodeBase64(stage_, staged_, text));
    blockBytes_ += staged_;
    staged_ = 0;
    if (blockBytes_ == kBlockDataBytes) {
      out_.append(kBlockClose);
      blockOpen_ = false;
      blockBytes_ = 0;
    }
  }

  OutputFile& out_;
  std::string_view open_;  // a block's opening tag
  unsigned char stage_[kStageBytes];
  size_t staged_ = 0;
  size_t blockBytes_ = 0;
  bool blockOpen_ = false;
  bool spheresPart_ = true;
  int64_t spheres_ = 0;
  int64_t cylinders_ = 0;
};

// The node scale the page opens with: 1 (the world's size) unless the
// spheres would cover the window. Seen along the view (-z), n centres spread
// over the area A of their x-y bounds stand sqrt(A / n) apart on average;
// when that is less than a sphere's mean diameter 2r, the spheres are drawn
// at the scale that makes their diameter equal to it (the page's slider goes
// back to 1). A flat side of the bounds counts as one diameter wide. The
// radii are summed here in node order, from the lists alone, so that the
// value is the same whichever way (and on however many threads) the shapes
// were packed.
double openingNodeScale(const PageGrid& grid, const LayoutGraph& graph) {
  const int64_t spheres = graph.nodeCount();
  double radiusSum = 0.0;
  for (int32_t i = 0; i < graph.nodeCount(); ++i) {
    radiusSum += std::sqrt(static_cast<double>(graph.listLength(i))) * kSceneStyle.nodeRadiusUnit;
  }
  if (spheres == 0 || !(radiusSum > 0.0)) return 1.0;
  const double diameter = 2.0 * radiusSum / static_cast<double>(spheres);
  const double area = std::fmax(grid.x.span, diameter) * std::fmax(grid.y.span, diameter);
  const double spacing = std::sqrt(area / static_cast<double>(spheres));
  return spacing < diameter ? spacing / diameter : 1.0;
}

// A walk's sink: the packed bytes of its range of shapes, into a worker's
// buffer (which the worker then encodes for the PageDataSink to take in
// order) or, on one worker, into the PageDataSink itself. The edges are
// measured for their cover (page_density.h) as they are packed.
template <typename Out>
struct PagePackSink {
  const PageGrid& grid;
  Out& out;
  EdgeCoverChunk* cover = nullptr;
  void put(const void* bytes, size_t length) {
    out.append(static_cast<const char*>(bytes), length);
  }
  void sphere(const SceneSphere& s) { packSphere(grid, s, *this); }
  void edge(const SceneEdge& e) {
    packEdge(grid, e, *this);
    cover->add(e);
  }
};

// Node ranges of about 100 kB of records and their text each (a window of
// them is held at once).
constexpr int32_t kSpheresPerChunk = 8192;
constexpr int32_t kEdgeNodesPerChunk = 2048;

// The scene's shapes packed and encoded as base64 on the pool's workers,
// block tags included, at their offsets in the data (the spheres', then the
// edges'); the writing thread only appends the text. The edges' cover of
// the picture is summed into `cover` on the way.
void putSceneData(WorkerPool& pool, const LayoutGraph& graph, bool showEdges, const PageGrid& grid,
                  PageDataSink& data, EdgeCover& cover) {
  cover.stride = edgeCoverStride(graph.nodeCount());
  const EdgeCoverFrame frame = edgeCoverFrame(grid, cover.stride);
  auto pack = [&](const SceneRanges& ranges, int64_t chunk, auto& out) {
    EdgeCoverChunk chunkCover{frame};
    PagePackSink<std::remove_reference_t<decltype(out)>> sink{grid, out, &chunkCover};
    walkSceneRange(graph, ranges, chunk, sink);
    if (ranges.part == ScenePart::edges) chunkCover.addTo(cover);
  };
  auto deliver = [&](const Base64Piece& piece) { data.putPiece(piece); };
  const Base64Blocks blocks{kBlockDataBytes, kBlockOpen, kBlockClose};
  static constexpr size_t kSphereRecord[] = {kPackedSphereBytes};
  const SceneRanges spherePlan = planSceneRanges(pool, graph, ScenePart::spheres, kSpheresPerChunk);
  Base64Runs sphereTarget(spherePlan, 0, std::span<const size_t>(kSphereRecord), blocks, deliver,
                          &data);
  data.beginPart(true);
  emitSceneRanges(pool, spherePlan, pack, sphereTarget);
  if (!showEdges) return;
  // The page states the cylinders' count after them: no counting walk
  // first, each chunk's offset chained to the end of the one before.
  const auto edgesAt = static_cast<int64_t>(kPackedSphereBytes) * graph.nodeCount();
  Base64Runs edgeTarget(edgesAt, blocks, deliver, &data);
  data.beginPart(false);
  emitSceneRanges(pool, cutSceneRanges(pool, graph, ScenePart::edges, kEdgeNodesPerChunk), pack,
                  edgeTarget);
}

// The page up to its data blocks: the style, the status line, three.js
// (embedded, or its pinned address) and the loader.
std::string head(OutputFile& out) {
  std::string text =
      "<!DOCTYPE html>\n"
      "<html lang=\"en\">\n"
      "<head>\n"
      "<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<meta name=\"description\" content=\"";
  text.append(kSceneStyle.credit);
  text += "\">\n<title>";
  text.append(kSceneStyle.title);
  text +=
      "</title>\n"
      "<style>\n"
      "html, body { margin: 0; height: 100%; overflow: hidden; background: #000; }\n"
      "canvas { display: block; touch-action: none; }\n"
      "#vantrel-status { position: fixed; left: 0; top: 0; margin: 0; padding: 8px 12px;"
      " max-width: 60em; color: #ddd; font: 14px/1.4 sans-serif; }\n"
      "#vantrel-status code { color: #fff; }\n"
      "</style>\n"
      "</head>\n"
      "<body>\n"
      "<p id=\"vantrel-status\">Opening the scene…</p>\n";
#ifdef VANTREL_PAGE_EMBEDS_THREE
  text += "<!-- This page holds three.js ";
  text.append(kPageThreeVersion);
  text += " (bundled with the viewer, gzip'd, in #vantrel-program), under this licence:\n\n";
  text.append(kPageThreeLicence);
  text += "-->\n<script type=\"application/octet-stream\" id=\"vantrel-program\">";
  out.append(text);
  text.clear();
  Base64Stream program(out);
  program.put(kPageProgram, sizeof kPageProgram);
  program.finish();
  text += "</script>\n<script>\nwindow.vantrelThree = {";
  appendBoolean(text, "embedded", true);
  appendText(text, "release", kPageThreeVersion);
  text += "};\n";
#else
  (void)out;  // nothing is streamed before the loader
  text += "<script>\nwindow.vantrelThree = {";
  appendText(text, "address", kThreeAddress);
  appendText(text, "release", kThreeRelease);
  appendField(text, "files");
  text += '{';
  for (const ThreeFile& file : kThreeFiles) appendText(text, file.path, file.integrity);
  text += "}};\n";
#endif
  text.append(kPageLoaderScript);
  text += "</script>\n";
  return text;
}

// The page's labels are a light grey, set off from the picture by a halo of
// the background's colour: a neutral text that no colour of the palette
// fights (the world's blue is one of the nodes' colours at scale).
constexpr SceneColour kPageLabelColour{
    .text = "0.92 0.92 0.92", .red = 0.92, .green = 0.92, .blue = 0.92};

std::string sceneSettings(const PageGrid& grid, int64_t spheres, int64_t cylinders, bool showLabels,
                          double nodeScale, const DensityDrawing& density) {
  const SceneStyle& style = kSceneStyle;
  std::string text = "<script type=\"application/json\" id=\"vantrel-scene\">{";
  appendField(text, "spheres");
  appendInteger(text, spheres);
  appendField(text, "cylinders");
  appendInteger(text, cylinders);
  appendField(text, "pointBits");
  appendInteger(text, kPagePointBits);
  const double gridMin[3] = {grid.x.min, grid.y.min, grid.z.min};
  const double gridSpan[3] = {grid.x.span, grid.y.span, grid.z.span};
  appendNumbers(text, "gridMin", gridMin, 3);
  appendNumbers(text, "gridSpan", gridSpan, 3);
  appendColour(text, "nodeColour", style.nodeColour);
  appendValue(text, "nodeOpacity", density.nodeOpacity);
  appendColour(text, "edgeColour", style.edgeColour);
  appendValue(text, "edgeOpacity", density.edgeOpacity);
  appendBoolean(text, "nodesOverEdges", density.nodesOverEdges);
  appendValue(text, "edgeRadius", style.edgeRadius);
  appendBoolean(text, "labels", showLabels);
  appendValue(text, "labelSize", style.labelSize);
  appendColour(text, "labelColour", kPageLabelColour);
  appendColour(text, "background", style.backgroundColour);
  appendValue(text, "viewDistance", kViewDistance);
  appendValue(text, "fieldOfView", kViewFieldOfView);
  appendValue(text, "nodeScale", nodeScale);
  text += "}</script>\n";
  return text;
}

// The columns of the node table a page shows: every carried column but
// those it derives (index, id, degree).
bool pageShowsColumn(std::string_view name) {
  return name != "index" && name != "id" && name != "degree";
}

constexpr std::string_view kTableBlockOpen =
    "<script type=\"application/octet-stream\" class=\"vantrel-table\">";
// About this many bytes of fields a chunk of the table's text: small enough
// to share a million rows among the workers, large enough that cutting the
// text costs the compression little (gzip_chunks.h).
constexpr size_t kTableChunkBytes = size_t{1} << 18;
// zlib's level: about the size of its default (6) at twice the speed
// (bench/RESULTS.md).
constexpr int kTableLevel = 4;

// A chunk of the table's text: rows [first, end) of one carried column.
struct TableChunk {
  int column;
  int32_t first;
  int32_t end;
};

// The shown columns cut into chunks of about kTableChunkBytes, from the
// fields' lengths alone: the same cut (and so the same bytes) whatever the
// thread count.
std::vector<TableChunk> planTableChunks(const NodeTable& table, const std::vector<int>& shown) {
  std::vector<TableChunk> chunks;
  const auto columns = static_cast<size_t>(table.columnCount());
  for (int c : shown) {
    size_t bytes = 0;
    int32_t first = 0;
    for (int32_t i = 0; i < table.rowCount; ++i) {
      bytes += table.lengths[static_cast<size_t>(i) * columns + static_cast<size_t>(c)] + 1;
      if (bytes >= kTableChunkBytes) {
        chunks.push_back({c, first, i + 1});
        first = i + 1;
        bytes = 0;
      }
    }
    if (first < table.rowCount || table.rowCount == 0) chunks.push_back({c, first, table.rowCount});
  }
  // No column shown: one empty chunk, which still ends the stream.
  if (chunks.empty()) chunks.push_back({-1, 0, 0});
  return chunks;
}

// A chunk's text: its part of the column's fields, each after a newline
// but the column's first, the column's last chunk ending it with a NUL.
// A field's backslashes, newlines and NULs are written \\ \n \0 (so most
// fields are copied whole, and the page splits a column's text with the
// browser's own split, unescaping only where a backslash stands).
void tableChunkText(const NodeTable& table, const TableChunk& chunk, std::string& text) {
  text.clear();
  if (chunk.column < 0) return;
  for (int32_t i = chunk.first; i < chunk.end; ++i) {
    if (i > 0) text += '\n';
    const std::string_view field = table.field(i, chunk.column);
    if (field.find_first_of(std::string_view("\\\n\0", 3)) == std::string_view::npos) {
      text.append(field);
      continue;
    }
    for (const char c : field) {
      if (c == '\\' || c == '\n' || c == '\0') {
        text += '\\';
        text += c == '\\' ? '\\' : c == '\n' ? 'n' : '0';
      } else {
        text += c;
      }
    }
  }
  if (chunk.end == table.rowCount) text += '\0';
}

thread_local std::string tableText;  // a worker's chunk text, reused

// The node table as the page reads it. Its shown columns, each its fields
// in node order (tableChunkText), one after another, are one gzip stream
// (deflated in chunks on the workers: gzip_chunks.h), in base64 in blocks
// of class vantrel-table; then a JSON block describes them:
//   {"rows":N, "bytes":the stream's length, "columns":[name, ...],
//    "nameColumns":[the columns a display name is taken from, in order],
//    "palette":[...], "otherColour":..., "colourMap":[...]}  (scene_palette.h)
// The page makes the display names (names.js) from the columns: they are
// not stored twice. Base64 holds no '<', and the column names in the JSON
// block go through appendString, so no value can end its script element.
void putNodeTable(OutputFile& out, WorkerPool& pool, const NodeTable& table) {
  std::vector<int> shown;
  for (int c = 0; c < table.columnCount(); ++c) {
    if (pageShowsColumn(table.columns[static_cast<size_t>(c)])) shown.push_back(c);
  }
  const std::vector<TableChunk> chunks = planTableChunks(table, shown);
  std::vector<GzipChunkSum> sums(chunks.size());
  PageDataSink data(out, kTableBlockOpen);
  data.put(kGzipHeader, sizeof kGzipHeader);
  auto deflated = [&](int64_t c, ChunkBuffer& bytes) {
    const TableChunk& chunk = chunks[static_cast<size_t>(c)];
    tableChunkText(table, chunk, tableText);
    const bool last = static_cast<size_t>(c) + 1 == chunks.size();
    sums[static_cast<size_t>(c)] =
        deflateChunk(tableText.data(), tableText.size(), last, kTableLevel, bytes);
  };
  int64_t streamBytes = sizeof kGzipHeader;
  auto deliver = [&](const Base64Piece& piece) {
    data.putPiece(piece);
    streamBytes += static_cast<int64_t>(piece.raw.size());
  };
  const Base64Blocks blocks{kBlockDataBytes, kTableBlockOpen, kBlockClose};
  // Deflating is the slower side: every worker makes chunks.
  Base64Runs<decltype(deliver)> target(sizeof kGzipHeader, blocks, deliver, nullptr, 0);
  emitChunks(pool, static_cast<int64_t>(chunks.size()), deflated, target);
  GzipTrailer trailer;
  for (const GzipChunkSum& sum : sums) trailer.add(sum);
  unsigned char ending[8];
  trailer.bytes(ending);
  data.put(ending, sizeof ending);
  data.finish();
  streamBytes += sizeof ending;

  std::string text = "<script type=\"application/json\" id=\"vantrel-nodes\">{";
  appendField(text, "rows");
  appendInteger(text, table.rowCount);
  appendField(text, "bytes");
  appendInteger(text, streamBytes);
  auto putList = [&](std::string_view name, const auto& items, auto put) {
    appendField(text, name);
    text += '[';
    for (const auto& item : items) {
      if (text.back() != '[') text += ',';
      put(item);
    }
    text += ']';
  };
  putList("columns", shown,
          [&](int c) { appendString(text, table.columns[static_cast<size_t>(c)]); });
  std::vector<int> nameColumns;
  for (int c : table.nameColumns) {
    const auto at = std::find(shown.begin(), shown.end(), c);
    if (c >= 0 && at != shown.end()) nameColumns.push_back(static_cast<int>(at - shown.begin()));
  }
  putList("nameColumns", nameColumns, [&](int c) { appendInteger(text, c); });
  auto putColour = [&](std::string_view colour) { appendString(text, colour); };
  putList("palette", kCategoryPalette, putColour);
  appendText(text, "otherColour", kOtherColour);
  putList("colourMap", kNumericMap, putColour);
  text += "}</script>\n";
  out.append(text);
}

}  // namespace

uint64_t estimatedPageBytes(const WorldSize& size) {
  return bytesAtRates(size, {.node = 16.0, .label = 0, .entry = 16.0, .fixed = 206900});
}

void writePageWorld(const WorldRequest& request) {
  const LayoutGraph& graph = request.graph;
  const LayoutBounds& bounds = request.bounds;
  const bool showEdges = request.showEdges;
  const bool showLabels = request.showLabels;
  WorkerPool& pool = workersOf(request);
  PageGrid grid;
  grid.x = pageAxisOf(bounds.low[0], bounds.high[0]);
  grid.y = pageAxisOf(bounds.low[1], bounds.high[1]);
  grid.z = pageAxisOf(bounds.low[2], bounds.high[2]);

  OutputFile out;
  openOutput(out, request.outputPath, kPageFormat.messageWord);
  // At least each sphere's packed bytes, in base64.
  out.needRoom(base64Length(static_cast<size_t>(graph.nodeCount()) * kPackedSphereBytes), false);
  out.append(head(out));
  PageDataSink data(out);
  EdgeCover cover;
  putSceneData(pool, graph, showEdges, grid, data, cover);
  data.finish();
  out.append(sceneSettings(grid, data.spheres(), data.cylinders(), showLabels,
                           openingNodeScale(grid, graph), densityDrawing(edgeDensity(cover))));
  if (request.nodes != nullptr) putNodeTable(out, pool, *request.nodes);
#ifndef VANTREL_PAGE_EMBEDS_THREE
  out.append("<script type=\"module\">\n");
  out.append(kPageViewerScript);
  out.append("</script>\n");
#endif
  out.append("</body>\n</html>\n");
  out.close();
}
