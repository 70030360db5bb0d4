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
// (counted, then filled at their offsets), and the stream is cut from the
// lengths alone: the same bytes on every thread count.

#include <algorithm>
#include <numeric>

#include "base/heap_array.h"
#include "output/json_text.h"
#include "page/page_tables.h"
#include "scene/scene.h"

namespace {

constexpr std::string_view kEdgeBlockOpen =
    "<script type=\"application/octet-stream\" class=\"vantrel-edge-table\">";
constexpr int32_t kNodesPerRange = 4096;
constexpr int kCodesColumn = -2;

// The drawn edges' codes and the rows they ship, in cylinder order.
struct EdgeShipment {
  HeapArray<char> codes;
  HeapArray<int32_t> rows;
  int64_t edgeCount = 0;
  int64_t rowCount = 0;
};

// A walk's sink: counts the drawn edges and their rows, or (with `codes`
// set) writes them from the range's offsets on.
struct ShipmentSink {
  const EdgeTable& table;
  int64_t edges = 0;
  int64_t rows = 0;
  char* codes = nullptr;
  int32_t* shipped = nullptr;
  void edge(const SceneEdge& e) {
    const EdgeRows found = rowsOfEdge(table, e.from, e.to);
    const bool along = found.along >= 0;
    const bool against = found.against >= 0;
    if (codes != nullptr) {
      codes[edges] =
          !table.directed ? '0' : static_cast<char>('0' + (along ? 1 : 0) + (against ? 2 : 0));
      if (along) shipped[rows] = found.along;
      if (against) shipped[rows + (along ? 1 : 0)] = found.against;
    }
    ++edges;
    rows += (along ? 1 : 0) + (against ? 1 : 0);
  }
};

EdgeShipment shipEdges(WorkerPool& pool, const LayoutGraph& graph, const EdgeTable& table) {
  const int32_t nodes = graph.nodeCount();
  const int64_t ranges = (int64_t{nodes} + kNodesPerRange - 1) / kNodesPerRange;
  std::vector<int64_t> edgesAt(static_cast<size_t>(ranges) + 1, 0);
  std::vector<int64_t> rowsAt(static_cast<size_t>(ranges) + 1, 0);
  auto walk = [&](int64_t r, ShipmentSink& sink) {
    const auto first = static_cast<int32_t>(r * kNodesPerRange);
    walkEdgeRange(graph, first, std::min(nodes, first + kNodesPerRange), sink);
  };
  pool.forEach(ranges, [&](int64_t r, int) {
    ShipmentSink sink{.table = table};
    walk(r, sink);
    edgesAt[static_cast<size_t>(r) + 1] = sink.edges;
    rowsAt[static_cast<size_t>(r) + 1] = sink.rows;
  });
  std::partial_sum(edgesAt.begin(), edgesAt.end(), edgesAt.begin());
  std::partial_sum(rowsAt.begin(), rowsAt.end(), rowsAt.begin());
  EdgeShipment shipment;
  shipment.edgeCount = edgesAt.back();
  shipment.rowCount = rowsAt.back();
  shipment.codes.resize(static_cast<size_t>(std::max<int64_t>(shipment.edgeCount, 1)));
  shipment.rows.resize(static_cast<size_t>(std::max<int64_t>(shipment.rowCount, 1)));
  pool.forEach(ranges, [&](int64_t r, int) {
    ShipmentSink sink{.table = table,
                      .codes = shipment.codes.data() + edgesAt[static_cast<size_t>(r)],
                      .shipped = shipment.rows.data() + rowsAt[static_cast<size_t>(r)]};
    walk(r, sink);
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
      putGzipBlocks(out, pool, kEdgeBlockOpen, static_cast<int64_t>(chunks.size()),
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
