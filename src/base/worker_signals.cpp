#include "base/worker_signals.h"

#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <ctime>

namespace {

sigset_t blockedInWorkers() {
  sigset_t set;
  sigfillset(&set);
  for (int fault : kFaultSignals) sigdelset(&set, fault);
  return set;
}

}  // namespace

WorkerSignalBlock::WorkerSignalBlock() {
  sigset_t block = blockedInWorkers();
  pthread_sigmask(SIG_BLOCK, &block, &saved_);
}

WorkerSignalBlock::~WorkerSignalBlock() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

void forwardWorkerSignals() {
  sigset_t pending;
  if (sigpending(&pending) != 0) return;
  const sigset_t blocked = blockedInWorkers();
  const struct timespec now {};
  for (int s = 1; s < NSIG; ++s) {
    if (sigismember(&blocked, s) != 1 || sigismember(&pending, s) != 1) continue;
    // Pending on this thread or on the process (sigpending cannot tell):
    // either way it is taken here once and sent to the process, whose
    // calling thread meets it.
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, s);
    if (sigtimedwait(&one, nullptr, &now) == s) kill(getpid(), s);
  }
}
