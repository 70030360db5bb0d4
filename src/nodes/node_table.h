#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/heap_array.h"

// The node table of a run (-nodes TABLE): for every node of the layout, in
// node order, its fields of the columns the run carries (-columns, else
// every column of the table). Only node_table_reader.h fills one.
//
// One text block holds every carried field, unescaped (valid UTF-8, each at
// most kNodeFieldBytes), row after row in the order of the file; node i's
// row starts at rowStarts[i], and its fields follow one another there,
// lengths[i * columnCount() + c] bytes each. Nothing else is held per node:
// 8 bytes, 2 per field and the text.
inline constexpr int kNodeFieldBytes = 4096;

struct NodeTable {
  std::vector<std::string> columns;  // the carried columns' names, as -columns lists them
  int32_t rowCount = 0;              // the layout's node count
  HeapArray<char> text;
  HeapArray<int64_t> rowStarts;
  HeapArray<uint16_t> lengths;
  // The carried columns a display name comes from, in their order of
  // preference (label, the name attribute, the file's key), -1 where absent.
  int nameColumns[3] = {-1, -1, -1};

  int columnCount() const { return static_cast<int>(columns.size()); }
  std::string_view field(int32_t node, int column) const;
  // The carried column of that name, or -1.
  int columnNamed(std::string_view name) const;
};

// The column names a display name is taken from, in order: `label`, else
// the name attribute (`attr:name` in vantrel-layout's tables, where `name`
// is the file's key), else `name`.
inline constexpr std::string_view kNameColumns[3] = {"label", "attr:name", "name"};

// Node i's display name: its first non-empty field of the name columns, or
// empty when it has none (the outputs then show its index).
std::string_view displayName(const NodeTable& table, int32_t node);
