#pragma once

#include <signal.h>

// Signals and the worker threads (base/parallel.h). Every signal sent to the
// process (kill, a terminal's ^C) must reach the calling thread, never a
// worker: the calling thread is the one that holds the ending signals while
// an output is copied into its target (output/pending_files.h), and a worker
// that took one meanwhile would end the process in the middle of the copy.
// So a worker is started with every signal blocked but the faults that an
// instruction raises (kFaultSignals below), which it must still meet
// itself.
//
// A signal aimed at one worker thread alone (tgkill) stays pending on it;
// the worker hands such signals on to the process after each job and before
// it ends, so they are not lost but reach the calling thread.

// The faults an instruction raises: never blocked in any thread, since a
// blocked fault that the kernel raises kills the process without a word.
inline constexpr int kFaultSignals[] = {SIGILL, SIGTRAP, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};

// Blocks the signals above in the calling thread for its lifetime: threads
// started meanwhile begin with them blocked.
class WorkerSignalBlock {
 public:
  WorkerSignalBlock();
  ~WorkerSignalBlock();
  WorkerSignalBlock(const WorkerSignalBlock&) = delete;
  WorkerSignalBlock& operator=(const WorkerSignalBlock&) = delete;

 private:
  sigset_t saved_;  // the mask before
};

// On a worker: sends each blocked signal pending on this thread to the
// process (once each; a standard signal is not queued twice anyway).
void forwardWorkerSignals();
