/*
 * Finds a node's field by summing the lengths before it in its row, and takes display names from
 * the first non-empty name column.
 */
#include "nodes/node_table.h"

std::string_view NodeTable::field(int32_t node, int column) const {
  const size_t row = static_cast<size_t>(node) * columns.size();
  int64_t at = rowStarts[static_cast<size_t>(node)];
  // Lengths 3, 0, 5 in a row starting at 100 put column 2 at 103.
  for (int c = 0; c < column; ++c) at += lengths[row + static_cast<size_t>(c)];
  return {text.data() + at, lengths[row + static_cast<size_t>(column)]};
}

int NodeTable::columnNamed(std::string_view name) const {
  for (size_t c = 0; c < columns.size(); ++c) {
    if (columns[c] == name) return static_cast<int>(c);
  }
  return -1;
}

std::string_view displayName(const NodeTable& table, int32_t node) {
  for (int column : table.nameColumns) {
    if (column < 0) continue;
    std::string_view name = table.field(node, column);
    if (!name.empty()) return name;
  }
  return {};
}
