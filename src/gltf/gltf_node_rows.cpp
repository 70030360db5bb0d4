#include "gltf/gltf_node_rows.h"

#include <charconv>
#include <cstddef>
#include <string_view>
#include <vector>

#include "base/chunk_buffer.h"
#include "output/json_text.h"
#include "output/scene_emit.h"

namespace {

// Nodes per chunk of a list of the instanced extras: a few hundred
// kilobytes of text for short fields.
constexpr int32_t kRowsPerChunk = 16384;

// A field is escaped in pieces of this many bytes, each one reservation of
// at most six bytes a byte (the output file's and a chunk's buffers hold
// 16 KiB at least).
constexpr size_t kPieceBytes = 2048;

// Node i's name, or its index written into `digits` when it has none.
std::string_view nameOf(const NodeTable* table, int32_t node, char (&digits)[12]) {
  if (table != nullptr) {
    const std::string_view name = displayName(*table, node);
    if (!name.empty()) return name;
  }
  return {digits,
          static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, node).ptr - digits)};
}

// The lists of the instanced extras: list 0 the names, list 1 + c column c.
std::string_view itemOf(const NodeTable& table, int list, int32_t node, char (&digits)[12]) {
  return list == 0 ? nameOf(&table, node, digits) : table.field(node, list - 1);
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

// The nodes of chunk `chunk` of every list.
struct RowChunks {
  int32_t rows;
  int64_t perList;  // chunks per list
  int lists;

  int64_t count() const { return perList * lists; }
  int listOf(int64_t chunk) const { return static_cast<int>(chunk / perList); }
  int32_t first(int64_t chunk) const {
    return static_cast<int32_t>(chunk % perList * kRowsPerChunk);
  }
  int32_t end(int64_t chunk) const {
    const int64_t last = (chunk % perList + 1) * kRowsPerChunk;
    return static_cast<int32_t>(last < rows ? last : rows);
  }
};

RowChunks rowChunks(const NodeTable& table) {
  return {table.rowCount, (int64_t{table.rowCount} + kRowsPerChunk - 1) / kRowsPerChunk,
          1 + table.columnCount()};
}

// An item of a list: a comma but before node 0, and the string.
template <typename Store>
void putItem(Store& out, int32_t node, std::string_view value) {
  char* at = out.reserve(2);
  if (node > 0) *at++ = ',';
  *at++ = '"';
  out.commit(at);
  while (true) {
    const std::string_view piece = value.substr(0, kPieceBytes);
    at = out.reserve(6 * piece.size() + 1);
    at = putEscaped(at, piece);
    value.remove_prefix(piece.size());
    if (value.empty()) {
      *at++ = '"';
      out.commit(at);
      return;
    }
    out.commit(at);
  }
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

int64_t gltfSpheresExtrasLength(WorkerPool& pool, const NodeTable& table) {
  const RowChunks chunks = rowChunks(table);
  int64_t length = static_cast<int64_t>(extrasClosing(table).size());
  for (int list = 0; list < chunks.lists; ++list) {
    length += static_cast<int64_t>(listOpening(table, list).size());
  }
  // Each item's quotes and escaped text, and the commas between them.
  std::vector<int64_t> items(static_cast<size_t>(chunks.count()));
  pool.forEach(chunks.count(), [&](int64_t chunk, int) {
    const int list = chunks.listOf(chunk);
    int64_t bytes = 0;
    char digits[12];
    for (int32_t node = chunks.first(chunk); node < chunks.end(chunk); ++node) {
      bytes +=
          2 + (node > 0) + static_cast<int64_t>(escapedLength(itemOf(table, list, node, digits)));
    }
    items[static_cast<size_t>(chunk)] = bytes;
  });
  for (const int64_t bytes : items) length += bytes;
  return length;
}

void putGltfSpheresExtras(WorkerPool& pool, const NodeTable& table, OutputFile& file) {
  const RowChunks chunks = rowChunks(table);
  for (int list = 0; list < chunks.lists; ++list) {
    file.append(listOpening(table, list));
    auto format = [&](int64_t inList, auto& out) {
      const int64_t chunk = list * chunks.perList + inList;
      char digits[12];
      for (int32_t node = chunks.first(chunk); node < chunks.end(chunk); ++node) {
        putItem(out, node, itemOf(table, list, node, digits));
      }
    };
    FileChunks target(file, size_t{1} << 16, 0);
    emitChunks(pool, chunks.perList, format, target);
  }
  file.append(extrasClosing(table));
}
