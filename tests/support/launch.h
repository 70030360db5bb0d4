#pragma once

// How the end-to-end tests run the real vantrel binary: one child process
// per run, set up as a shell would start a command (default dispositions
// for the signals the tests touch, none blocked, umask 022), with the
// limits and standard streams a test asks for, and its output captured.
//
// start() forks and executes the binary (VANTREL_BINARY, the build's own)
// in `folder` with `words` after the program's name; finish() reads what
// the child printed until it closes its streams, waits for it and returns
// how it ended. run() is both in one. A run never dumps a core (its limit
// is 0), so that a signal that would dump one leaves the folder as it was.
// A run as nobody executes a copy of the binary that every user may run
// (binaryForAnyUser): the build folder may lie in a private folder, such as
// a clone in root's 0700 home. A child that cannot be set up as
// asked ends with status 125 (seccomp refused), 126 (cannot drop to the
// user nobody) or 127 (no such folder, no binary).

#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <vector>

// Standard output of a child left closed (see Launch::stdoutFd).
inline constexpr int kClosedStdout = -2;

struct Launch {
  std::string folder;
  std::vector<std::string> words;        // after the program's name
  bool asNobody = false;                 // as root: drop to the user nobody first
  rlim_t fileSizeLimit = RLIM_INFINITY;  // a write past it fails (with SIGXFSZ's default)
  int stdoutFd = -1;                     // standard output: a captured pipe when -1,
                                         // closed when kClosedStdout, else this descriptor
  bool noUring = false;                  // io_uring_setup fails with ENOSYS, as without the kernel's support
  int ignoredSignal = 0;                 // ignored before the run, as nohup does
  mode_t umask = 022;
  bool captureStderr = false;                 // standard error captured too (else the test's own)
  unsigned timeLimitSeconds = 0;              // ended by SIGALRM after this long; 0: no limit
  rlim_t addressSpaceLimit = RLIM_INFINITY;   // the most address space the run may map
  std::string temporaryFolder = {};           // TMPDIR of the run, when not empty
  std::vector<std::string> environment = {};  // more variables of the run, "NAME=value"
  int stdinFd = -1;                           // standard input: this descriptor, else the test's
  // Under AddressSanitizer, which catches SIGSEGV, SIGBUS and SIGFPE itself
  // (and ends with status 1): it leaves them to the program, as a plain
  // build's defaults are.
  bool sanitizerLeavesFaults = false;
};

struct Child {
  pid_t pid = -1;
  int out = -1;  // the read end of the captured standard output
  int err = -1;  // the read end of the captured standard error, or -1
};

struct Result {
  int status;            // as a shell shows it: the exit status, or 128 + the signal
  std::string out;       // what the run printed (with a captured standard output)
  std::string err = {};  // what it printed on standard error (when captured)
  long peakKiB = 0;      // the run's peak resident size
};

// Whether Launch::noUring can be had here (a seccomp filter needs the
// machine's architecture).
bool canRefuseIoUring();

Child start(const Launch& launch);
Result finish(Child child);
Result run(const Launch& launch);

// Whether the child has ended (it is left to finish() to collect).
bool hasEnded(const Child& child);

// A stop of the run at one of its test pauses (src/output/test_pause.h): a
// FIFO in the test's folder, named by the run's `variable`.
struct Pause {
  std::string path;
  std::string variable;
  Pause(const std::string& folder, const std::string& name);
  std::string setting() const { return variable + "=" + path; }
  // Waits until the run has reached the pause (it opened the FIFO): true, with
  // the FIFO held open for writing in `fd`; false when the run ends first.
  bool reached(const Child& child, int& fd) const;
  // Lets the run go on.
  static void resume(int fd);
};
