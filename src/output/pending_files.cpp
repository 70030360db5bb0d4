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
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSignalCount = sizeof kEndingSignals / sizeof kEndingSignals[0];

struct Slot {
  bool taken;                  // changed by the owner only, with signals blocked
  volatile sig_atomic_t armed;  // cleared by the removal, which a signal may run
  int folderFd;
  char name[NAME_MAX + 1];
};

Slot gSlots[kSlots];
int gSlotsUsed = 0;
struct sigaction gPrevious[kSignalCount];
volatile sig_atomic_t gInstalled[kSignalCount];
bool gExitHookSet = false;

int gOutputs = 0;
struct sigaction gPreviousFileSize;

// Async-signal-safe: unlinkat() and plain stores.
void removePendingFiles() {
  for (Slot& slot : gSlots) {
    if (slot.armed) {
      unlinkat(slot.folderFd, slot.name, 0);
      slot.armed = 0;
    }
  }
}

void removeAtExit() { removePendingFiles(); }

void onEndingSignal(int signal) {
  int savedErrno = errno;
  removePendingFiles();
  // End by the same signal: its old disposition back, unblocked, raised.
  for (int i = 0; i < kSignalCount; ++i) {
    if (kEndingSignals[i] == signal && gInstalled[i]) {
      sigaction(signal, &gPrevious[i], nullptr);
      gInstalled[i] = 0;
    }
  }
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  errno = savedErrno;  // only reached when the old disposition was a handler
}

void installHandlers() {
  struct sigaction ours {};
  ours.sa_handler = onEndingSignal;
  sigemptyset(&ours.sa_mask);
  for (int s : kEndingSignals) sigaddset(&ours.sa_mask, s);
  for (int i = 0; i < kSignalCount; ++i) {
    struct sigaction current;
    if (sigaction(kEndingSignals[i], nullptr, &current) != 0) continue;
    if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN) continue;  // stays ignored
    gPrevious[i] = current;
    if (sigaction(kEndingSignals[i], &ours, nullptr) == 0) gInstalled[i] = 1;
  }
}

void restoreHandlers() {
  for (int i = 0; i < kSignalCount; ++i) {
    if (gInstalled[i]) {
      sigaction(kEndingSignals[i], &gPrevious[i], nullptr);
      gInstalled[i] = 0;
    }
  }
}

sigset_t endingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kEndingSignals) sigaddset(&set, s);
  return set;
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
    slot.armed = 1;
    if (gSlotsUsed++ == 0) installHandlers();
    if (!gExitHookSet) gExitHookSet = std::atexit(removeAtExit) == 0;
    return i;
  }
  return -1;
}

void releasePendingFile(int slot) {
  if (slot < 0 || slot >= kSlots || !gSlots[slot].taken) return;
  gSlots[slot].taken = false;
  gSlots[slot].armed = 0;
  if (--gSlotsUsed == 0) restoreHandlers();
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
