#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

// The program's one parallel primitive: a fixed pool of threads made once
// per run, and the ways of handing it work.
//
//   forEach(n, task)  task(item, worker) for items 0 .. n - 1, each once,
//                     every worker claiming the next item not yet taken:
//                     the one claim-the-next-item loop of the program
//                     (a held-up worker delays only the item it holds).
//   run(job)          job(worker) on the workers at once, the calling
//                     thread being worker 0; returns when all that took
//                     part have returned. A worker that wakes only after the
//                     caller has finished its own part does not take part
//                     (on a busy machine it may wake late, and no one waits
//                     for it), so a job shares its work out dynamically
//                     (an atomic counter) and never counts on worker k.
//   runOrdered(...)   chunks 0, 1, ... made on the workers in any order and
//                     handed to the calling thread strictly in order, at
//                     most `window` chunks ahead of it (so memory stays
//                     bounded however many chunks there are).
//
// Nothing on the way takes a lock: work is claimed with one atomic counter,
// and the threads wait for each other on atomics (futexes), which costs a
// system call only when a thread has actually run out of work.
//
// A pool of one worker is the calling thread alone: no thread is started,
// and both calls run everything in order on the caller.
//
// Failures: a job must not end the run itself (run_end.h may unwind, and an
// exception that leaves a worker thread ends the process). A job records its
// failure; the caller reads it after the call and ends the run from its own
// thread. An exception thrown on the calling thread (by a consume step, say)
// stops the workers first, then leaves the call.
class WorkerPool {
 public:
  // `workers` is clamped to at least 1. The threads start on first use.
  explicit WorkerPool(int workers);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int workers() const { return workers_; }

  // Runs job(worker) for worker 0 on the caller and for each other worker
  // at most once: those that join before the caller has done its part.
  template <typename Job>
  void run(Job& job) {
    runJob(&callJob<Job>, &job);
  }

  // Calls task(item, worker) for items 0 .. count - 1, each exactly once,
  // on whichever workers claim them (in increasing order of claiming), and
  // returns when all are done. With one worker, in order on the caller.
  template <typename Task>
  void forEach(int64_t count, Task&& task) {
    if (count <= 0) return;
    std::atomic<int64_t> next{0};
    auto job = [&](int worker) {
      for (int64_t item; (item = next.fetch_add(1, std::memory_order_relaxed)) < count;)
        task(item, worker);
    };
    run(job);
  }

  // Makes chunks 0 .. chunkCount - 1 and consumes them in order:
  //   produce(chunk, slot)  on any worker: makes the chunk into slot `slot`
  //                         (0 .. window - 1, owned by the chunk until it is
  //                         consumed);
  //   consume(chunk, slot)  on the caller, in chunk order.
  // The caller makes chunks too while the next one to consume is not ready.
  // `window` is clamped to at least 1. Only the first `makers` workers
  // (all when it is 0 or more than there are) make chunks: where consuming
  // is the slower side (a single writer), more would only compete with it.
  template <typename Produce, typename Consume>
  void runOrdered(int64_t chunkCount, int window, Produce& produce, Consume& consume,
                  int makers = 0);

  // Makes chunks 0 .. chunkCount - 1 and hands each, strictly in chunk
  // order, to the thread that made it:
  //   produce(chunk, worker)  on any of the first `makers` workers (all when
  //                           it is 0 or more than there are; the caller is
  //                           one), into that worker's own buffer;
  //   turn(chunk, worker)     then on the same thread, once chunk - 1's turn
  //                           is over.
  // For a single writer whose copy is the slower side: each chunk is written
  // by the core that made it, while it is still in that core's cache, and
  // the others make the next chunks meanwhile. Neither call may throw or
  // end the run (the turns of later chunks would wait for ever); a turn
  // records a failure and the caller acts on it after the call. Each turn
  // happens after the one before, so turns may share plain state.
  template <typename Produce, typename Turn>
  void runInTurns(int64_t chunkCount, Produce& produce, Turn& turn, int makers = 0);

  // The cores this process may run on (sched_getaffinity), at least 1.
  static int availableCores();

 private:
  using JobFunction = void (*)(void* context, int worker);
  template <typename Job>
  static void callJob(void* context, int worker) {
    (*static_cast<Job*>(context))(worker);
  }
  void runJob(JobFunction function, void* context);
  void start();
  void workerLoop(int worker);

  int workers_;
  std::vector<std::thread> threads_;
  JobFunction function_ = nullptr;
  void* context_ = nullptr;
  std::atomic<uint32_t> generation_{0};
  // The job of generation (ticket >> 32): whether it is closed to late
  // workers (kClosed) and how many workers run it (the low bits).
  static constexpr uint64_t kClosed = uint64_t{1} << 31;
  std::atomic<uint64_t> ticket_{0};
  std::atomic<bool> stopping_{false};  // read by workers that may wake at any time
};

// The state of one runOrdered call, shared by its threads.
struct OrderedChunks {
  int64_t chunkCount;
  int window;
  std::atomic<int64_t> next{0};      // the next chunk to claim
  std::atomic<int64_t> consumed{0};  // chunks consumed so far
  std::atomic<bool> stop{false};     // the caller left early
  // ready[slot] is chunk + 1 once that chunk is made into the slot.
  std::vector<std::atomic<int64_t>> ready;

