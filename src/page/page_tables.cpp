/*
 * Cuts table columns into chunks, makes their escaped text and streams it as gzip in base64
 * blocks, with helpers for the JSON beside it. planTableChunks must run first: tableChunkText
 * relies on its ranges to place each separator and column end once. putGzipBlocks calls the text
 * maker on the workers, while header, pieces and trailer pass through one PageDataSink.
 */
#include "page/page_tables.h"

#include "output/gzip_chunks.h"
#include "output/json_text.h"
#include "output/scene_base64.h"
#include "output/scene_emit.h"
#include "page/page_data_sink.h"
#include "scene/scene_palette.h"

namespace {

thread_local std::string tableText;  // a worker's chunk text, reused

}  // namespace

void planTableChunks(const ShippedRows& rows, const std::vector<int>& shown,
                     std::vector<TableChunk>& chunks) {
  const NodeTable& table = rows.table;
  const auto columns = static_cast<size_t>(table.columnCount());
  for (int c : shown) {
    size_t bytes = 0;
    int32_t first = 0;
    for (int32_t i = 0; i < rows.count; ++i) {
      const auto row = static_cast<size_t>(rows.row(i));
      // The 1 is the field's newline or the column's closing NUL; escapes are not counted, so a
      // chunk's text can be longer.
      bytes += table.lengths[row * columns + static_cast<size_t>(c)] + 1;
      if (bytes >= kTableChunkBytes) {
        chunks.push_back({c, first, i + 1});
        first = i + 1;
        bytes = 0;
      }
    }
    // A column whose last row closed a chunk gets no empty one, which would write its NUL twice.
    // With no rows it still gets {c, 0, 0}, so its NUL is written.
    if (first < rows.count || rows.count == 0) chunks.push_back({c, first, rows.count});
  }
}

void tableChunkText(const ShippedRows& rows, const TableChunk& chunk, std::string& text) {
  text.clear();
  if (chunk.column < 0) return;
  for (int32_t i = chunk.first; i < chunk.end; ++i) {
    // Tests the column's row, not the chunk's: a chunk starting at row 500 opens with the newline
    // that parts it from row 499.
    if (i > 0) text += '\n';
    const std::string_view field = rows.table.field(rows.row(i), chunk.column);
    if (field.find_first_of(std::string_view("\\\n\0", 3)) == std::string_view::npos) {
      text.append(field);
      continue;
    }
    for (const char c : field) {
      if (c == '\\' || c == '\n' || c == '\0') {
        text += '\\';
        text += c == '\\' ? '\\' : c == '\n' ? 'n' : '0';
      } else {
        text += c;
      }
    }
  }
  if (chunk.end == rows.count) text += '\0';
}

int64_t putGzipBlocks(OutputFile& out, WorkerPool& pool, std::string_view blockOpen, int level,
                      int64_t chunks, const std::function<void(int64_t, std::string&)>& chunkText) {
  // One slot per chunk: workers share no slot, and the trailer adds the sums in chunk order,
  // whichever finishes first.
  std::vector<GzipChunkSum> sums(static_cast<size_t>(chunks));
  PageDataSink data(out, blockOpen);
  data.put(kGzipHeader, sizeof kGzipHeader);
  auto deflated = [&](int64_t c, ChunkBuffer& bytes) {
    chunkText(c, tableText);
    // Only the last chunk ends the deflate stream, so `chunks` must be at least 1.
    const bool last = c + 1 == chunks;
    sums[static_cast<size_t>(c)] =
        deflateChunk(tableText.data(), tableText.size(), last, level, bytes);
  };
  int64_t streamBytes = sizeof kGzipHeader;
  auto deliver = [&](const Base64Piece& piece) {
    data.putPiece(piece);
    // Counts the gzip bytes, not their longer base64 text.
    streamBytes += static_cast<int64_t>(piece.raw.size());
  };
  const Base64Blocks blocks{kBlockDataBytes, blockOpen, kBlockClose};
  // Deflating is the slower side: every worker makes chunks.
  Base64Runs<decltype(deliver)> target(sizeof kGzipHeader, blocks, deliver, nullptr, 0);
  emitChunks(pool, chunks, deflated, target);
  GzipTrailer trailer;
  for (const GzipChunkSum& sum : sums) trailer.add(sum);
  unsigned char ending[8];
  trailer.bytes(ending);
  data.put(ending, sizeof ending);
  data.finish();
  return streamBytes + static_cast<int64_t>(sizeof ending);
}

void appendPaletteFields(std::string& text) {
  auto putColour = [&](std::string_view colour) { appendString(text, colour); };
  appendList(text, "palette", kCategoryPalette, putColour);
  appendText(text, "otherColour", kOtherColour);
  appendList(text, "colourMap", kNumericMap, putColour);
}

void appendColumnNames(std::string& text, const NodeTable& table, const std::vector<int>& shown) {
  appendList(text, "columns", shown,
             [&](int c) { appendString(text, table.columns[static_cast<size_t>(c)]); });
}
