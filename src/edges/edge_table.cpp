#include "edges/edge_table.h"

#include <algorithm>
#include <atomic>
#include <numeric>

#include "base/parallel.h"

namespace {

// Rows a task counts or places, and nodes a task orders: fixed sizes, so
// the work is cut alike on every pool.
constexpr int64_t kRowsPerTask = int64_t{1} << 16;
constexpr int64_t kNodesPerTask = 4096;
// Spans up to this many entries are ordered by insertion (a node's few
// neighbours), longer ones (a hub's) by std::sort.
constexpr int64_t kInsertionSpan = 16;

// An entry's order key: the higher end, then the direction (the row along
// first), then the row, so that the unique keys order a span alike
// whatever order the workers placed its entries in.
uint64_t entryKey(const EdgeTable& table, size_t row) {
  const int32_t source = table.source[row];
  const int32_t target = table.target[row];
  const auto higher = static_cast<uint64_t>(std::max(source, target));
  const uint64_t back = source < target ? 0 : 1;
  return higher << 33 | back << 32 | static_cast<uint64_t>(row);
}

size_t lowerEnd(const EdgeTable& table, size_t row) {
  return static_cast<size_t>(std::min(table.source[row], table.target[row]));
}

// task(item) for items 0 .. count - 1, on the pool or (without one) here.
template <typename Task>
void runTasks(WorkerPool* pool, int64_t count, Task&& task) {
  if (pool != nullptr) {
    pool->forEach(count, [&](int64_t item, int) { task(item); });
  } else {
    for (int64_t item = 0; item < count; ++item) task(item);
  }
}

// task(first, end) over `total` items cut into tasks of `per`.
template <typename Task>
void runRanges(WorkerPool* pool, int64_t total, int64_t per, Task&& task) {
  runTasks(pool, (total + per - 1) / per, [&](int64_t t) {
    const int64_t first = t * per;
    task(static_cast<size_t>(first), static_cast<size_t>(std::min(total, first + per)));
  });
}

// Each node's count of rows it is the lower end of, summed into the starts
// of the nodes' spans.
void countSpans(EdgeTable& table, size_t rows, size_t nodes, WorkerPool* pool) {
  int64_t* starts = table.pairStart.data();
  std::fill_n(starts, nodes + 1, int64_t{0});
  runRanges(pool, static_cast<int64_t>(rows), kRowsPerTask, [&](size_t first, size_t end) {
    for (size_t r = first; r < end; ++r) {
      std::atomic_ref<int64_t>(starts[lowerEnd(table, r) + 1])
          .fetch_add(1, std::memory_order_relaxed);
    }
  });
  std::partial_sum(starts, starts + nodes + 1, starts);
}

void orderSpan(uint64_t* first, uint64_t* end) {
  if (end - first > kInsertionSpan) {
    std::sort(first, end);
    return;
  }
  for (uint64_t* at = first + 1; at < end; ++at) {
    const uint64_t key = *at;
    uint64_t* to = at;
    for (; to > first && *(to - 1) > key; --to) *to = *(to - 1);
    *to = key;
  }
}

}  // namespace

// Each row's key placed in its lower end's span (in any order: the places
// are taken atomically), then each span ordered by its keys and unpacked.
// Every pool gives the same index, since the keys are unique.
void indexEdgePairs(EdgeTable& table, int32_t nodeCount, WorkerPool* pool) {
  const auto rows = static_cast<size_t>(table.rowCount());
  const auto nodes = static_cast<size_t>(nodeCount);
  table.nodeCount = nodeCount;
  table.pairStart.resize(nodes + 1);
  table.pairOther.resize(rows);
  table.pairRow.resize(rows);
  countSpans(table, rows, nodes, pool);

  HeapArray<int64_t> next(nodes + 1);
  std::copy_n(table.pairStart.data(), nodes + 1, next.data());
  HeapArray<uint64_t> keys(std::max<size_t>(rows, 1));
  runRanges(pool, static_cast<int64_t>(rows), kRowsPerTask, [&](size_t first, size_t end) {
    for (size_t r = first; r < end; ++r) {
      const auto at = std::atomic_ref<int64_t>(next[lowerEnd(table, r)])
                          .fetch_add(1, std::memory_order_relaxed);
      keys[static_cast<size_t>(at)] = entryKey(table, r);
    }
  });

  runRanges(pool, static_cast<int64_t>(nodes), kNodesPerTask, [&](size_t first, size_t end) {
    const auto from = static_cast<size_t>(table.pairStart[first]);
    const auto to = static_cast<size_t>(table.pairStart[end]);
    for (size_t a = first; a < end; ++a) {
      orderSpan(keys.data() + table.pairStart[a], keys.data() + table.pairStart[a + 1]);
    }
    for (size_t k = from; k < to; ++k) {
      table.pairOther[k] = static_cast<int32_t>(keys[k] >> 33);
      table.pairRow[k] = static_cast<int32_t>(keys[k] & 0xffffffffU);
    }
  });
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
