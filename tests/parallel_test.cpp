#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "base/parallel.h"

namespace {

TEST(WorkerPool, EveryWorkerRunsTheJobOncePerCall) {
  for (int workers : {1, 2, 3, 8}) {
    SCOPED_TRACE(workers);
    WorkerPool pool(workers);
    EXPECT_EQ(pool.workers(), workers);
    for (int call = 0; call < 50; ++call) {
      std::vector<std::atomic<int>> runs(static_cast<size_t>(workers));
      auto job = [&](int worker) { runs[static_cast<size_t>(worker)].fetch_add(1); };
      pool.run(job);
      for (const auto& r : runs) ASSERT_EQ(r.load(), 1);
    }
  }
  EXPECT_EQ(WorkerPool(0).workers(), 1);
  EXPECT_EQ(WorkerPool(-3).workers(), 1);
  EXPECT_GE(WorkerPool::availableCores(), 1);
}

TEST(WorkerPool, OrderedChunksAreConsumedInOrderWithinTheWindow) {
  // Every chunk is made once, into the slot it is consumed from, and
  // consumed in order; no chunk is made before the one a window back has
  // been consumed, so a slot is never written while it is still read.
  for (int workers : {1, 2, 3, 8}) {
    WorkerPool pool(workers);
    for (int64_t count : {0, 1, 2, 7, 1000}) {
      for (int window : {1, 2, 5, 16}) {
        SCOPED_TRACE(::testing::Message() << workers << " workers, " << count << " chunks, window " << window);
        std::vector<std::atomic<int>> made(static_cast<size_t>(count));
        std::vector<int64_t> slotHolds(static_cast<size_t>(window), -1);
        std::atomic<int64_t> consumed{0};
        std::atomic<bool> aheadOfWindow{false};
        std::vector<int64_t> order;
        auto produce = [&](int64_t chunk, int slot) {
          if (chunk >= consumed.load() + window) aheadOfWindow = true;
          made[static_cast<size_t>(chunk)].fetch_add(1);
          slotHolds[static_cast<size_t>(slot)] = chunk;
        };
        auto consume = [&](int64_t chunk, int slot) {
          EXPECT_EQ(slotHolds[static_cast<size_t>(slot)], chunk);
          order.push_back(chunk);
          consumed.store(chunk + 1);
        };
        pool.runOrdered(count, window, produce, consume);
        EXPECT_FALSE(aheadOfWindow.load());
        ASSERT_EQ(order.size(), static_cast<size_t>(count));
        for (int64_t c = 0; c < count; ++c) {
          EXPECT_EQ(order[static_cast<size_t>(c)], c);
          EXPECT_EQ(made[static_cast<size_t>(c)].load(), 1);
        }
      }
    }
  }
}

TEST(WorkerPool, AFailureOnTheCallersThreadStopsTheWorkersAndLeaves) {
  // A consume step that ends the run (an exception here, as in tests and
  // fuzzing) leaves the call only once no worker is still making a chunk;
  // the pool is whole afterwards.
  WorkerPool pool(4);
  for (int attempt = 0; attempt < 20; ++attempt) {
    std::atomic<int> busy{0};
    std::atomic<bool> overlap{false};
    auto produce = [&](int64_t, int) {
      busy.fetch_add(1);
      busy.fetch_sub(1);
    };
    auto consume = [&](int64_t chunk, int) {
      if (chunk == 10) throw std::runtime_error("ended");
    };
    EXPECT_THROW(pool.runOrdered(100000, 8, produce, consume), std::runtime_error);
    if (busy.load() != 0) overlap = true;
    EXPECT_FALSE(overlap.load());
  }
  std::atomic<int> runs{0};
  auto job = [&](int) { runs.fetch_add(1); };
  pool.run(job);
  EXPECT_EQ(runs.load(), 4);
}

}  // namespace
