#include "output/pending_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "base/worker_signals.h"

namespace {

constexpr int kSlots = 8;

// The signals whose default action ends the process and that a guard holds
// back: all of them, SIGKILL (which cannot be caught), SIGXFSZ (ignored
// while an output is open) and the faults aside. SIGABRT is among them:
// abort() raises it from the program itself, never from an instruction.
// The real-time signals join them when the list is made.
constexpr int kHeldSignals[] = {SIGHUP,    SIGINT,  SIGQUIT, SIGUSR1,   SIGUSR2,
                                SIGPIPE,   SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU,
                                SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,    SIGABRT};
// The faults (base/worker_signals.h) end the process too and get the same
// handler, but are never held: a fault the kernel raised while blocked
// would kill without a word, and it is met again by its instruction.
constexpr int kNamed = static_cast<int>(std::size(kHeldSignals) + std::size(kFaultSignals));
constexpr int kMaxSignals = kNamed + 33;  // and the real-time ones

struct Slot {
  bool taken;                   // changed by the owner only, with signals blocked
  volatile sig_atomic_t armed;  // cleared by the removal, which a signal may run
  int folderFd;
  char name[NAME_MAX + 1];
};

// Everything the handlers and the registering code share, in one place.
// Changed only with the ending signals held (a guard alive), read by the
// handler; plain storage, so the handler needs no lock.
struct PendingState {
  Slot slots[kSlots];
  int slotsUsed = 0;
  void (*volatile cut)() = nullptr;  // standard output's cut, or none
  bool exitHookSet = false;

  // The ending signals, listed once: the held ones, then the faults.
  int signals[kMaxSignals];
  int signalCount = 0;
  sigset_t held;  // what a guard blocks
  struct sigaction previous[kMaxSignals];
  volatile sig_atomic_t installed[kMaxSignals];

  // The mask before the outermost guard; guards do not nest in practice,
  // but a nested one must not unblock early.
  sigset_t maskBefore;
  int guards = 0;

  // Outputs open, and SIGXFSZ's disposition before the first.
  int outputs = 0;
  struct sigaction previousFileSize;
};

PendingState gState;

void listEndingSignals() {
  PendingState& state = gState;
  if (state.signalCount > 0) return;
  sigemptyset(&state.held);
  for (int s : kHeldSignals) {
    state.signals[state.signalCount++] = s;
    sigaddset(&state.held, s);
  }
  for (int s : kFaultSignals) state.signals[state.signalCount++] = s;
  for (int s = SIGRTMIN; s <= SIGRTMAX && state.signalCount < kMaxSignals; ++s) {
    state.signals[state.signalCount++] = s;
    sigaddset(&state.held, s);
  }
}

// Async-signal-safe: unlinkat() and plain stores, and the cut.
void removePendingFiles() {
  void (*cut)() = gState.cut;
  if (cut != nullptr) cut();
  for (Slot& slot : gState.slots) {
    if (slot.armed) {
      unlinkat(slot.folderFd, slot.name, 0);
      slot.armed = 0;
    }
  }
}

void removeAtExit() { removePendingFiles(); }

void onEndingSignal(int signal, siginfo_t* info, void*) {
  PendingState& state = gState;
  int savedErrno = errno;
  removePendingFiles();
  // End by the same signal: its old disposition back (the default ends the
  // process, with a core where it makes one), unblocked, raised.
  for (int i = 0; i < state.signalCount; ++i) {
    if (state.signals[i] == signal && state.installed[i]) {
      sigaction(signal, &state.previous[i], nullptr);
      state.installed[i] = 0;
    }
  }
  // A fault the kernel raised comes again from its instruction when the
  // handler returns, now with the old disposition and its own details.
  if (info != nullptr && info->si_code > 0 && sigismember(&state.held, signal) == 0) {
    errno = savedErrno;
    return;
  }
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  errno = savedErrno;  // only reached when the old disposition was a handler
}

void installHandlers() {
  PendingState& state = gState;
  listEndingSignals();
  struct sigaction ours {};
  ours.sa_sigaction = onEndingSignal;
  ours.sa_flags = SA_SIGINFO;
  ours.sa_mask = state.held;
  for (int i = 0; i < state.signalCount; ++i) {
    struct sigaction current;
    if (sigaction(state.signals[i], nullptr, &current) != 0) continue;
    if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN)
      continue;  // stays ignored
    state.previous[i] = current;
    if (sigaction(state.signals[i], &ours, nullptr) == 0) state.installed[i] = 1;
  }
}

void restoreHandlers() {
  PendingState& state = gState;
  for (int i = 0; i < state.signalCount; ++i) {
    if (state.installed[i]) {
      sigaction(state.signals[i], &state.previous[i], nullptr);
      state.installed[i] = 0;
    }
  }
}

void setExitHook() {
  if (!gState.exitHookSet) gState.exitHookSet = std::atexit(removeAtExit) == 0;
}

}  // namespace

PendingFileGuard::PendingFileGuard() {
  listEndingSignals();
  sigset_t before;
  sigprocmask(SIG_BLOCK, &gState.held, &before);
  if (gState.guards++ == 0) gState.maskBefore = before;
}

PendingFileGuard::~PendingFileGuard() {
  if (--gState.guards == 0) sigprocmask(SIG_SETMASK, &gState.maskBefore, nullptr);
}

int registerPendingFile(int folderFd, const char* name) {
  size_t length = std::strlen(name);
  if (length > NAME_MAX) return -1;
  for (Slot& slot : gState.slots) {
    if (slot.taken) continue;
    slot.taken = true;
    slot.folderFd = folderFd;
    std::memcpy(slot.name, name, length + 1);
    slot.armed = 0;
    if (gState.slotsUsed++ == 0 && gState.cut == nullptr) installHandlers();
    setExitHook();
    return static_cast<int>(&slot - gState.slots);
  }
  return -1;
}

void armPendingFile(int slot) {
  if (slot >= 0 && slot < kSlots && gState.slots[slot].taken) gState.slots[slot].armed = 1;
}

void releasePendingFile(int slot) {
  if (slot < 0 || slot >= kSlots || !gState.slots[slot].taken) return;
  gState.slots[slot].taken = false;
  gState.slots[slot].armed = 0;
  if (--gState.slotsUsed == 0 && gState.cut == nullptr) restoreHandlers();
}

void setPendingCut(void (*cut)()) {
  bool had = gState.cut != nullptr;
  gState.cut = cut;
  if (gState.slotsUsed > 0 || had == (cut != nullptr)) return;
  if (cut != nullptr) {
    installHandlers();
    setExitHook();
  } else {
    restoreHandlers();
  }
}

void beginOutputSignals() {
  if (gState.outputs++ > 0) return;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, &gState.previousFileSize);
}

void endOutputSignals() {
  if (gState.outputs == 0 || --gState.outputs > 0) return;
  sigaction(SIGXFSZ, &gState.previousFileSize, nullptr);
}
