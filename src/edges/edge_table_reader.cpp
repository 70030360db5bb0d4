#include "edges/edge_table_reader.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "base/parallel.h"
#include "base/run_end.h"
#include "edges/edge_pairs_check.h"
#include "nodes/layout_fingerprint.h"
#include "nodes/table_rows.h"

namespace {

constexpr std::string_view kDirectedStart = "# directed layout sha256:";
constexpr std::string_view kUndirectedStart = "# undirected layout sha256:";
constexpr std::string_view kStarts[] = {kDirectedStart, kUndirectedStart};
constexpr std::string_view kNodeTableStart = "# layout sha256:";

// The header's field count and the carried columns' places in a row.
struct EdgeHeader {
  size_t fieldCount = 0;
  std::vector<int> kept;
};

// The first line, when it names a layout: the table's direction, and the
// layout to check (`layout`, set).
void readFirstLine(TableScanner& scan, const char* layoutPath, WorkerPool* pool,
                   LayoutHashing* hashing, LayoutHashing& own, LayoutHashing*& layout,
                   NamedLayout& named, EdgeTable& table) {
  const std::string_view rest(scan.text + scan.at, scan.size - scan.at);
  if (rest.starts_with(kNodeTableStart)) scan.failLine("this is a node table, not an edge table");
  for (const std::string_view start : kStarts) {
    if (!rest.starts_with(start)) continue;
    table.directed = start == kDirectedStart;
    named = readFingerprint(scan, start);
    layout = layoutToCheck(layoutPath, pool, hashing, own);
  }
}

EdgeHeader readEdgeHeader(TableScanner& scan, const std::vector<std::string>& wanted,
                          EdgeTable& table) {
  const std::vector<std::string> names = readHeaderNames(scan);
  if (names.size() < 2 || names[0] != "source" || names[1] != "target")
    scan.failLine("the header must begin with the columns source and target");
  refuseUnknownColumns(scan, names, wanted);
  EdgeHeader header{.fieldCount = names.size(), .kept = {}};
  const std::unordered_set<std::string_view> kept(wanted.begin(), wanted.end());
  for (size_t k = 0; k < names.size(); ++k) {
    if (wanted.empty() ? k >= 2 : kept.contains(names[k])) {
      header.kept.push_back(static_cast<int>(k));
      table.fields.columns.push_back(names[k]);
    }
  }
  return header;
}

// One end of the row just read: its node, or the row's failure.
int32_t rowEnd(const TableScanner& scan, size_t field, int32_t nodeCount) {
  const std::string_view value = scan.field(field);
  const int32_t node = nodeNumber(value, 0, nodeCount);
  if (node < 0) {
    scan.failLine(std::string(field == 0 ? "source " : "target ") + shownValue(value) +
                  " is not a node index from 0 to " + std::to_string(nodeCount - 1));
  }
  return node;
}

// The row just read (its fields in scan.fields) as row `row` of the table:
// its ends, and its kept fields moved down to the row's start.
void keepEdgeRow(TableScanner& scan, const EdgeHeader& header, int32_t nodeCount, int64_t row,
                 int64_t capacity, EdgeTable& table) {
  const size_t found = scan.fields.size();
  if (found != header.fieldCount) {
    scan.failLine("row has " + std::to_string(found) + " fields, the header has " +
                  std::to_string(header.fieldCount));
  }
  const int32_t source = rowEnd(scan, 0, nodeCount);
  const int32_t target = rowEnd(scan, 1, nodeCount);
  if (source == target) {
    scan.failLine("source and target are both node " + std::to_string(source) +
                  ": a self loop has no row");
  }
  // Each row kept holds a byte a field and its two ends, so the room made
  // for them is never short; the check keeps it so.
  if (row >= capacity) scan.failLine("more rows than the file has room for");
  const auto at = static_cast<size_t>(row);
  table.source[at] = source;
  table.target[at] = target;
  NodeTable& fields = table.fields;
  fields.rowStarts[at] = static_cast<int64_t>(scan.fields[0].start);
  const size_t columns = header.kept.size();
  uint16_t* lengths = fields.lengths.data() + at * columns;
  size_t to = scan.fields[0].start;
  for (size_t c = 0; c < columns; ++c) {
    const FieldSpan& f = scan.fields[static_cast<size_t>(header.kept[c])];
    std::memmove(scan.text + to, scan.text + f.start, f.length);
    to += f.length;
    lengths[c] = static_cast<uint16_t>(f.length);
  }
  scan.written = to;
}

// Room for `rows` rows of `columns` carried fields.
void makeRoom(EdgeTable& table, int64_t rows, size_t columns) {
  const auto count = static_cast<size_t>(std::max<int64_t>(rows, 1));
  table.source.resize(count);
  table.target.resize(count);
  table.fields.rowStarts.resize(count);
  table.fields.lengths.resize(count * std::max<size_t>(columns, 1));
}

// Where the rows stand in the file: rows from `firstLine` on, one a line,
// unless `lines` holds each row's line (a table with quoted fields, which
// may hold newlines).
struct RowLines {
  int64_t firstLine = 0;
  HeapArray<int64_t> lines;
  bool perRow = false;
  int64_t of(int32_t row) const {
    return perRow ? lines[static_cast<size_t>(row)] : firstLine + row;
  }
};

// The rows in pieces on the workers (the table's rows are its lines): the
// first failure in the file thrown; else the row count.
int64_t readRowsOnWorkers(WorkerPool& pool, const TableScanner& scan, const EdgeHeader& header,
                          int32_t nodeCount, EdgeTable& table) {
  std::vector<RowPiece> pieces;
  const int64_t rows = cutPieces(pool, scan, 0, pieces);
  makeRoom(table, rows, header.kept.size());
  pool.forEach(static_cast<int64_t>(pieces.size()), [&](int64_t k, int) {
    RowPiece& piece = pieces[static_cast<size_t>(k)];
    TableScanner own = scan;
    own.at = piece.begin;
    own.written = piece.begin;
    own.size = piece.end;
    own.line = piece.firstLine;
    try {
      for (int64_t row = piece.firstRow; own.readRow(); ++row)
        keepEdgeRow(own, header, nodeCount, row, rows, table);
    } catch (const TableFault& fault) {
      piece.failure = fault.failure;
    }
  });
  for (const RowPiece& piece : pieces) {
    if (piece.failure.failed()) throw TableFault{piece.failure};
  }
  return rows;
}

// The rows after the header, on the caller or (where the table allows) the
// pool; their lines into `lines`.
void readEdgeRows(TableScanner& scan, const EdgeHeader& header, int32_t nodeCount, WorkerPool* pool,
                  EdgeTable& table, RowLines& lines) {
  lines.firstLine = scan.line;
  const size_t left = scan.size - scan.at;
  int64_t rows = 0;
  if (pool != nullptr && pool->workers() > 1 && linesAreRows(scan) && left > kPieceBytes) {
    rows = readRowsOnWorkers(*pool, scan, header, nodeCount, table);
    scan.written = scan.size;
  } else {
    // A kept row holds its fields' separators and its two ends' digits.
    const auto capacity = static_cast<int64_t>(left / (header.fieldCount + 1) + 1);
    makeRoom(table, capacity, header.kept.size());
    lines.perRow = !linesAreRows(scan);
    if (lines.perRow) lines.lines.resize(static_cast<size_t>(capacity));
    for (; scan.readRow(); ++rows) {
      keepEdgeRow(scan, header, nodeCount, rows, capacity, table);
      if (lines.perRow) lines.lines[static_cast<size_t>(rows)] = scan.rowLine;
    }
  }
  if (rows > INT32_MAX) scan.failFile("more than 2147483647 rows");
  table.fields.rowCount = static_cast<int32_t>(rows);
}

// The table from the file's bytes: a table that names a layout has it
// checked (`layout`, set on return), the rest read meanwhile.
void readTable(TableScanner& scan, const char* layoutPath, const LayoutGraph& graph,
               const std::vector<std::string>& columns, WorkerPool* pool, LayoutHashing* hashing,
               LayoutCheck& check, EdgeTable& table) {
  readFirstLine(scan, layoutPath, pool, hashing, check.own, check.layout, check.named, table);
  const EdgeHeader header = readEdgeHeader(scan, columns, table);
  RowLines lines;
  readEdgeRows(scan, header, graph.nodeCount(), pool, table, lines);
  indexEdgePairs(table, graph.nodeCount(), pool);
  const NodeTableFailure pairs = checkEdgePairs(
      table, graph, scan.name, [&](int32_t row) { return lines.of(row); }, pool);
  if (pairs.failed()) throw TableFault{pairs};
}

}  // namespace

NodeTableFailure readEdgeTable(const char* tablePath, const char* layoutPath,
                               const LayoutGraph& graph, const std::vector<std::string>& columns,
                               EdgeTable& table, WorkerPool* pool, LayoutHashing* hashing) {
  NodeTableFailure failure =
      readCheckedTable(tablePath, layoutPath, pool, kStarts, "edge table", table.fields.text,
                       [&](TableScanner& scan, LayoutCheck& check) {
                         readTable(scan, layoutPath, graph, columns, pool, hashing, check, table);
                       });
  if (failure.failed()) table = EdgeTable{};
  return failure;
}

void loadEdgeTable(const char* tablePath, const char* layoutPath, const LayoutGraph& graph,
                   const std::vector<std::string>& columns, EdgeTable& table, WorkerPool* pool,
                   LayoutHashing* hashing) {
  NodeTableFailure failure =
      readEdgeTable(tablePath, layoutPath, graph, columns, table, pool, hashing);
  if (failure.failed()) failRun(failure.message);
}
