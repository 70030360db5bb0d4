// The edge table as the page reads it, for the edges the page draws, in
// the order of its cylinders (the scene walk's drawn edges: walkEdgeRange,
// scene/scene.h), not the file's.
//
// Each drawn edge, from node `from` to node `to` (from < to), ships its
// rows (rowsOfEdge): its row along first (from `from` to `to`; an
// undirected table's one row), then its row against, each where there is
// one. An edge the layout lists twice is drawn twice and ships its rows
// twice; an edge too short to draw ships nothing.
//
// One gzip stream (output/gzip_chunks.h), in base64 in blocks of class
// vantrel-edge-table, holds:
//   - one byte a drawn edge, its direction code: '0' an undirected row,
//     '1' the row along only, '2' the row against only, '3' both (along,
//     then against); then a NUL;
//   - then each shown column (every carried column but source and
//     target) its fields over the shipped rows, each field after a newline
//     but the column's first, the column ended by a NUL, with the node
//     table's escapes (\\ \n \0: tableChunkText).
// Then a JSON block describes it:
//   <script type="application/json" id="vantrel-edges">{"rows":R,
//    "edges":E, "bytes":the stream's length, "directed":true|false,
//    "columns":[name, ...], "palette":[...], "otherColour":...,
//    "colourMap":[...]}</script>
// R counts the shipped rows, E the drawn edges (the page's cylinders).
//
// The drawn edges are found on the workers, in node ranges of a fixed size
// (each range's codes and rows then copied to its offset), and the stream
// is cut from the lengths alone: the same bytes on every thread count.

#include <algorithm>
#include <vector>

#include "base/heap_array.h"
#include "output/json_text.h"
#include "page/page_tables.h"
#include "scene/scene.h"

