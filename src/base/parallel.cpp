#include "base/parallel.h"

#include <sched.h>

#include "base/worker_signals.h"

WorkerPool::WorkerPool(int workers) : workers_(workers < 1 ? 1 : workers) {}

WorkerPool::~WorkerPool() {
  if (threads_.empty()) return;
  // Set before the generation moves, so a worker woken by the new number sees it.
  stopping_.store(true, std::memory_order_release);
  generation_.fetch_add(1, std::memory_order_release);
  generation_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

int WorkerPool::availableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  int cores = CPU_COUNT(&set);
  return cores < 1 ? 1 : cores;
}

void WorkerPool::start() {
  threads_.reserve(static_cast<size_t>(workers_ - 1));
  // The workers begin with the process's signals blocked, so that only the
  // calling thread meets them (base/worker_signals.h).
  WorkerSignalBlock block;
  for (int worker = 1; worker < workers_; ++worker) {
    threads_.emplace_back([this, worker] { workerLoop(worker); });
  }
}

void WorkerPool::workerLoop(int worker) {
  uint32_t seen = 0;
  for (;;) {
    generation_.wait(seen, std::memory_order_acquire);
    seen = generation_.load(std::memory_order_acquire);
    if (stopping_.load(std::memory_order_acquire)) {
      forwardWorkerSignals();
      return;
    }
    // Join this generation's job unless the caller has closed it (or gone
    // on to a later one); a job is joined once at most.
    uint64_t ticket = ticket_.load(std::memory_order_acquire);
    bool joined = false;
    while ((ticket >> 32) == seen && (ticket & kClosed) == 0) {
      if (ticket_.compare_exchange_weak(ticket, ticket + 1, std::memory_order_acq_rel)) {
        joined = true;
        break;
      }
    }
    if (!joined) continue;
    function_(context_, worker);
    forwardWorkerSignals();
    const uint64_t left = ticket_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if ((left & kClosed) != 0 && (left & (kClosed - 1)) == 0) ticket_.notify_all();
  }
}

void WorkerPool::runJob(JobFunction function, void* context) {
  if (workers_ == 1) {
    function(context, 0);
    return;
  }
  if (threads_.empty()) start();
  function_ = function;
  context_ = context;
  const uint32_t generation = generation_.load(std::memory_order_relaxed) + 1;
  // Stored before the generation: a worker woken while the ticket still held the old number would
  // skip this job.
  ticket_.store(uint64_t{generation} << 32, std::memory_order_release);
  generation_.store(generation, std::memory_order_release);
  generation_.notify_all();
  // Closes the job to workers not yet in it, then waits for those in it.
  auto close = [this] {
    uint64_t ticket = ticket_.fetch_or(kClosed, std::memory_order_acq_rel) | kClosed;
    while ((ticket & (kClosed - 1)) != 0) {
      ticket_.wait(ticket, std::memory_order_acquire);
      ticket = ticket_.load(std::memory_order_acquire);
    }
  };
  try {
    function(context, 0);
  } catch (...) {
    // The context may live on the caller's stack, so joined workers must leave before the
    // exception unwinds it.
    close();
    throw;
  }
  close();
}
