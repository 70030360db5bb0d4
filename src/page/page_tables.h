#pragma once

// The page's tables: the node table (-nodes) and the edge table (-edges),
// each one gzip stream of its shown columns' text (output/gzip_chunks.h,
// deflated in chunks on the workers, the same bytes on any thread count),
// in base64 blocks of a class of its own, then a JSON block that describes
// it. page_node_table.cpp and page_edge_table.cpp say what each holds;
// this header is what they share.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/parallel.h"
#include "edges/edge_table.h"
#include "layout/layout_graph.h"
#include "nodes/node_table.h"
#include "output/json_text.h"
#include "output/output_file.h"

// The node table's blocks (class vantrel-table, #vantrel-nodes).
void putPageNodeTable(OutputFile& out, WorkerPool& pool, const NodeTable& table);

// The edge table's blocks (class vantrel-edge-table, #vantrel-edges), for
// the edges the page draws.
void putPageEdgeTable(OutputFile& out, WorkerPool& pool, const LayoutGraph& graph,
                      const EdgeTable& table);

// The rows a stream ships: rows[0 .. count) of the table, or its rows in
// order when `rows` is nullptr.
struct ShippedRows {
  const NodeTable& table;
  const int32_t* rows = nullptr;
  int32_t count = 0;
  int32_t row(int32_t i) const { return rows != nullptr ? rows[i] : i; }
};

// A chunk of a stream's text: shipped rows [first, end) of one column (a
// column below 0 is the stream's own, as the edge table's direction codes).
struct TableChunk {
  int column;
  int32_t first;
  int32_t end;
};

// About this many bytes of text a chunk: small enough to share a million
// rows among the workers, large enough that cutting the text costs the
// compression little (gzip_chunks.h).
inline constexpr size_t kTableChunkBytes = size_t{1} << 18;

// The shown columns cut into chunks of about kTableChunkBytes, appended to
// `chunks`, from the fields' lengths alone: the same cut (and so the same
// bytes) whatever the thread count.
void planTableChunks(const ShippedRows& rows, const std::vector<int>& shown,
                     std::vector<TableChunk>& chunks);

// A column chunk's text: its part of the column's fields, each after a
// newline but the column's first, the column's last chunk ending it with a
// NUL. A field's backslashes, newlines and NULs are written \\ \n \0 (so
// most fields are copied whole, and the page splits a column's text with
// the browser's own split, unescaping only where a backslash stands).
void tableChunkText(const ShippedRows& rows, const TableChunk& chunk, std::string& text);

// One gzip stream of `chunks` chunks, chunk c's text made by
// chunkText(c, text) on a worker and deflated at zlib's `level`, in base64
// blocks opened by `blockOpen`; returns the stream's length in bytes.
int64_t putGzipBlocks(OutputFile& out, WorkerPool& pool, std::string_view blockOpen, int level,
                      int64_t chunks, const std::function<void(int64_t, std::string&)>& chunkText);

// `"name":[item, ...]`, each item written by put(item).
template <typename Items, typename Put>
void appendList(std::string& text, std::string_view name, const Items& items, Put put) {
  appendField(text, name);
  text += '[';
  for (const auto& item : items) {
    if (text.back() != '[') text += ',';
    put(item);
  }
  text += ']';
}

// The colouring's fields, as both tables' JSON blocks hold them:
// "palette", "otherColour", "colourMap" (scene/scene_palette.h).
void appendPaletteFields(std::string& text);

// The names of `columns` at `shown`, as a JSON list "columns".
void appendColumnNames(std::string& text, const NodeTable& table, const std::vector<int>& shown);
