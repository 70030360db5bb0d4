#pragma once

// The temporary files a run is writing, which must not outlive it however it
// ends: a signal that ends it, or an early exit through the run's end.
//
// While at least one is registered, every signal whose default action ends
// the process removes them: the held ones (SIGINT, SIGTERM, SIGHUP, SIGQUIT,
// SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,
// SIGPWR, SIGSTKFLT, SIGABRT and the real-time signals) and the faults
// (SIGILL, SIGTRAP, SIGBUS, SIGFPE, SIGSEGV, SIGSYS: base/worker_signals.h),
// and then ends the process by that same signal, with the disposition it
// had before: a shell sees 128 + N, and a
// signal whose default dumps a core still dumps it. A signal that was ignored
// when the first file was registered stays ignored. SIGKILL cannot be caught:
// it leaves the file, recognisable by its name. SIGXFSZ is ignored while an
// output is open (below). An exit of the process (std::exit, as every failure
// of the run takes) removes them too.
//
// The removal is async-signal-safe: unlinkat() of names kept in static
// buffers. Signals are blocked while the table changes, so a file is either
// registered or gone, never created and forgotten. The guard blocks them in
// the calling thread; the worker threads never take them at all
// (base/worker_signals.h), so holding them there holds them for the process.

// Blocks the held signals above (every ending signal but the faults) for its
// lifetime, to register a new file atomically with its creation, to rename it and
// unregister it, or to copy it into its target without being cut off.
class PendingFileGuard {
 public:
  PendingFileGuard();
  ~PendingFileGuard();
  PendingFileGuard(const PendingFileGuard&) = delete;
  PendingFileGuard& operator=(const PendingFileGuard&) = delete;
};

// Registers `name` in the folder open as `folderFd`, before the file is
// created, so that the handlers are in place before it exists; returns its
// slot, or -1 when the table (a few slots) is full. A signal removes the file
// only once armPendingFile() says that it exists (the name may be another's
// until the exclusive create succeeds). Call both with a PendingFileGuard
// alive. `folderFd` must stay open until the slot is released.
int registerPendingFile(int folderFd, const char* name);
void armPendingFile(int slot);

// Forgets the slot (the file was renamed or removed by its owner). Call with
// a PendingFileGuard alive. The handlers go with the last slot.
void releasePendingFile(int slot);

// A cut to make when the run ends early, as for the files above (an ending
// signal, an exit): standard output's, output/stream_output.h. It must be
// async-signal-safe. The handlers stay installed while one is set; nullptr
// clears it. Call with a PendingFileGuard alive.
void setPendingCut(void (*cut)());

// From opening an output to its end, SIGXFSZ is ignored: a file grown past
// the size limit is then a failed write the caller reports, not a silent
// death. Nested calls count; the last end restores the old disposition.
void beginOutputSignals();
void endOutputSignals();
