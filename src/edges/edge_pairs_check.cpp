#include "edges/edge_pairs_check.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "base/heap_array.h"
#include "base/parallel.h"
#include "base/printable_name.h"

namespace {

// The later of a group's rows given twice: of the rows of one pair (and,
// in a directed table, one direction), the second in the file's order.
struct TwoFirst {
  int32_t first = -1;
  int32_t second = -1;
  void add(int32_t row) {
    if (first < 0 || row < first) {
      second = first;
      first = row;
    } else if (second < 0 || row < second) {
      second = row;
    }
  }
};

int32_t earlier(int32_t a, int32_t b) { return a < 0 ? b : b < 0 ? a : std::min(a, b); }

// The earliest row that repeats an earlier one's pair, or -1. A pair's
// entries stand together in the index, under its lower node.
int32_t firstRepeatedRow(const EdgeTable& table) {
  int32_t found = -1;
  for (int32_t a = 0; a < table.nodeCount; ++a) {
    const auto end = static_cast<size_t>(table.pairStart[static_cast<size_t>(a) + 1]);
    for (auto k = static_cast<size_t>(table.pairStart[static_cast<size_t>(a)]); k < end;) {
      const int32_t b = table.pairOther[k];
      TwoFirst along, against;  // against: a directed table's rows from b to a
      for (; k < end && table.pairOther[k] == b; ++k) {
        const int32_t row = table.pairRow[k];
        const bool back = table.directed && table.source[static_cast<size_t>(row)] != a;
        (back ? against : along).add(row);
      }
      found = earlier(found, earlier(along.second, against.second));
    }
  }
  return found;
}

constexpr int32_t kNodesPerChunk = 4096;

// The pair of the lists that has no row, first in the lists' order.
struct MissingPair {
  int32_t a = -1, b = -1;
};

// Node j's list entries: each one's rows marked as reached; the first
// entry without a row, if any, into `missing`.
void markListRows(const EdgeTable& table, const LayoutGraph& graph, int32_t j, uint8_t* reached,
                  MissingPair& missing) {
  const std::span<const int32_t> list = graph.list(j);
  for (size_t k = 1; k < list.size(); ++k) {
    const int32_t n = list[k];
    if (n == j || n < 0 || n >= graph.nodeCount()) continue;
    const EdgeRows rows = rowsOfEdge(table, std::min(j, n), std::max(j, n));
    for (const int32_t row : {rows.along, rows.against}) {
      if (row >= 0) std::atomic_ref<uint8_t>(reached[row]).store(1, std::memory_order_relaxed);
    }
    if (rows.along < 0 && rows.against < 0 && missing.a < 0) missing = {j, n};
  }
}

// The lists walked once, on the workers: the rows they reach marked in
// `reached`; the first pair without a row.
MissingPair markReachedRows(const EdgeTable& table, const LayoutGraph& graph, uint8_t* reached,
                            WorkerPool* pool) {
  const int32_t nodes = graph.nodeCount();
  const int64_t chunks = (int64_t{nodes} + kNodesPerChunk - 1) / kNodesPerChunk;
  std::vector<MissingPair> missing(static_cast<size_t>(chunks));
  auto walk = [&](int64_t c, int) {
    const auto first = static_cast<int32_t>(c * kNodesPerChunk);
    const int32_t last = std::min(nodes, first + kNodesPerChunk);
    MissingPair& own = missing[static_cast<size_t>(c)];
    for (int32_t j = first; j < last; ++j) markListRows(table, graph, j, reached, own);
  };
  if (pool != nullptr) {
    pool->forEach(chunks, walk);
  } else {
    for (int64_t c = 0; c < chunks; ++c) walk(c, 0);
  }
  for (const MissingPair& pair : missing) {
    if (pair.a >= 0) return pair;
  }
  return {};
}

std::string rowPair(const EdgeTable& table, int32_t row, const char* joined) {
  return std::to_string(table.source[static_cast<size_t>(row)]) + joined +
         std::to_string(table.target[static_cast<size_t>(row)]);
}

}  // namespace

NodeTableFailure checkEdgePairs(const EdgeTable& table, const LayoutGraph& graph,
                                const char* tablePath,
                                const std::function<int64_t(int32_t)>& lineOf, WorkerPool* pool) {
  const int32_t rows = table.rowCount();
  const int32_t repeated = firstRepeatedRow(table);
  HeapArray<uint8_t> reached(static_cast<size_t>(rows));
  std::fill_n(reached.data(), rows, uint8_t{0});
  const MissingPair missing = markReachedRows(table, graph, reached.data(), pool);
  const uint8_t* unreached = std::find(reached.data(), reached.data() + rows, uint8_t{0});
  const int32_t foreign =
      unreached == reached.data() + rows ? -1 : static_cast<int32_t>(unreached - reached.data());
  const std::string name = printableName(tablePath);
  auto atRow = [&](int32_t row, const std::string& what) -> NodeTableFailure {
    const int64_t line = lineOf(row);
    return {line, name + ":" + std::to_string(line) + ": " + what + "\n"};
  };
  if (repeated >= 0 && (foreign < 0 || repeated <= foreign)) {
    return atRow(repeated,
                 table.directed
                     ? "the edge from " + rowPair(table, repeated, " to ") + " is given twice"
                     : "the edge between " + rowPair(table, repeated, " and ") + " is given twice");
  }
  if (foreign >= 0) {
    return atRow(foreign,
                 "nodes " + rowPair(table, foreign, " and ") + " are not neighbours in the layout");
  }
  if (missing.a >= 0) {
    return {0, name + ": no row for the layout's edge between nodes " + std::to_string(missing.a) +
                   " and " + std::to_string(missing.b) + "\n"};
  }
  return {};
}
