#include "gltf/gltf_node_rows.h"

#include <atomic>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/chunk_buffer.h"
#include "gltf/gltf_planned_runs.h"
#include "output/json_text.h"
#include "output/scene_emit.h"

namespace {

// Nodes per range of the instanced extras: a worker holds a range's text
// of every list at once, some hundred kilobytes for short fields (and the
// node table's longest fields, 4 KiB each, no more than some megabytes a
// column).
constexpr int32_t kRowsPerChunk = 2048;

// Node i's name, or its index written into `digits` when it has none.
std::string_view nameOf(const NodeTable* table, int32_t node, char (&digits)[12]) {
  if (table != nullptr) {
    const std::string_view name = displayName(*table, node);
    if (!name.empty()) return name;
  }
  return {digits,
          static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, node).ptr - digits)};
}

// What stands before list `list`'s first item, and after the last list.
std::string listOpening(const NodeTable& table, int list) {
  std::string text;
  if (list == 0) {
    text = ",\"extras\":{\"names\":[";
  } else {
    text = list == 1 ? "],\"columns\":{" : "],";
    appendString(text, table.columns[static_cast<size_t>(list - 1)]);
    text += ":[";
  }
  return text;
}

std::string_view extrasClosing(const NodeTable& table) {
  return table.columnCount() > 0 ? "]}}" : "]}";
}

// The node ranges of the lists (the same for every list); the extras are
// the lists one after another, each cut at the ranges: piece L * ranges + r
// is list L's items of range r, after the list's opening in range 0, and
// the last piece ends with the closing. A list has one range at least (its
// opening), even without nodes.
struct RowRanges {
  int32_t rows;
  int64_t ranges;
  int lists;

  int64_t pieces() const { return ranges * lists; }
  int32_t first(int64_t range) const { return static_cast<int32_t>(range * kRowsPerChunk); }
  int32_t end(int64_t range) const {
    const int64_t last = (range + 1) * kRowsPerChunk;
    return static_cast<int32_t>(last < rows ? last : rows);
  }
  size_t piece(int list, int64_t range) const { return static_cast<size_t>(list * ranges + range); }
};

RowRanges rowRanges(const NodeTable& table) {
  const int64_t ranges = (int64_t{table.rowCount} + kRowsPerChunk - 1) / kRowsPerChunk;
  return {table.rowCount, ranges > 0 ? ranges : 1, 1 + table.columnCount()};
}

// An item of a list at `at`, which has room for its planned length: a comma
// but before node 0, and the string.
char* putItem(char* at, int32_t node, std::string_view value) {
  if (node > 0) *at++ = ',';
  *at++ = '"';
  at = putEscaped(at, value);
  *at++ = '"';
  return at;
}

char* putText(char* at, std::string_view text) {
  if (!text.empty()) std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

// Node i's field of column c: its row's fields follow one another.
std::string_view fieldOf(const NodeTable& table, size_t columns, int32_t node, size_t column) {
  const size_t row = static_cast<size_t>(node) * columns;
  int64_t at = table.rowStarts[static_cast<size_t>(node)];
  for (size_t c = 0; c < column; ++c) at += table.lengths[row + c];
  return {table.text.data() + at, table.lengths[row + column]};
}

// Range `range`'s pieces of every list (list -1), one after another as runs
// side by side, or of one list alone, into `out`, each as long as the plan
// says. A range's rows (some hundred kilobytes) stay in the cache from list
// to list.
void putRange(const NodeTable& table, const RowRanges& rows, const GltfExtrasPlan& plan,
              int64_t range, int only, ChunkBuffer& out) {
  const int firstList = only < 0 ? 0 : only;
  const int endList = only < 0 ? rows.lists : only + 1;
  size_t bytes = 0;
  for (int list = firstList; list < endList; ++list)
    bytes += static_cast<size_t>(plan.pieceLength(rows.piece(list, range)));
  char* at = out.reserve(bytes);
  if (out.failed()) return;
  const auto columns = static_cast<size_t>(table.columnCount());
  char digits[12];
  for (int list = firstList; list < endList; ++list) {
    if (range == 0) at = putText(at, plan.openings[static_cast<size_t>(list)]);
    for (int32_t node = rows.first(range); node < rows.end(range); ++node) {
      const std::string_view item =
          list == 0 ? nameOf(&table, node, digits)
                    : fieldOf(table, columns, node, static_cast<size_t>(list - 1));
      at = putItem(at, node, item);
    }
  }
  if (range + 1 == rows.ranges && endList == rows.lists) at = putText(at, extrasClosing(table));
  out.commit(at);
}

}  // namespace

