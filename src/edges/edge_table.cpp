#include "edges/edge_table.h"

#include <algorithm>
#include <numeric>

#include "base/parallel.h"

namespace {

int32_t lowerEnd(const EdgeTable& table, size_t row) {
  return std::min(table.source[row], table.target[row]);
}
int32_t higherEnd(const EdgeTable& table, size_t row) {
  return std::max(table.source[row], table.target[row]);
}

// One entry on its way to its place: its row and the pair's ends.
struct PairEntry {
  int32_t row, low, high;
};

// A stable counting sort of `from` by key(entry) into `to`, the key being
// a node. With a pool, each worker owns a range of the keys: it reads all
// the entries in order and counts, then places, only its own, so that the
// writes are shared out, the order is the same, and no node's entries
// cost more than their count. `starts` gets each key's start (nodes + 1).
template <typename Key>
void placeByKey(const PairEntry* from, size_t rows, size_t nodes, Key key, int64_t* starts,
                PairEntry* to, WorkerPool* pool) {
  const size_t parts = pool != nullptr ? static_cast<size_t>(pool->workers()) : 1;
  auto eachPart = [&](auto&& task) {
    auto run = [&](int64_t p, int) {
      const size_t first = nodes * static_cast<size_t>(p) / parts;
      const size_t last = nodes * static_cast<size_t>(p + 1) / parts;
      task(first, last);
    };
    if (pool != nullptr) {
      pool->forEach(static_cast<int64_t>(parts), run);
    } else {
      run(0, 0);
    }
  };
  eachPart([&](size_t first, size_t last) {
    std::fill(starts + first + 1, starts + last + 1, int64_t{0});
    for (size_t k = 0; k < rows; ++k) {
      const auto at = static_cast<size_t>(key(from[k]));
      if (at >= first && at < last) ++starts[at + 1];
    }
  });
  starts[0] = 0;
  std::partial_sum(starts, starts + nodes + 1, starts);
  HeapArray<int64_t> next(nodes + 1);
  eachPart([&](size_t first, size_t last) {
    std::copy(starts + first, starts + last, next.data() + first);
    for (size_t k = 0; k < rows; ++k) {
      const auto at = static_cast<size_t>(key(from[k]));
      if (at >= first && at < last) to[next[at]++] = from[k];
    }
  });
}

}  // namespace

// Three stable passes, each linear: the rows along (source the lower end)
// before the rows against, then a counting sort by higher end, then one by
// lower end, which places them. A hub's entries cost no more than anyone's.
void indexEdgePairs(EdgeTable& table, int32_t nodeCount, WorkerPool* pool) {
  const auto rows = static_cast<size_t>(table.rowCount());
  const auto nodes = static_cast<size_t>(nodeCount);
  table.nodeCount = nodeCount;
  table.pairStart.resize(nodes + 1);
  table.pairOther.resize(rows);
  table.pairRow.resize(rows);
  if (pool != nullptr && pool->workers() < 2) pool = nullptr;

  HeapArray<PairEntry> byDirection(rows);
  size_t placed = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t r = 0; r < rows; ++r) {
      const bool along = table.source[r] < table.target[r];
      if (along == (pass == 0)) {
        byDirection[placed++] = {static_cast<int32_t>(r), lowerEnd(table, r), higherEnd(table, r)};
      }
    }
  }
  HeapArray<PairEntry> sorted(rows);
  placeByKey(
      byDirection.data(), rows, nodes, [](const PairEntry& e) { return e.high; },
      table.pairStart.data(), sorted.data(), pool);
  placeByKey(
      sorted.data(), rows, nodes, [](const PairEntry& e) { return e.low; }, table.pairStart.data(),
      byDirection.data(), pool);
  for (size_t k = 0; k < rows; ++k) {
    table.pairOther[k] = byDirection[k].high;
    table.pairRow[k] = byDirection[k].row;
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
