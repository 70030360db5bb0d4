// The node table as the page reads it. Its shown columns (every carried
// column but those the page derives: index, id, degree), each its fields
// in node order (tableChunkText), one after another, are one gzip stream,
// in base64 in blocks of class vantrel-table; then a JSON block describes
// them:
//   {"rows":N, "bytes":the stream's length, "columns":[name, ...],
//    "nameColumns":[the columns a display name is taken from, in order],
//    "palette":[...], "otherColour":..., "colourMap":[...]}  (scene_palette.h)
// The page makes the display names (names.js) from the columns: they are
// not stored twice. Base64 holds no '<', and the column names in the JSON
// block go through appendString, so no value can end its script element.

#include <algorithm>

#include "output/json_text.h"
#include "page/page_tables.h"

namespace {

constexpr std::string_view kTableBlockOpen =
    "<script type=\"application/octet-stream\" class=\"vantrel-table\">";

// zlib's level: about the size of its default (6) at twice the speed
// (bench/RESULTS.md).
constexpr int kNodeTableLevel = 4;

bool pageShowsColumn(std::string_view name) {
  return name != "index" && name != "id" && name != "degree";
}

// The JSON block that names the stream's columns.
std::string nodeTableSettings(const NodeTable& table, const std::vector<int>& shown,
                              int64_t streamBytes) {
  std::string text = "<script type=\"application/json\" id=\"vantrel-nodes\">{";
  appendField(text, "rows");
  appendInteger(text, table.rowCount);
  appendField(text, "bytes");
  appendInteger(text, streamBytes);
  appendColumnNames(text, table, shown);
  std::vector<int> nameColumns;
  for (int c : table.nameColumns) {
    const auto at = std::find(shown.begin(), shown.end(), c);
    if (c >= 0 && at != shown.end()) nameColumns.push_back(static_cast<int>(at - shown.begin()));
  }
  appendList(text, "nameColumns", nameColumns, [&](int c) { appendInteger(text, c); });
  appendPaletteFields(text);
  text += "}</script>\n";
  return text;
}

}  // namespace

void putPageNodeTable(OutputFile& out, WorkerPool& pool, const NodeTable& table) {
  std::vector<int> shown;
  for (int c = 0; c < table.columnCount(); ++c) {
    if (pageShowsColumn(table.columns[static_cast<size_t>(c)])) shown.push_back(c);
  }
  const ShippedRows rows{.table = table, .rows = nullptr, .count = table.rowCount};
  std::vector<TableChunk> chunks;
  planTableChunks(rows, shown, chunks);
  // No column shown: one empty chunk, which still ends the stream.
  if (chunks.empty()) chunks.push_back({-1, 0, 0});
  const int64_t streamBytes =
      putGzipBlocks(out, pool, kTableBlockOpen, kNodeTableLevel,
                    static_cast<int64_t>(chunks.size()), [&](int64_t c, std::string& text) {
                      tableChunkText(rows, chunks[static_cast<size_t>(c)], text);
                    });
  out.append(nodeTableSettings(table, shown, streamBytes));
}
