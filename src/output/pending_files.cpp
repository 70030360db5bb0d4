#include "output/pending_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kSlots = 8;

// Every signal whose default action ends the process, SIGKILL (which cannot
// be caught) and SIGXFSZ (ignored while an output is open) aside. The
// faults come last: a fault the kernel raised is not blocked (it would kill
// without a word) and is met again by the instruction it came from.
constexpr int kNamedSignals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGUSR1,   SIGUSR2, SIGPIPE, SIGALRM,
                                 SIGTERM, SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,
                                 SIGABRT, SIGILL,    SIGTRAP, SIGBUS,    SIGFPE,  SIGSEGV, SIGSYS};
constexpr int kFaultSignals = 6;  // SIGILL to SIGSYS above
constexpr int kMaxSignals =
    sizeof kNamedSignals / sizeof kNamedSignals[0] + 33;  // and the real-time ones

struct Slot {
  bool taken;                   // changed by the owner only, with signals blocked
  volatile sig_atomic_t armed;  // cleared by the removal, which a signal may run
  int folderFd;
  char name[NAME_MAX + 1];
};

Slot gSlots[kSlots];
int gSlotsUsed = 0;
int gEndingSignals[kMaxSignals];
int gSignalCount = 0;
sigset_t gBlockable;  // the ending signals but the faults
struct sigaction gPrevious[kMaxSignals];
volatile sig_atomic_t gInstalled[kMaxSignals];

void listEndingSignals() {
  if (gSignalCount > 0) return;
  sigemptyset(&gBlockable);
  int named = static_cast<int>(sizeof kNamedSignals / sizeof kNamedSignals[0]);
  for (int i = 0; i < named; ++i) {
    gEndingSignals[gSignalCount++] = kNamedSignals[i];
    if (i < named - kFaultSignals) sigaddset(&gBlockable, kNamedSignals[i]);
  }
  for (int s = SIGRTMIN; s <= SIGRTMAX && gSignalCount < kMaxSignals; ++s) {
    gEndingSignals[gSignalCount++] = s;
    sigaddset(&gBlockable, s);
  }
}
bool gExitHookSet = false;

int gOutputs = 0;
struct sigaction gPreviousFileSize;

void (*volatile gCut)() = nullptr;

// Async-signal-safe: unlinkat() and plain stores, and the cut.
void removePendingFiles() {
  void (*cut)() = gCut;
  if (cut != nullptr) cut();
  for (Slot& slot : gSlots) {
    if (slot.armed) {
      unlinkat(slot.folderFd, slot.name, 0);
      slot.armed = 0;
    }
  }
}

void removeAtExit() { removePendingFiles(); }

void onEndingSignal(int signal, siginfo_t* info, void*) {
  int savedErrno = errno;
  removePendingFiles();
  // End by the same signal: its old disposition back (the default ends the
  // process, with a core where it makes one), unblocked, raised.
  for (int i = 0; i < gSignalCount; ++i) {
    if (gEndingSignals[i] == signal && gInstalled[i]) {
      sigaction(signal, &gPrevious[i], nullptr);
      gInstalled[i] = 0;
    }
  }
  // A fault the kernel raised comes again from its instruction when the
  // handler returns, now with the old disposition and its own details.
  if (info != nullptr && info->si_code > 0 && sigismember(&gBlockable, signal) == 0) {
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
  listEndingSignals();
  struct sigaction ours {};
  ours.sa_sigaction = onEndingSignal;
  ours.sa_flags = SA_SIGINFO;
  ours.sa_mask = gBlockable;
  for (int i = 0; i < gSignalCount; ++i) {
    struct sigaction current;
    if (sigaction(gEndingSignals[i], nullptr, &current) != 0) continue;
    if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN)
      continue;  // stays ignored
    gPrevious[i] = current;
    if (sigaction(gEndingSignals[i], &ours, nullptr) == 0) gInstalled[i] = 1;
  }
}

void restoreHandlers() {
  for (int i = 0; i < gSignalCount; ++i) {
    if (gInstalled[i]) {
      sigaction(gEndingSignals[i], &gPrevious[i], nullptr);
      gInstalled[i] = 0;
    }
  }
}

sigset_t endingSignals() {
  listEndingSignals();
  return gBlockable;
}

// The mask before the outermost guard; guards do not nest in practice, but
// a nested one must not unblock early.
sigset_t gMaskBefore;
int gGuards = 0;

}  // namespace

PendingFileGuard::PendingFileGuard() {
  sigset_t block = endingSignals();
  sigset_t before;
  sigprocmask(SIG_BLOCK, &block, &before);
  if (gGuards++ == 0) gMaskBefore = before;
}

PendingFileGuard::~PendingFileGuard() {
  if (--gGuards == 0) sigprocmask(SIG_SETMASK, &gMaskBefore, nullptr);
}

int registerPendingFile(int folderFd, const char* name) {
  size_t length = std::strlen(name);
  if (length > NAME_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    Slot& slot = gSlots[i];
    if (slot.taken) continue;
    slot.taken = true;
    slot.folderFd = folderFd;
    std::memcpy(slot.name, name, length + 1);
    slot.armed = 0;
    if (gSlotsUsed++ == 0 && gCut == nullptr) installHandlers();
    if (!gExitHookSet) gExitHookSet = std::atexit(removeAtExit) == 0;
    return i;
  }
  return -1;
}

void armPendingFile(int slot) {
  if (slot >= 0 && slot < kSlots && gSlots[slot].taken) gSlots[slot].armed = 1;
}

void releasePendingFile(int slot) {
  if (slot < 0 || slot >= kSlots || !gSlots[slot].taken) return;
  gSlots[slot].taken = false;
  gSlots[slot].armed = 0;
  if (--gSlotsUsed == 0 && gCut == nullptr) restoreHandlers();
}

void setPendingCut(void (*cut)()) {
  bool had = gCut != nullptr;
  gCut = cut;
  if (gSlotsUsed > 0 || had == (cut != nullptr)) return;
  if (cut != nullptr) {
    installHandlers();
    if (!gExitHookSet) gExitHookSet = std::atexit(removeAtExit) == 0;
  } else {
    restoreHandlers();
  }
}

void beginOutputSignals() {
  if (gOutputs++ > 0) return;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, &gPreviousFileSize);
}

void endOutputSignals() {
  if (gOutputs == 0 || --gOutputs > 0) return;
  sigaction(SIGXFSZ, &gPreviousFileSize, nullptr);
}
