#pragma once

#include <atomic>
#include <cstdint>

#include "base/parallel.h"

// The engine's one loop over the worker pool: items 0 .. count - 1 cut into
// fixed blocks of `block` items, each block claimed by whichever worker is
// free next. body(begin, end, blockIndex) must depend only on the block, never
// on which worker runs it or when: the blocks are the same for every thread
// count, so per-block results (partial sums kept per block and added in block
// order afterwards) are the same too.
//
// Kept in this one helper so that the claiming loop lives in one place.
inline int64_t blockCount(int64_t count, int64_t block) { return (count + block - 1) / block; }

template <typename Body>
void forBlocks(WorkerPool& pool, int64_t count, int64_t block, Body&& body) {
  const int64_t blocks = blockCount(count, block);
  if (blocks <= 0) return;
  auto one = [&](int64_t b) {
    const int64_t begin = b * block;
    const int64_t end = begin + block < count ? begin + block : count;
    body(begin, end, b);
  };
  if (pool.workers() == 1 || blocks == 1) {
    for (int64_t b = 0; b < blocks; ++b) one(b);
    return;
  }
  std::atomic<int64_t> next{0};
  auto job = [&](int) {
    for (int64_t b; (b = next.fetch_add(1, std::memory_order_relaxed)) < blocks;) one(b);
  };
  pool.run(job);
}
