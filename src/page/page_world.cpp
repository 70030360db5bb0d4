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
#include "page/page_data_sink.h"
#include "page/page_density.h"
#include "page/page_tables.h"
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

void appendColour(std::string& text, std::string_view name, const SceneColour& c) {
  const double values[3] = {c.red, c.green, c.blue};
  appendNumbers(text, name, values, 3);
}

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

}  // namespace

// The edge block (page_edge_table.cpp) ships the drawn edges' rows: their
// fields, each after a newline, gzip'd and in base64 come to about 0.29 of
// the fields' bytes and newlines, for numbers and a few words (a million
// nodes and random3000, each with a directed table of weight, type, count);
// stored, in a build without zlib, about 1.4 (base64's 4/3, the direction
// codes and the blocks' tags).
uint64_t estimatedPageBytes(const WorldSize& size) {
  const double rate = kGzipDeflates ? 0.29 : 1.4;
  const double edgeBlock =
      size.showEdges ? rate * static_cast<double>(size.edgeBytes + size.edgeFields) : 0.0;
  return bytesAtRates(size, {.node = 16.0, .label = 0, .entry = 16.0, .fixed = 206900}) +
         static_cast<uint64_t>(edgeBlock);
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
  if (request.nodes != nullptr) putPageNodeTable(out, pool, *request.nodes);
  if (request.edges != nullptr && showEdges) putPageEdgeTable(out, pool, graph, *request.edges);
#ifndef VANTREL_PAGE_EMBEDS_THREE
  out.append("<script type=\"module\">\n");
  out.append(kPageViewerScript);
  out.append("</script>\n");
#endif
  out.append("</body>\n</html>\n");
  out.close();
}
