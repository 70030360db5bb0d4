#include "edges/edge_pairs_check.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "base/heap_array.h"
#include "base/parallel.h"
#include "base/printable_name.h"

namespace {

// Nodes a worker's task covers: the lists' and the index's spans of these
// nodes are walked in order.
constexpr int32_t kNodesPerChunk = 4096;

int32_t earlier(int32_t a, int32_t b) { return a < 0 ? b : b < 0 ? a : std::min(a, b); }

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

// What a chunk of nodes finds: the earliest row that repeats an earlier
// row's pair, the earliest row no list reaches (after the lists' walk),
// and the first pair of its lists without a row.
struct ChunkFaults {
  int32_t repeated = -1;
  int32_t unreached = -1;
  int32_t missingA = -1, missingB = -1;
};

// The entries of node a's pair `b` from `k` on: the later row given twice,
// if any. A pair's entries stand together in the index; only a pair of
// several entries needs its rows' directions (read from the rows).
size_t scanPair(const EdgeTable& table, int32_t a, size_t k, size_t end, int32_t& repeated) {
  const int32_t b = table.pairOther[k];
  size_t last = k + 1;
  while (last < end && table.pairOther[last] == b) ++last;
  if (last - k > 1) {
    TwoFirst along, against;  // against: a directed table's rows from b to a
    for (size_t e = k; e < last; ++e) {
      const int32_t row = table.pairRow[e];
      const bool back = table.directed && table.source[static_cast<size_t>(row)] != a;
      (back ? against : along).add(row);
    }
    repeated = earlier(repeated, earlier(along.second, against.second));
  }
  return last;
}

// Node j's list entries: each one's index entries marked as reached (the
// entries of the pair's lower node); the first entry without any into
// `faults`.
void markList(const EdgeTable& table, const LayoutGraph& graph, int32_t j, uint8_t* reached,
              ChunkFaults& faults) {
  const std::span<const int32_t> list = graph.list(j);
  const int32_t* base = table.pairOther.data();
  for (size_t k = 1; k < list.size(); ++k) {
    const int32_t n = list[k];
    if (n == j || n < 0 || n >= graph.nodeCount()) continue;
    const auto low = static_cast<size_t>(std::min(j, n));
    const int32_t high = std::max(j, n);
    const int32_t* end = base + table.pairStart[low + 1];
    const int32_t* at = std::lower_bound(base + table.pairStart[low], end, high);
    if ((at == end || *at != high) && faults.missingA < 0) {
      faults.missingA = j;
      faults.missingB = n;
    }
    for (; at != end && *at == high; ++at) {
      std::atomic_ref<uint8_t>(reached[at - base]).store(1, std::memory_order_relaxed);
    }
  }
}

// Over a chunk's nodes' index entries: the pairs given twice and (once
// the lists are walked) the earliest row of an unreached entry.
void scanEntries(const EdgeTable& table, int32_t first, int32_t last, const uint8_t* reached,
                 ChunkFaults& faults) {
  for (int32_t a = first; a < last; ++a) {
    const auto end = static_cast<size_t>(table.pairStart[static_cast<size_t>(a) + 1]);
    for (auto k = static_cast<size_t>(table.pairStart[static_cast<size_t>(a)]); k < end;) {
      k = scanPair(table, a, k, end, faults.repeated);
    }
  }
  const auto begin = static_cast<size_t>(table.pairStart[static_cast<size_t>(first)]);
  const auto end = static_cast<size_t>(table.pairStart[static_cast<size_t>(last)]);
  for (size_t k = begin; k < end; ++k) {
    if (reached[k] == 0) faults.unreached = earlier(faults.unreached, table.pairRow[k]);
  }
}

// The faults of every chunk of nodes, the lists walked first (on the
// workers, every chunk's lists), then the index.
std::vector<ChunkFaults> chunkFaults(const EdgeTable& table, const LayoutGraph& graph,
                                     WorkerPool* pool) {
  const int32_t nodes = graph.nodeCount();
  const int64_t chunks = (int64_t{nodes} + kNodesPerChunk - 1) / kNodesPerChunk;
  std::vector<ChunkFaults> faults(static_cast<size_t>(chunks));
  HeapArray<uint8_t> reached(static_cast<size_t>(std::max(table.rowCount(), 1)));
  std::fill_n(reached.data(), table.rowCount(), uint8_t{0});
  auto run = [&](auto&& task) {
    if (pool != nullptr) {
      pool->forEach(chunks, task);
    } else {
      for (int64_t c = 0; c < chunks; ++c) task(c, 0);
    }
  };
  auto range = [&](int64_t c) {
    const auto first = static_cast<int32_t>(c * kNodesPerChunk);
    return std::pair(first, std::min(nodes, first + kNodesPerChunk));
  };
  run([&](int64_t c, int) {
    const auto [first, last] = range(c);
    for (int32_t j = first; j < last; ++j)
      markList(table, graph, j, reached.data(), faults[static_cast<size_t>(c)]);
  });
  run([&](int64_t c, int) {
    const auto [first, last] = range(c);
    scanEntries(table, first, last, reached.data(), faults[static_cast<size_t>(c)]);
  });
  return faults;
}

std::string rowPair(const EdgeTable& table, int32_t row, const char* joined) {
  return std::to_string(table.source[static_cast<size_t>(row)]) + joined +
         std::to_string(table.target[static_cast<size_t>(row)]);
}

}  // namespace

NodeTableFailure checkEdgePairs(const EdgeTable& table, const LayoutGraph& graph,
                                const char* tablePath,
                                const std::function<int64_t(int32_t)>& lineOf, WorkerPool* pool) {
  int32_t repeated = -1, foreign = -1;
  ChunkFaults missing;
  for (const ChunkFaults& chunk : chunkFaults(table, graph, pool)) {
    repeated = earlier(repeated, chunk.repeated);
    foreign = earlier(foreign, chunk.unreached);
    if (missing.missingA < 0) missing = chunk;
  }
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
  if (missing.missingA >= 0) {
    return {0, name + ": no row for the layout's edge between nodes " +
                   std::to_string(std::min(missing.missingA, missing.missingB)) + " and " +
                   std::to_string(std::max(missing.missingA, missing.missingB)) + "\n"};
  }
  return {};
}
