#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "base/parallel.h"

namespace {

TEST(WorkerPool, AJobRunsOnTheCallerAndOnEachWorkerAtMostOnce) {
  // The caller always runs its part; another worker runs the job once at
  // most per call, and none is still in it when the call returns. Work
  // shared out through a counter is all done, however many joined.
  for (int workers : {1, 2, 3, 8}) {
    SCOPED_TRACE(workers);
    WorkerPool pool(workers);
    EXPECT_EQ(pool.workers(), workers);
    for (int call = 0; call < 200; ++call) {
      std::vector<std::atomic<int>> runs(static_cast<size_t>(workers));
      std::atomic<int> inside{0};
      std::atomic<int> next{0};
      std::vector<int> done(1000, 0);
      auto job = [&](int worker) {
        inside.fetch_add(1);
        runs[static_cast<size_t>(worker)].fetch_add(1);
        for (int k; (k = next.fetch_add(1)) < 1000;) done[static_cast<size_t>(k)] += 1;
        inside.fetch_sub(1);
      };
      pool.run(job);
      ASSERT_EQ(inside.load(), 0);
      ASSERT_EQ(runs[0].load(), 1);
      for (const auto& r : runs) ASSERT_LE(r.load(), 1);
      for (int d : done) ASSERT_EQ(d, 1);
    }
  }
  EXPECT_EQ(WorkerPool(0).workers(), 1);
  EXPECT_EQ(WorkerPool(-3).workers(), 1);
  EXPECT_GE(WorkerPool::availableCores(), 1);
}

TEST(WorkerPool, ForEachCallsEveryItemOnceOnAWorkerOfThePool) {
  // Every item once, each on a worker the pool has, none after the call
  // returns; no item for a count of 0 or below; one worker takes them in order.
  for (int workers : {1, 2, 3, 8}) {
    SCOPED_TRACE(workers);
    WorkerPool pool(workers);
    for (int64_t count : {int64_t{0}, int64_t{-2}, int64_t{1}, int64_t{7}, int64_t{5000}}) {
      std::vector<std::atomic<int>> calls(static_cast<size_t>(count > 0 ? count : 0));
      std::atomic<bool> badWorker{false};
      std::vector<int64_t> order;
      pool.forEach(count, [&](int64_t item, int worker) {
        if (worker < 0 || worker >= workers) badWorker = true;
        calls[static_cast<size_t>(item)].fetch_add(1);
        if (workers == 1) order.push_back(item);
      });
      EXPECT_FALSE(badWorker.load());
      for (const auto& c : calls) ASSERT_EQ(c.load(), 1);
      for (size_t k = 0; k < order.size(); ++k) ASSERT_EQ(order[k], static_cast<int64_t>(k));
    }
  }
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

TEST(WorkerPool, TurnsComeInChunkOrderOnTheThreadThatMadeTheChunk) {
  // Every chunk is made once, and its turn comes on the same worker, after
  // the chunk was made and strictly after the turn of the chunk before; no
  // worker past `makers` takes part. The turns share plain state (a vector).
  for (int workers : {1, 2, 3, 8}) {
    for (int makers : {0, 1, 2, 4}) {
      WorkerPool pool(workers);
      for (int64_t count : {0, 1, 2, 7, 1000}) {
        SCOPED_TRACE(::testing::Message() << workers << " workers, " << makers << " makers, " << count << " chunks");
        std::vector<std::atomic<int>> madeBy(static_cast<size_t>(count));
        for (auto& m : madeBy) m.store(-1);
        std::atomic<int> made{0};
        std::vector<int64_t> order;
        bool wrongThread = false, tooMany = false;
        auto produce = [&](int64_t chunk, int worker) {
          made.fetch_add(1);
          if (makers > 0 && worker >= makers) tooMany = true;
          madeBy[static_cast<size_t>(chunk)].store(worker);
        };
        auto turn = [&](int64_t chunk, int worker) {
          if (madeBy[static_cast<size_t>(chunk)].load() != worker) wrongThread = true;
          order.push_back(chunk);
        };
        pool.runInTurns(count, produce, turn, makers);
        EXPECT_EQ(made.load(), count);
        EXPECT_FALSE(wrongThread);
        EXPECT_FALSE(tooMany);
        ASSERT_EQ(order.size(), static_cast<size_t>(count));
        for (int64_t c = 0; c < count; ++c) EXPECT_EQ(order[static_cast<size_t>(c)], c);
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
  std::atomic<int> next{0}, done{0};
  auto job = [&](int) {
    while (next.fetch_add(1) < 100) done.fetch_add(1);
  };
  pool.run(job);
  EXPECT_EQ(done.load(), 100);
  std::atomic<int> made{0};
  auto produce = [&](int64_t, int) { made.fetch_add(1); };
  auto consume = [](int64_t, int) {};
  pool.runOrdered(500, 8, produce, consume);
  EXPECT_EQ(made.load(), 500);
}

}  // namespace
