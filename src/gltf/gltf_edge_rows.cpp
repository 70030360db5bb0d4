#include "gltf/gltf_edge_rows.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "gltf/gltf_planned_runs.h"
#include "output/json_text.h"
#include "output/scene_emit.h"
#include "scene/scene.h"

namespace {

// The lists of the instanced extras: the counts, the sources, the targets,
// then a list per carried column; each cut at the edge ranges.
constexpr int kFixedLists = 3;

struct EdgeRanges {
  int64_t ranges;
  int lists;
  size_t piece(int list, int64_t range) const { return static_cast<size_t>(list * ranges + range); }
};

EdgeRanges edgeRanges(const EdgeTable& table, const SceneRanges& edges) {
  return {edges.chunkCount(), kFixedLists + table.fields.columnCount()};
}

std::string listOpening(const EdgeTable& table, int list) {
  static constexpr const char* kFixed[kFixedLists] = {",\"extras\":{\"rowCounts\":[",
                                                      "],\"sources\":[", "],\"targets\":["};
  if (list < kFixedLists) return kFixed[list];
  std::string text = list == kFixedLists ? "],\"columns\":{" : "],";
  appendString(text, table.fields.columns[static_cast<size_t>(list - kFixedLists)]);
  return text + ":[";
}

std::string_view extrasClosing(const EdgeTable& table) {
  return table.fields.columnCount() > 0 ? "]}}" : "]}";
}

// A number's digits, and a string's quoted escaped text: an item's bytes
// without its comma.
struct Digits {
  char text[12];
  size_t length;
  explicit Digits(int64_t value)
      : length(static_cast<size_t>(std::to_chars(text, text + sizeof text, value).ptr - text)) {}
};

// The items of one range's drawn edges, each list's into its own cursor
// (nullptr: a list not made), or only counted (`count`): an item's comma
// counted always, taken off the first item of each list once planned.
struct EdgeItems {
  const EdgeTable& table;
  char** at;          // per list, or nullptr when counting
  int64_t* lengths;   // per list, when counting
  int64_t edgeIndex;  // the range's first instance
  int64_t rowIndex;   // the range's first row
  int64_t rows = 0;   // rows of this range so far

  void number(int list, int64_t value, bool comma) {
    const Digits digits(value);
    if (lengths != nullptr) {
      lengths[list] += 1 + static_cast<int64_t>(digits.length);
    } else if (char*& out = at[list]; out != nullptr) {
      if (comma) *out++ = ',';
      std::memcpy(out, digits.text, digits.length);
      out += digits.length;
    }
  }
  void string(int list, std::string_view value, bool comma) {
    if (lengths != nullptr) {
      lengths[list] += 3 + static_cast<int64_t>(escapedLength(value));
    } else if (char*& out = at[list]; out != nullptr) {
      if (comma) *out++ = ',';
      *out++ = '"';
      out = putEscaped(out, value);
      *out++ = '"';
    }
  }
  void row(int32_t r) {
    const bool comma = rowIndex + rows > 0;
    number(1, table.source[static_cast<size_t>(r)], comma);
    number(2, table.target[static_cast<size_t>(r)], comma);
    for (int c = 0; c < table.fields.columnCount(); ++c)
      string(kFixedLists + c, table.fields.field(r, c), comma);
    ++rows;
  }
  void sphere(const SceneSphere&) {}
  void edge(const SceneEdge& e) {
    const EdgeRows found = rowsOfEdge(table, e.from, e.to);
    number(0, int64_t{found.along >= 0} + int64_t{found.against >= 0}, edgeIndex > 0);
    ++edgeIndex;
    if (found.along >= 0) row(found.along);
    if (found.against >= 0) row(found.against);
  }
};

void appendRow(std::string& text, const EdgeTable& table, int32_t row) {
  const auto r = static_cast<size_t>(row);
  text += "{\"source\":";
  appendInteger(text, table.source[r]);
  text += ",\"target\":";
  appendInteger(text, table.target[r]);
  text += ",\"columns\":{";
  const NodeTable& fields = table.fields;
  for (int c = 0; c < fields.columnCount(); ++c) {
    if (c > 0) text += ',';
    appendString(text, fields.columns[static_cast<size_t>(c)]);
    text += ':';
    appendString(text, fields.field(row, c));
  }
  text += "}}";
}

}  // namespace

void appendGltfEdgeExtras(std::string& text, const EdgeTable& table, EdgeRows rows) {
  if (rows.along < 0 && rows.against < 0) return;
  text += ",\"extras\":{\"rows\":[";
  if (rows.along >= 0) appendRow(text, table, rows.along);
  if (rows.along >= 0 && rows.against >= 0) text += ',';
  if (rows.against >= 0) appendRow(text, table, rows.against);
  text += "]}";
}