  OrderedChunks(int64_t count, int slots)
      : chunkCount(count), window(slots), ready(static_cast<size_t>(slots)) {
    for (auto& r : ready) r.store(0, std::memory_order_relaxed);
  }
  // Claims a chunk whose slot is free, waiting for the slot if need be; -1
  // when none is left. Only workers other than the caller wait.
  int64_t claim() {
    int64_t chunk = next.fetch_add(1, std::memory_order_relaxed);
    if (chunk >= chunkCount) return -1;
    for (;;) {
      int64_t done = consumed.load(std::memory_order_acquire);
      if (chunk < done + window || stop.load(std::memory_order_relaxed)) break;
      consumed.wait(done, std::memory_order_acquire);
    }
    return stop.load(std::memory_order_relaxed) ? -1 : chunk;
  }
  void made(int64_t chunk) {
    std::atomic<int64_t>& r = ready[static_cast<size_t>(chunk % window)];
    r.store(chunk + 1, std::memory_order_release);
    r.notify_one();
  }
};

template <typename Produce, typename Consume>
void WorkerPool::runOrdered(int64_t chunkCount, int window, Produce& produce, Consume& consume,
                            int makers) {
  if (chunkCount <= 0) return;
  if (window < 1) window = 1;
  if (workers_ == 1) {
    for (int64_t c = 0; c < chunkCount; ++c) {
      produce(c, static_cast<int>(c % window));
      consume(c, static_cast<int>(c % window));
    }
    return;
  }
  OrderedChunks state(chunkCount, window);
  auto job = [&](int worker) {
    if (worker != 0) {
      if (makers > 0 && worker >= makers) return;
      for (int64_t c; (c = state.claim()) >= 0;) {
        produce(c, static_cast<int>(c % window));
        state.made(c);
      }
      return;
    }
    try {
      for (int64_t c = 0; c < chunkCount; ++c) {
        std::atomic<int64_t>& r = state.ready[static_cast<size_t>(c % window)];
        for (;;) {
          int64_t seen = r.load(std::memory_order_acquire);
          if (seen == c + 1) break;
          // Not ready: make the next unclaimed chunk here if its slot is free
          // (every chunk below c + window has a free slot, as only this
          // thread consumes), else wait for chunk c.
          int64_t n = state.next.load(std::memory_order_relaxed);
          if (n < chunkCount && n < c + window &&
              state.next.compare_exchange_weak(n, n + 1, std::memory_order_relaxed)) {
            produce(n, static_cast<int>(n % window));
            state.made(n);
            continue;
          }
          r.wait(seen, std::memory_order_acquire);
        }
        consume(c, static_cast<int>(c % window));
        state.consumed.store(c + 1, std::memory_order_release);
        state.consumed.notify_all();
      }
    } catch (...) {
      state.stop.store(true);
      state.consumed.fetch_add(chunkCount + window);
      state.consumed.notify_all();
      throw;
    }
  };
  run(job);
}

// One pause of a waiting loop.
inline void spinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}
// How long a waiting loop stays awake (pauses) before it sleeps: longer
// wastes a core on a wait, shorter pays for waking a sleeping thread, which
// takes longer than most turns.
inline constexpr int kTurnSpins = 1 << 16;
// Pauses between two yields of a waiting loop. With more threads than free
// cores (more threads asked for than there are, or another conversion at
// the same time) the thread whose turn it is may itself be waiting for a
// core, which a thread that only pauses would keep from it until its time
// slice ends; yielding more often costs the wait's reaction time
// (bench/RESULTS.md, "Figures behind the tuning constants").
inline constexpr int kPausesPerYield = 16;

// Waits until `counter` holds `wanted` or `other` and returns the one it
// holds. What is waited for is short (another thread's turn of one chunk),
// so the wait stays awake a while, yielding now and then, before it
// sleeps: waking a sleeping thread takes longer than most turns.
inline int64_t waitForEither(const std::atomic<int64_t>& counter, int64_t wanted, int64_t other) {
  int64_t seen = counter.load(std::memory_order_acquire);
  for (int spin = 1; spin <= kTurnSpins && seen != wanted && seen != other; ++spin) {
    if (spin % kPausesPerYield == 0) {
      std::this_thread::yield();
    } else {
      spinPause();
    }
    seen = counter.load(std::memory_order_acquire);
  }
  while (seen != wanted && seen != other) {
    counter.wait(seen, std::memory_order_acquire);
    seen = counter.load(std::memory_order_acquire);
  }
  return seen;
}

template <typename Produce, typename Turn>
void WorkerPool::runInTurns(int64_t chunkCount, Produce& produce, Turn& turn, int makers) {
  if (chunkCount <= 0) return;
  if (workers_ == 1) {
    for (int64_t c = 0; c < chunkCount; ++c) {
      produce(c, 0);
      turn(c, 0);
    }
    return;
  }
  std::atomic<int64_t> next{0};    // the next chunk to claim
  std::atomic<int64_t> turnOf{0};  // the chunk whose turn it is
  auto job = [&](int worker) {
    if (makers > 0 && worker >= makers) return;
    // Chunks are claimed in increasing order, so the thread holding the
    // lowest unfinished chunk never waits, and every wait ends.
    for (int64_t c; (c = next.fetch_add(1, std::memory_order_relaxed)) < chunkCount;) {
      produce(c, worker);
      waitForEither(turnOf, c, c);
      turn(c, worker);
      turnOf.store(c + 1, std::memory_order_release);
      turnOf.notify_all();
    }
  };
  run(job);
}