void appendGltfNodeName(std::string& text, const NodeTable* table, int32_t node) {
  char digits[12];
  text += "\"name\":";
  appendString(text, nameOf(table, node, digits));
}

void appendGltfSphereExtras(std::string& text, const NodeTable& table, int32_t node) {
  char digits[12];
  text += ",\"extras\":{\"index\":";
  appendInteger(text, node);
  text += ",\"name\":";
  appendString(text, nameOf(&table, node, digits));
  text += ",\"columns\":{";
  for (int c = 0; c < table.columnCount(); ++c) {
    if (c > 0) text += ',';
    appendString(text, table.columns[static_cast<size_t>(c)]);
    text += ':';
    appendString(text, table.field(node, c));
  }
  text += "}}";
}

GltfExtrasPlan planGltfSpheresExtras(WorkerPool& pool, const NodeTable& table) {
  const RowRanges rows = rowRanges(table);
  GltfExtrasPlan plan;
  plan.pieceAt.assign(static_cast<size_t>(rows.pieces()) + 1, 0);
  // The lists' openings, made here: a worker allocates nothing.
  for (int list = 0; list < rows.lists; ++list) plan.openings.push_back(listOpening(table, list));
  // Each item's quotes and escaped text and the commas between them, the
  // words around the lists; each range's rows walked once.
  const auto columns = static_cast<size_t>(table.columnCount());
  pool.forEach(rows.ranges, [&](int64_t range, int) {
    auto add = [&](int list, int64_t bytes) { plan.pieceAt[rows.piece(list, range) + 1] += bytes; };
    if (range == 0) {
      for (int list = 0; list < rows.lists; ++list)
        add(list, static_cast<int64_t>(plan.openings[static_cast<size_t>(list)].size()));
    }
    if (range + 1 == rows.ranges)
      add(rows.lists - 1, static_cast<int64_t>(extrasClosing(table).size()));
    // Each row's fields in the order they are held, each list's sum in its
    // piece's slot (this range's alone).
    auto sum = [&](int list) -> int64_t& { return plan.pieceAt[rows.piece(list, range) + 1]; };
    char digits[12];
    for (int32_t node = rows.first(range); node < rows.end(range); ++node) {
      const int64_t comma = node > 0;
      sum(0) += 2 + comma + static_cast<int64_t>(escapedLength(nameOf(&table, node, digits)));
      const auto row = static_cast<size_t>(node) * columns;
      int64_t field = table.rowStarts[static_cast<size_t>(node)];
      for (size_t c = 0; c < columns; ++c) {
        const uint16_t length = table.lengths[row + c];
        sum(static_cast<int>(c) + 1) +=
            2 + comma + static_cast<int64_t>(escapedLength({table.text.data() + field, length}));
        field += length;
      }
    }
  });
  for (size_t p = 1; p < plan.pieceAt.size(); ++p) plan.pieceAt[p] += plan.pieceAt[p - 1];
  for (int64_t range = 0; range < rows.ranges; ++range) {
    int64_t bytes = 0;
    for (int list = 0; list < rows.lists; ++list)
      bytes += plan.pieceLength(rows.piece(list, range));
    if (bytes > plan.longestRange) plan.longestRange = bytes;
  }
  return plan;
}

void putGltfSpheresExtras(WorkerPool& pool, const NodeTable& table, const GltfExtrasPlan& plan,
                          OutputFile& file) {
  const RowRanges rows = rowRanges(table);
  auto format = [&](int64_t range, ChunkBuffer& out, int list) {
    putRange(table, rows, plan, range, list, out);
  };
  PlannedRuns<RowRanges> target(file, rows, plan);
  emitChunks(pool, rows.ranges, format, target);
}
