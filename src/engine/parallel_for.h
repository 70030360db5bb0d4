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

// The order in which the blocks are handed out: ascending in every run. The
// determinism test hands them out in the other orders too, on one worker
// as on many, so that a result that depends on when a block ran (a sum
// added in arrival order, say) differs and shows.
enum class BlockOrder { ascending, descending, interleaved };
inline BlockOrder gBlockOrderForTest = BlockOrder::ascending;

// The block handed out `claimed`-th of `blocks`.
inline int64_t blockInOrder(int64_t claimed, int64_t blocks, BlockOrder order) {
  switch (order) {
    case BlockOrder::ascending: break;
    case BlockOrder::descending: return blocks - 1 - claimed;
    case BlockOrder::interleaved: {
      const int64_t half = (blocks + 1) / 2;  // the even blocks first, then the odd ones
      return claimed < half ? 2 * claimed : 2 * (claimed - half) + 1;
    }
  }
  return claimed;
}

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
  const BlockOrder order = gBlockOrderForTest;
  pool.forEach(blocks, [&](int64_t b, int) { one(blockInOrder(b, blocks, order)); });
}
