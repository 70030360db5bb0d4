/*
 * Turns the rows of an edge table into a colour index and a width factor for each drawn edge.
 * styleEdges picks the default columns and passes them to styleEdgesBy, which colours the rows,
 * reads the width column into one number per row and surveys the drawn edges for their range.
 * styleOfEdge then looks up one edge at a time in the finished EdgeStyling and changes nothing in
 * it. The survey must come first, since the factors are scaled by the low and high it finds.
 */
#include "scene/edge_styling.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "scene/scene.h"
#include "scene/scene_chunks.h"

namespace {

constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

// Drawn edges per range of the walk that finds low and high.
constexpr int32_t kNodesPerRange = 4096;

// Each row's value of `column`; false when some field that is not empty is
// not a number (the column is then no width column).
bool readRowValues(const NodeTable& fields, int column, HeapArray<double>& value) {
  value.resize(static_cast<size_t>(fields.rowCount));
  for (int32_t row = 0; row < fields.rowCount; ++row) {
    const std::string_view field = fields.field(row, column);
    double number = 0;
    if (readDecimalNumber(field, number)) {
      value[static_cast<size_t>(row)] = number;
    } else if (trimBlanks(field).empty()) {
      // A blank field is a missing value, not a failure, so a column of blanks alone still counts
      // as numeric.
      value[static_cast<size_t>(row)] = kNoValue;
    } else {
      return false;
    }
  }
  return true;
}

// The sum of the rows' values (NaN when neither has one).
double edgeValue(const EdgeStyling& styling, EdgeRows rows) {
  const double along = rows.along >= 0 ? styling.value[static_cast<size_t>(rows.along)] : kNoValue;
  const double against =
      rows.against >= 0 ? styling.value[static_cast<size_t>(rows.against)] : kNoValue;
  // NaN would swallow the other row's number in the sum, so a missing side is dropped first: 3
  // along and nothing against gives 3.
  if (std::isnan(along)) return against;
  if (std::isnan(against)) return along;
  return along + against;
}

// One range's drawn edges: the least and greatest value, and whether one
// has no row.
struct DrawnSurvey {
  const EdgeStyling& styling;
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  bool rowless = false;
  void sphere(const SceneSphere&) {}
  void edge(const SceneEdge& e) {
    const EdgeRows rows = rowsOfEdge(*styling.table, e.from, e.to);
    // Checked before the width test below, because the flag is needed for colouring even when
    // there is no width column.
    if (rows.along < 0 && rows.against < 0) rowless = true;
    if (styling.widthColumn < 0) return;
    const double v = edgeValue(styling, rows);
    if (std::isnan(v)) return;
    low = std::min(low, v);
    high = std::max(high, v);
  }
};

void surveyDrawnEdges(EdgeStyling& styling, const LayoutGraph& graph, WorkerPool& pool) {
  const SceneRanges ranges = cutSceneRanges(pool, graph, ScenePart::edges, kNodesPerRange);
  // One survey per chunk: a worker writes only to its own chunk's element, so no lock is needed.
  std::vector<DrawnSurvey> found(static_cast<size_t>(ranges.chunkCount()), DrawnSurvey{styling});
  pool.forEach(ranges.chunkCount(), [&](int64_t chunk, int) {
    walkEdgeRange(graph, ranges.first(chunk), ranges.last(chunk),
                  found[static_cast<size_t>(chunk)]);
  });
  DrawnSurvey all{styling};
  for (const DrawnSurvey& range : found) {
    all.low = std::min(all.low, range.low);
    all.high = std::max(all.high, range.high);
    all.rowless = all.rowless || range.rowless;
  }
  styling.rowless = all.rowless;
  // With no value seen, low is still plus infinity and high minus infinity, so this is false; a
  // single value makes them equal and passes.
  styling.anyValue = all.low <= all.high;
  if (styling.anyValue) {
    styling.low = all.low;
    styling.high = all.high;
  }
}

}  // namespace

int defaultEdgeColourColumn(const NodeTable& fields) {
  for (const char* name : {"colour", "type", "kind"}) {
    const int column = fields.columnNamed(name);
    if (column >= 0) return column;
  }
  return -1;
}

int defaultEdgeWidthColumn(const NodeTable& fields) {
  // `value` is GML's weight (and what vantrel-layout lays out by where an
  // edge has no `weight`).
  for (const char* name : {"weight", "value"}) {
    const int column = fields.columnNamed(name);
    // Serves only to test the column; styleEdgesBy reads the chosen one again.
    HeapArray<double> values;
    if (column >= 0 && readRowValues(fields, column, values)) return column;
  }
  return -1;
}

EdgeStyling styleEdges(const EdgeTable& table, const LayoutGraph& graph, WorkerPool& pool) {
  return styleEdgesBy(table, graph, pool, defaultEdgeColourColumn(table.fields),
                      defaultEdgeWidthColumn(table.fields));
}

EdgeStyling styleEdgesBy(const EdgeTable& table, const LayoutGraph& graph, WorkerPool& pool,
                         int colourColumn, int widthColumn) {
  EdgeStyling styling;
  // Only the address is kept, so the table must outlive the styling.
  styling.table = &table;
  styling.colouring = colourNodesBy(table.fields, colourColumn);
  if (widthColumn >= 0 && readRowValues(table.fields, widthColumn, styling.value)) {
    styling.widthColumn = widthColumn;
  } else {
    // A failed read may have filled the first rows already; drop them.
    styling.value = HeapArray<double>();
  }
  if (styling.coloured() || styling.widthColumn >= 0) surveyDrawnEdges(styling, graph, pool);
  return styling;
}

EdgeStyle styleOfEdge(const EdgeStyling& styling, int32_t from, int32_t to) {
  EdgeStyle style;
  if (styling.plain()) return style;
  const EdgeRows rows = rowsOfEdge(*styling.table, from, to);
  if (styling.coloured()) {
    const int32_t row = rows.along >= 0 ? rows.along : rows.against;
    if (row >= 0)
      style.colour = static_cast<int32_t>(styling.colouring.colourOf[static_cast<size_t>(row)]);
  }
  if (styling.anyValue) {
    const double v = edgeValue(styling, rows);
    // When all values are equal the division would be 0 / 0, so the factor stays 1. With low 1 and
    // high 31, a value of 16 gives 0.5 + 2.5 * 15 / 30 = 1.75.
    if (!std::isnan(v) && styling.high != styling.low) {
      style.factor = 0.5 + 2.5 * (v - styling.low) / (styling.high - styling.low);
    }
  }
  return style;
}
