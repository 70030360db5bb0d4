#pragma once

#include <cstdint>

#include "base/parallel.h"

// The engine's one loop over the worker pool: items 0 .. count - 1 cut into
// fixed blocks of `block` items, each block claimed by whichever worker is
// free next. body(begin, end, blockIndex) must depend only on the block, never
// on which worker runs it or when: the blocks are the same for every thread
// count, so per-block results (partial sums kept per block and added in block
// order afterwards) are the same too.
//
// The claiming itself is the pool's one loop, WorkerPool::forEach.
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
  // One block needs no other thread woken.
  if (blocks == 1) {
    one(0);
    return;
  }
  pool.forEach(blocks, [&](int64_t b, int) { one(b); });
}
