#include "edges/edge_table.h"

#include <algorithm>
#include <numeric>

namespace {

int32_t lowerEnd(const EdgeTable& table, size_t row) {
  return std::min(table.source[row], table.target[row]);
}
int32_t higherEnd(const EdgeTable& table, size_t row) {
  return std::max(table.source[row], table.target[row]);
}

// Counts of each node as an end (by `end`), summed into the start of each
// node's span: starts[a] .. starts[a + 1].
template <typename End>
void spanStarts(const EdgeTable& table, size_t nodes, End end, HeapArray<int64_t>& starts) {
  std::fill_n(starts.data(), nodes + 1, int64_t{0});
  for (size_t r = 0; r < static_cast<size_t>(table.rowCount()); ++r) {
    ++starts[static_cast<size_t>(end(r)) + 1];
  }
  std::partial_sum(starts.data(), starts.data() + nodes + 1, starts.data());
}

}  // namespace

// Three stable passes, each linear: the rows along (source the lower end)
// before the rows against, then a counting sort by higher end, then one by
// lower end, which places them. A hub's entries cost no more than anyone's.
void indexEdgePairs(EdgeTable& table, int32_t nodeCount) {
  const auto rows = static_cast<size_t>(table.rowCount());
  const auto nodes = static_cast<size_t>(nodeCount);
  table.nodeCount = nodeCount;
  table.pairStart.resize(nodes + 1);
  table.pairOther.resize(rows);
  table.pairRow.resize(rows);

  HeapArray<int32_t> byDirection(rows);
  size_t placed = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t r = 0; r < rows; ++r) {
      const bool along = table.source[r] < table.target[r];
      if (along == (pass == 0)) byDirection[placed++] = static_cast<int32_t>(r);
    }
  }

  HeapArray<int64_t> next(nodes + 1);
  HeapArray<int32_t> byHigher(rows);
  spanStarts(
      table, nodes, [&](size_t r) { return higherEnd(table, r); }, next);
  for (size_t k = 0; k < rows; ++k) {
    const auto r = static_cast<size_t>(byDirection[k]);
    byHigher[static_cast<size_t>(next[static_cast<size_t>(higherEnd(table, r))]++)] =
        static_cast<int32_t>(r);
  }

  spanStarts(
      table, nodes, [&](size_t r) { return lowerEnd(table, r); }, table.pairStart);
  for (size_t a = 0; a < nodes; ++a) next[a] = table.pairStart[a];
  for (size_t k = 0; k < rows; ++k) {
    const auto r = static_cast<size_t>(byHigher[k]);
    const auto at = static_cast<size_t>(next[static_cast<size_t>(lowerEnd(table, r))]++);
    table.pairOther[at] = higherEnd(table, r);
    table.pairRow[at] = static_cast<int32_t>(r);
  }
}

EdgeRows rowsOfEdge(const EdgeTable& table, int32_t from, int32_t to) {
  EdgeRows rows;
  if (from < 0 || from >= table.nodeCount) return rows;
  const int32_t* base = table.pairOther.data();
  const int32_t* first = base + table.pairStart[static_cast<size_t>(from)];
  const int32_t* end = base + table.pairStart[static_cast<size_t>(from) + 1];
  for (const int32_t* at = std::lower_bound(first, end, to); at != end && *at == to; ++at) {
    const int32_t row = table.pairRow[static_cast<size_t>(at - base)];
    if (!table.directed || table.source[static_cast<size_t>(row)] == from) {
      if (rows.along < 0) rows.along = row;
    } else if (rows.against < 0) {
      rows.against = row;
    }
  }
  return rows;
}
