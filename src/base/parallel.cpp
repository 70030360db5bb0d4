#include "base/parallel.h"

#include <sched.h>

WorkerPool::WorkerPool(int workers) : workers_(workers < 1 ? 1 : workers) {}

WorkerPool::~WorkerPool() {
  if (threads_.empty()) return;
  stopping_ = true;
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
  for (int worker = 1; worker < workers_; ++worker) {
    threads_.emplace_back([this, worker] { workerLoop(worker); });
  }
}

void WorkerPool::workerLoop(int worker) {
  uint32_t seen = 0;
  for (;;) {
    generation_.wait(seen, std::memory_order_acquire);
    seen = generation_.load(std::memory_order_acquire);
    if (stopping_) return;
    function_(context_, worker);
    if (running_.fetch_sub(1, std::memory_order_acq_rel) == 1) running_.notify_one();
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
  running_.store(workers_ - 1, std::memory_order_relaxed);
  generation_.fetch_add(1, std::memory_order_release);
  generation_.notify_all();
  auto waitForWorkers = [this] {
    for (int left; (left = running_.load(std::memory_order_acquire)) != 0;) {
      running_.wait(left, std::memory_order_acquire);
    }
  };
  try {
    function(context, 0);
  } catch (...) {
    waitForWorkers();
    throw;
  }
  waitForWorkers();
}
