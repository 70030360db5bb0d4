#include "nodes/node_table_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "base/parallel.h"
#include "base/printable_name.h"
#include "base/run_end.h"
#include "nodes/layout_fingerprint.h"
#include "nodes/table_rows.h"

namespace {

constexpr std::string_view kFingerprintStart = "# layout sha256:";

// How rows name their node.
enum class RowKey { order, index, id };

struct Header {
  std::vector<std::string> names;
  std::vector<int> kept;  // the carried columns' places in a row
  RowKey key = RowKey::order;
  size_t keyField = 0;
  bool keepAll = false;  // no -columns: the unnamed column of R's row names is kept too
};

Header readHeader(TableScanner& scan) {
  Header header;
  header.names = readHeaderNames(scan);
  return header;
}

void findNameColumns(NodeTable& table) {
  for (int n = 0; n < 3; ++n) table.nameColumns[n] = table.columnNamed(kNameColumns[n]);
}

// R's header leaves out the name of its row names' column: the rows have
// one field more, the first.
void addRowNamesColumn(Header& header, NodeTable& table) {
  header.names.insert(header.names.begin(), std::string());
  for (int& k : header.kept) ++k;
  ++header.keyField;
  if (!header.keepAll) return;
  header.kept.insert(header.kept.begin(), 0);
  table.columns.insert(table.columns.begin(), std::string());
  findNameColumns(table);
}

// The columns a row keeps, the key, and the table's column list.
void chooseColumns(const TableScanner& scan, Header& header, const std::vector<std::string>& wanted,
                   NodeTable& table) {
  const auto& names = header.names;
  refuseUnknownColumns(scan, names, wanted);
  header.keepAll = wanted.empty();
  const std::unordered_set<std::string_view> kept(wanted.begin(), wanted.end());
  for (size_t k = 0; k < names.size(); ++k) {
    if (wanted.empty() || kept.contains(names[k])) {
      header.kept.push_back(static_cast<int>(k));
      table.columns.push_back(names[k]);
    }
  }
  for (RowKey key : {RowKey::index, RowKey::id}) {
    auto found = std::find(names.begin(), names.end(), key == RowKey::index ? "index" : "id");
    if (found == names.end()) continue;
    header.key = key;
    header.keyField = static_cast<size_t>(found - names.begin());
    break;
  }
  findNameColumns(table);
}

// A valid key: the node it names (0-based) and how many zeros its text
// began with, so that its text can be told again: digits, at most ten.
struct KeyedNode {
  int32_t node;
  int32_t zeros;
};

std::string keyWord(const Header& header) { return header.key == RowKey::index ? "index " : "id "; }

std::string keyText(const Header& header, KeyedNode key) {
  const int64_t number = int64_t{key.node} + (header.key == RowKey::index ? 0 : 1);
  return std::string(static_cast<size_t>(key.zeros), '0') + std::to_string(number);
}

// The node a row's key names, or the row's failure.
KeyedNode keyedNode(const TableScanner& scan, const Header& header, int32_t nodeCount) {
  const std::string_view value = scan.field(header.keyField);
  const bool byIndex = header.key == RowKey::index;
  const int64_t first = byIndex ? 0 : 1;
  const int32_t node = nodeNumber(value, first, nodeCount);
  if (node < 0) {
    scan.failLine(byIndex ? "index " + shownValue(value) + " is not a node index from 0 to " +
                                std::to_string(nodeCount - 1)
                          : "id " + shownValue(value) + " is not a node id from 1 to " +
                                std::to_string(nodeCount));
  }
  const auto length = static_cast<int32_t>(std::to_string(node + first).size());
  return {node, static_cast<int32_t>(value.size()) - length};
}

// Where a row's fields go.
struct RowSink {
  // The rows cannot all be in the file (it is shorter than one byte a
  // field): they are checked, their fields' lengths put in one row's room.
  bool checkOnly = false;
  // On the workers: a node's row is claimed atomically, and a key met twice
  // only marked (`repeated`), each row's key kept in `rowKeys` (keyed
  // tables) so that the first repeat in the rows' order is found after.
  bool shared = false;
  std::atomic<bool>* repeated = nullptr;
  KeyedNode* rowKeys = nullptr;
};

// The row just read (its fields in scan.fields) as row `row` of the table:
// its kept fields moved down to the row's start, one after another. The
// node it fills.
int32_t keepRow(TableScanner& scan, const Header& header, int32_t nodeCount, int32_t row,
                const RowSink& sink, NodeTable& table) {
  const size_t found = scan.fields.size();
  if (found != header.names.size()) {
    scan.failLine("row has " + std::to_string(found) + " fields, the header has " +
                  std::to_string(header.names.size()));
  }
  if (row == nodeCount)
    scan.failLine("row for no node: the layout has " + std::to_string(nodeCount) + " nodes");
  const KeyedNode key =
      header.key == RowKey::order ? KeyedNode{row, 0} : keyedNode(scan, header, nodeCount);
  const int32_t node = key.node;
  const auto start = static_cast<int64_t>(scan.fields[0].start);
  int64_t& slot = table.rowStarts[static_cast<size_t>(node)];
  if (sink.rowKeys != nullptr) sink.rowKeys[row] = key;
  int64_t unset = -1;
  if (sink.shared ? !std::atomic_ref<int64_t>(slot).compare_exchange_strong(unset, start)
                  : slot >= 0) {
    if (sink.shared) {
      *sink.repeated = true;
      return node;
    }
    scan.failLine(keyWord(header) + shownValue(scan.field(header.keyField)) + " is given twice");
  }
  if (!sink.shared) slot = start;  // on the workers, the exchange wrote it
  const size_t columns = header.kept.size();
  uint16_t* lengths =
      table.lengths.data() + (sink.checkOnly ? 0 : static_cast<size_t>(node) * columns);
  size_t to = scan.fields[0].start;
  for (size_t c = 0; c < columns; ++c) {
    const FieldSpan& f = scan.fields[static_cast<size_t>(header.kept[c])];
    std::memmove(scan.text + to, scan.text + f.start, f.length);
    to += f.length;
    lengths[c] = static_cast<uint16_t>(f.length);
  }
  scan.written = to;
  return node;
}

// The first row in the rows' order, from `firstRow` up to `endRow`, whose
// key an earlier row (or the first row's `firstNode`) gave: its failure at
// its line (rows are lines from `firstLine` on), or none.
NodeTableFailure firstRepeat(const TableScanner& scan, const Header& header, int32_t nodeCount,
                             const KeyedNode* rowKeys, int32_t firstNode, int64_t firstRow,
                             int64_t endRow, int64_t firstLine) {
  std::vector<bool> seen(static_cast<size_t>(nodeCount), false);
  seen[static_cast<size_t>(firstNode)] = true;
  for (int64_t row = firstRow; row < endRow; ++row) {
    const KeyedNode key = rowKeys[static_cast<size_t>(row)];
    if (!seen[static_cast<size_t>(key.node)]) {
      seen[static_cast<size_t>(key.node)] = true;
      continue;
    }
    const int64_t line = firstLine + (row - firstRow);
    return {line, printableName(scan.name) + ":" + std::to_string(line) + ": " + keyWord(header) +
                      shownValue(keyText(header, key)) + " is given twice\n"};
  }
  return {};
}

// The rows on the workers: false, with nothing read, when the lines are
// not the layout's rows (the caller reads them, and meets the fault);
// else true, or the first failure in the rows' order thrown.
bool readRowsOnWorkers(WorkerPool& pool, const TableScanner& scan, const Header& header,
                       int32_t nodeCount, int32_t firstNode, NodeTable& table) {
  const int64_t rowsBefore = 1;
  std::vector<RowPiece> pieces;
  if (cutPieces(pool, scan, rowsBefore, pieces) != nodeCount) return false;
  std::atomic<bool> repeated{false};
  // Written by every row before it is read (never cleared: a block as large
  // as the node count costs its first touch only).
  const bool keyed = header.key != RowKey::order;
  HeapArray<KeyedNode> rowKeys(keyed ? static_cast<size_t>(nodeCount) : 0);
  const RowSink sink{
      .shared = true, .repeated = &repeated, .rowKeys = keyed ? rowKeys.data() : nullptr};
  std::vector<int64_t> stoppedAt(pieces.size(), -1);
  pool.forEach(static_cast<int64_t>(pieces.size()), [&](int64_t k, int) {
    RowPiece& piece = pieces[static_cast<size_t>(k)];
    TableScanner own = scan;
    own.at = piece.begin;
    own.written = piece.begin;
    own.size = piece.end;
    own.line = piece.firstLine;
    int64_t row = piece.firstRow;
    try {
      for (; own.readRow(); ++row)
        keepRow(own, header, nodeCount, static_cast<int32_t>(row), sink, table);
    } catch (const TableFault& fault) {
      piece.failure = fault.failure;
      stoppedAt[static_cast<size_t>(k)] = row;
    }
  });
  int64_t endRow = nodeCount;
  NodeTableFailure first;
  for (size_t k = 0; k < pieces.size() && !first.failed(); ++k) {
    if (!pieces[k].failure.failed()) continue;
    first = pieces[k].failure;
    endRow = stoppedAt[k];
  }
  if (repeated) {
    NodeTableFailure repeat = firstRepeat(scan, header, nodeCount, rowKeys.data(), firstNode,
                                          rowsBefore, endRow, scan.line);
    if (repeat.failed()) first = repeat;
  }
  if (first.failed()) throw TableFault{first};
  return true;
}

// The rows, on the caller and, where the table allows (readRowsOnWorkers),
// the pool.
void readRows(TableScanner& scan, Header& header, int32_t nodeCount, WorkerPool* pool,
              NodeTable& table) {
  table.rowCount = nodeCount;
  table.rowStarts.resize(static_cast<size_t>(nodeCount));
  std::fill_n(table.rowStarts.data(), nodeCount, int64_t{-1});
  // Every row holds a byte a field at least (a tab or its newline; the
  // last row may lack the newline).
  const size_t fieldsPerRow = header.names.size();
  const size_t left = scan.size - scan.at;
  const RowSink sink{.checkOnly = (left + 1) / fieldsPerRow < static_cast<size_t>(nodeCount)};
  // Room for one field more, R's row names.
  const size_t rowRoom = header.kept.size() + 1;
  table.lengths.resize(sink.checkOnly ? rowRoom : static_cast<size_t>(nodeCount) * rowRoom);
  int32_t rows = 0;
  // The first row on the caller: it tells whether the header left out the
  // name of R's row names.
  int32_t firstNode = 0;
  if (scan.readRow()) {
    if (scan.fields.size() == header.names.size() + 1 && !scan.endsInTab)
      addRowNamesColumn(header, table);
    firstNode = keepRow(scan, header, nodeCount, rows++, sink, table);
  }
  if (!sink.checkOnly && pool != nullptr && pool->workers() > 1 && linesAreRows(scan) &&
      scan.size - scan.at > kPieceBytes &&
      readRowsOnWorkers(*pool, scan, header, nodeCount, firstNode, table)) {
    scan.written = scan.size;
    return;
  }
  while (scan.readRow()) keepRow(scan, header, nodeCount, rows++, sink, table);
  if (rows < nodeCount) {
    scan.failFile("file ends after " + std::to_string(rows) + " rows, the layout has " +
                  std::to_string(nodeCount) + " nodes");
  }
}

// The table from the file's bytes: a table that names a layout has it
// checked (`layout`, set on return), the rest read meanwhile.
void readTable(TableScanner& scan, const char* layoutPath, int32_t nodeCount,
               const std::vector<std::string>& columns, WorkerPool* pool, LayoutHashing* hashing,
               LayoutCheck& check, NodeTable& table) {
  if (std::string_view(scan.text + scan.at, scan.size - scan.at).starts_with(kFingerprintStart)) {
    check.named = readFingerprint(scan, kFingerprintStart);
    scan.written = scan.at;
    check.layout = layoutToCheck(layoutPath, pool, hashing, check.own);
  }
  Header header = readHeader(scan);
  chooseColumns(scan, header, columns, table);
  readRows(scan, header, nodeCount, pool, table);
}

}  // namespace

NodeTableFailure readNodeTable(const char* tablePath, const char* layoutPath, int32_t nodeCount,
                               const std::vector<std::string>& columns, NodeTable& table,
                               WorkerPool* pool, LayoutHashing* hashing) {
  NodeTableFailure failure = readCheckedTable(
      tablePath, layoutPath, pool, {&kFingerprintStart, 1}, "table", table.text,
      [&](TableScanner& scan, LayoutCheck& check) {
        readTable(scan, layoutPath, nodeCount, columns, pool, hashing, check, table);
      });
  if (failure.failed()) table = NodeTable{};
  return failure;
}

void loadNodeTable(const char* tablePath, const char* layoutPath, int32_t nodeCount,
                   const std::vector<std::string>& columns, NodeTable& table, WorkerPool* pool,
                   LayoutHashing* hashing) {
  NodeTableFailure failure =
      readNodeTable(tablePath, layoutPath, nodeCount, columns, table, pool, hashing);
  if (failure.failed()) failRun(failure.message);
}