namespace {

constexpr std::string_view kEdgeBlockOpen =
    "<script type=\"application/octet-stream\" class=\"vantrel-edge-table\">";
constexpr int32_t kNodesPerRange = 4096;
constexpr int kCodesColumn = -2;
// zlib's level: the columns are mostly numbers, which zlib's default
// keeps a tenth smaller than the node table's level 4, at about the same
// time for the whole run (docs/performance.md, "The edge table").
constexpr int kEdgeTableLevel = 6;

// The drawn edges' codes and the rows they ship, in cylinder order.
struct EdgeShipment {
  HeapArray<char> codes;
  HeapArray<int32_t> rows;
  int64_t edgeCount = 0;
  int64_t rowCount = 0;
};

// One node range's drawn edges: their codes and the rows they ship.
struct RangeShipment {
  std::vector<char> codes;
  std::vector<int32_t> rows;
};

// A walk's sink: each drawn edge's code and rows, appended to its range's.
struct ShipmentSink {
  const EdgeTable& table;
  RangeShipment& out;
  void edge(const SceneEdge& e) {
    const EdgeRows found = rowsOfEdge(table, e.from, e.to);
    const bool along = found.along >= 0;
    const bool against = found.against >= 0;
    out.codes.push_back(
        !table.directed ? '0' : static_cast<char>('0' + (along ? 1 : 0) + (against ? 2 : 0)));
    if (along) out.rows.push_back(found.along);
    if (against) out.rows.push_back(found.against);
  }
};

// The drawn edges walked once on the workers, a range of nodes a task,
// each range's codes and rows then copied to its offset.
EdgeShipment shipEdges(WorkerPool& pool, const LayoutGraph& graph, const EdgeTable& table) {
  const int32_t nodes = graph.nodeCount();
  const int64_t ranges = (int64_t{nodes} + kNodesPerRange - 1) / kNodesPerRange;
  std::vector<RangeShipment> parts(static_cast<size_t>(ranges));
  pool.forEach(ranges, [&](int64_t r, int) {
    const auto first = static_cast<int32_t>(r * kNodesPerRange);
    ShipmentSink sink{.table = table, .out = parts[static_cast<size_t>(r)]};
    walkEdgeRange(graph, first, std::min(nodes, first + kNodesPerRange), sink);
  });
  std::vector<int64_t> edgesAt(static_cast<size_t>(ranges) + 1, 0);
  std::vector<int64_t> rowsAt(static_cast<size_t>(ranges) + 1, 0);
  for (size_t r = 0; r < parts.size(); ++r) {
    edgesAt[r + 1] = edgesAt[r] + static_cast<int64_t>(parts[r].codes.size());
    rowsAt[r + 1] = rowsAt[r] + static_cast<int64_t>(parts[r].rows.size());
  }
  EdgeShipment shipment;
  shipment.edgeCount = edgesAt.back();
  shipment.rowCount = rowsAt.back();
  shipment.codes.resize(static_cast<size_t>(std::max<int64_t>(shipment.edgeCount, 1)));
  shipment.rows.resize(static_cast<size_t>(std::max<int64_t>(shipment.rowCount, 1)));
  pool.forEach(ranges, [&](int64_t r, int) {
    RangeShipment& part = parts[static_cast<size_t>(r)];
    std::copy(part.codes.begin(), part.codes.end(),
              shipment.codes.data() + edgesAt[static_cast<size_t>(r)]);
    std::copy(part.rows.begin(), part.rows.end(),
              shipment.rows.data() + rowsAt[static_cast<size_t>(r)]);
    part = RangeShipment{};
  });
  return shipment;
}

// The codes cut into chunks of about kTableChunkBytes, before the columns'.
void planCodeChunks(int64_t edgeCount, std::vector<TableChunk>& chunks) {
  const auto edges = static_cast<int32_t>(edgeCount);
  constexpr auto kCodesPerChunk = static_cast<int32_t>(kTableChunkBytes);
  int32_t first = 0;
  do {
    const int32_t end = std::min(edges, first + kCodesPerChunk);
    chunks.push_back({kCodesColumn, first, end});
    first = end;
  } while (first < edges);
}

void codeChunkText(const EdgeShipment& shipment, const TableChunk& chunk, std::string& text) {
  text.assign(shipment.codes.data() + chunk.first, static_cast<size_t>(chunk.end - chunk.first));
  if (chunk.end == shipment.edgeCount) text += '\0';
}

std::string edgeTableSettings(const EdgeTable& table, const EdgeShipment& shipment,
                              const std::vector<int>& shown, int64_t streamBytes) {
  std::string text = "<script type=\"application/json\" id=\"vantrel-edges\">{";
  appendField(text, "rows");
  appendInteger(text, shipment.rowCount);
  appendField(text, "edges");
  appendInteger(text, shipment.edgeCount);
  appendField(text, "bytes");
  appendInteger(text, streamBytes);
  appendBoolean(text, "directed", table.directed);
  appendColumnNames(text, table.fields, shown);
  appendPaletteFields(text);
  text += "}</script>\n";
  return text;
}

}  // namespace

void putPageEdgeTable(OutputFile& out, WorkerPool& pool, const LayoutGraph& graph,
                      const EdgeTable& table) {
  const EdgeShipment shipment = shipEdges(pool, graph, table);
  std::vector<int> shown;
  for (int c = 0; c < table.fields.columnCount(); ++c) {
    const std::string& name = table.fields.columns[static_cast<size_t>(c)];
    if (name != "source" && name != "target") shown.push_back(c);
  }
  const ShippedRows rows{.table = table.fields,
                         .rows = shipment.rows.data(),
                         .count = static_cast<int32_t>(shipment.rowCount)};
  std::vector<TableChunk> chunks;
  planCodeChunks(shipment.edgeCount, chunks);
  planTableChunks(rows, shown, chunks);
  const int64_t streamBytes =
      putGzipBlocks(out, pool, kEdgeBlockOpen, kEdgeTableLevel, static_cast<int64_t>(chunks.size()),
                    [&](int64_t c, std::string& text) {
                      const TableChunk& chunk = chunks[static_cast<size_t>(c)];
                      if (chunk.column == kCodesColumn) {
                        codeChunkText(shipment, chunk, text);
                      } else {
                        tableChunkText(rows, chunk, text);
                      }
                    });
  out.append(edgeTableSettings(table, shipment, shown, streamBytes));
}