GltfEdgeExtrasPlan planGltfEdgesExtras(WorkerPool& pool, const LayoutGraph& graph,
                                       const EdgeTable& table, const SceneRanges& edges) {
  const EdgeRanges ranges = edgeRanges(table, edges);
  GltfEdgeExtrasPlan plan;
  GltfExtrasPlan& pieces = plan.pieces;
  const auto lists = static_cast<size_t>(ranges.lists);
  for (int list = 0; list < ranges.lists; ++list)
    pieces.openings.push_back(listOpening(table, list));
  // Each range's items counted on the workers, its lists' lengths side by
  // side (a range's slots are its own).
  std::vector<int64_t> lengths(lists * static_cast<size_t>(ranges.ranges), 0);
  std::vector<int64_t> rows(static_cast<size_t>(ranges.ranges) + 1, 0);
  pool.forEach(ranges.ranges, [&](int64_t range, int) {
    EdgeItems items{table, nullptr, lengths.data() + static_cast<size_t>(range) * lists,
                    edges.shapesBefore[static_cast<size_t>(range)], 0};
    walkSceneRange(graph, edges, range, items);
    rows[static_cast<size_t>(range) + 1] = items.rows;
  });
  pieces.pieceAt.assign(static_cast<size_t>(ranges.lists * ranges.ranges) + 1, 0);
  for (int list = 0; list < ranges.lists; ++list) {
    bool first = true;
    for (int64_t range = 0; range < ranges.ranges; ++range) {
      int64_t bytes = lengths[static_cast<size_t>(range) * lists + static_cast<size_t>(list)];
      // The list's first item has no comma before it.
      if (first && bytes > 0) {
        --bytes;
        first = false;
      }
      if (range == 0)
        bytes += static_cast<int64_t>(pieces.openings[static_cast<size_t>(list)].size());
      if (list + 1 == ranges.lists && range + 1 == ranges.ranges)
        bytes += static_cast<int64_t>(extrasClosing(table).size());
      pieces.pieceAt[ranges.piece(list, range) + 1] = bytes;
    }
  }
  for (size_t p = 1; p < pieces.pieceAt.size(); ++p) pieces.pieceAt[p] += pieces.pieceAt[p - 1];
  for (int64_t range = 0; range < ranges.ranges; ++range) {
    int64_t bytes = 0;
    for (int list = 0; list < ranges.lists; ++list)
      bytes += pieces.pieceLength(ranges.piece(list, range));
    pieces.longestRange = std::max(pieces.longestRange, bytes);
  }
  for (size_t r = 1; r < rows.size(); ++r) rows[r] += rows[r - 1];
  plan.rowsBefore = std::move(rows);
  return plan;
}

namespace {

// Range `range`'s pieces of every list (list -1) side by side, or of one
// list alone, into `out`, as long as the plan says.
void putEdgeRange(const LayoutGraph& graph, const EdgeTable& table, const SceneRanges& edges,
                  const EdgeRanges& ranges, const GltfEdgeExtrasPlan& plan, int64_t range, int only,
                  ChunkBuffer& out) {
  const GltfExtrasPlan& pieces = plan.pieces;
  const int firstList = only < 0 ? 0 : only;
  const int endList = only < 0 ? ranges.lists : only + 1;
  size_t bytes = 0;
  for (int list = firstList; list < endList; ++list)
    bytes += static_cast<size_t>(pieces.pieceLength(ranges.piece(list, range)));
  char* block = out.reserve(bytes);
  if (out.failed()) return;
  // Each list's cursor after its opening; lists not made stay nullptr.
  std::vector<char*> at(static_cast<size_t>(ranges.lists), nullptr);
  char* start = block;
  for (int list = firstList; list < endList; ++list) {
    char* cursor = start;
    if (range == 0) {
      const std::string& opening = pieces.openings[static_cast<size_t>(list)];
      std::memcpy(cursor, opening.data(), opening.size());
      cursor += opening.size();
    }
    at[static_cast<size_t>(list)] = cursor;
    start += pieces.pieceLength(ranges.piece(list, range));
  }
  EdgeItems items{table, at.data(), nullptr, edges.shapesBefore[static_cast<size_t>(range)],
                  plan.rowsBefore[static_cast<size_t>(range)]};
  walkSceneRange(graph, edges, range, items);
  if (range + 1 == ranges.ranges && endList == ranges.lists) {
    const std::string_view closing = extrasClosing(table);
    std::memcpy(at[static_cast<size_t>(endList - 1)], closing.data(), closing.size());
  }
  out.commit(block + bytes);
}

}  // namespace

void putGltfEdgesExtras(WorkerPool& pool, const LayoutGraph& graph, const EdgeTable& table,
                        const SceneRanges& edges, const GltfEdgeExtrasPlan& plan,
                        OutputFile& file) {
  const EdgeRanges ranges = edgeRanges(table, edges);
  auto format = [&](int64_t range, ChunkBuffer& out, int list) {
    putEdgeRange(graph, table, edges, ranges, plan, range, list, out);
  };
  PlannedRuns<EdgeRanges> target(file, ranges, plan.pieces);
  emitChunks(pool, ranges.ranges, format, target);
}
