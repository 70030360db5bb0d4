/*
 * Runs the binary under test in a forked child and gathers its output, exit status and peak
 * memory. start() makes the pipes and forks; the child applies the Launch settings in becomeRun()
 * and executes, while the parent keeps the read ends in a Child. finish() drains those, then
 * collects the process, so it is called once for a Child. In between, a test may ask hasEnded() or
 * hold the run at a Pause.
 */
#include "support/launch.h"

#include <fcntl.h>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstddef>
#include <cerrno>
#include <cstdlib>

#include <thread>

#include "support/test_support.h"

namespace {

const char* const kBinary = VANTREL_BINARY;
constexpr uid_t kNobody = 65534;

#if defined(__x86_64__)
constexpr unsigned kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kAuditArch = AUDIT_ARCH_AARCH64;
#else
constexpr unsigned kAuditArch = 0;
#endif

// Makes io_uring_setup fail with ENOSYS, as a kernel or container without it.
void refuseIoUring() {
  // The architecture is tested first because system call numbers depend on it; any other is let
  // through. A jump's last two numbers are the instructions to skip on a match and on a mismatch.
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<uint32_t>(offsetof(struct seccomp_data, arch))),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<uint32_t>(offsetof(struct seccomp_data, nr))),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_io_uring_setup, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  struct sock_fprog program {
    static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter
  };
  // Without this an unprivileged process, such as one already dropped to nobody, may not install a
  // filter.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) _exit(125);
  if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) _exit(125);
}

// In the child: everything a launch asks for, then the binary.
[[noreturn]] void becomeRun(const Launch& launch, const char* binary, int out, int err) {
  // Ignored signals and the blocked mask survive execv, so both are reset; the signal to ignore
  // comes after, or the reset would undo it.
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ, SIGPIPE, SIGALRM}) std::signal(s, SIG_DFL);
  if (launch.ignoredSignal != 0) std::signal(launch.ignoredSignal, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  umask(launch.umask);
  struct rlimit noCore {
    0, 0
  };
  setrlimit(RLIMIT_CORE, &noCore);
  if (!launch.temporaryFolder.empty()) setenv("TMPDIR", launch.temporaryFolder.c_str(), 1);
  for (const std::string& variable : launch.environment) putenv(const_cast<char*>(variable.c_str()));
  if (launch.sanitizerLeavesFaults) {
    const char* options = getenv("ASAN_OPTIONS");
    std::string all = std::string(options != nullptr ? options : "") + ":handle_segv=0:handle_sigbus=0:handle_sigfpe=0";
    setenv("ASAN_OPTIONS", all.c_str(), 1);
  }
  if (launch.timeLimitSeconds != 0) alarm(launch.timeLimitSeconds);
  if (launch.addressSpaceLimit != RLIM_INFINITY) {
    struct rlimit limit {
      launch.addressSpaceLimit, launch.addressSpaceLimit
    };
    setrlimit(RLIMIT_AS, &limit);
  }
  if (launch.fileSizeLimit != RLIM_INFINITY) {
    struct rlimit limit {
      launch.fileSizeLimit, launch.fileSizeLimit
    };
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // The group goes first: after setuid the process may no longer change it.
  if (launch.asNobody && geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(126);
  if (launch.noUring) refuseIoUring();
  if (chdir(launch.folder.c_str()) != 0) _exit(127);
  if (launch.stdoutFd == kClosedStdout) {
    close(1);
  } else {
    dup2(launch.stdoutFd >= 0 ? launch.stdoutFd : out, 1);
  }
  if (err >= 0) dup2(err, 2);
  if (launch.stdinFd >= 0) dup2(launch.stdinFd, 0);
  // A spare write end left open would pass into the binary and keep finish() from seeing the
  // stream's end when the run closes its output.
  for (int fd : {out, err}) {
    if (fd > 2) close(fd);
  }
  std::vector<char*> argv{const_cast<char*>(binary)};
  for (const std::string& w : launch.words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  execv(binary, argv.data());
  _exit(127);
}

}  // namespace

// With kAuditArch 0 the filter would match no architecture and refuse nothing.
bool canRefuseIoUring() { return kAuditArch != 0; }

Child start(const Launch& launch) {
  // Made in this process, once: a child's copy would be made at every run.
  const char* binary = launch.asNobody && geteuid() == 0 ? binaryForAnyUser(kBinary).c_str() : kBinary;
  int out[2];
  int err[2] = {-1, -1};
  if (pipe(out) != 0) return {};
  if (launch.captureStderr && pipe(err) != 0) {
    close(out[0]);
    close(out[1]);
    return {};
  }
  pid_t pid = fork();
  if (pid == 0) {
    int childOut = dup(out[1]);
    int childErr = err[1] >= 0 ? dup(err[1]) : -1;
    for (int fd : {out[0], out[1], err[0], err[1]}) {
      if (fd >= 0) close(fd);
    }
    becomeRun(launch, binary, childOut, childErr);
  }
  // While the parent holds a write end, read() in finish() never reports the end.
  close(out[1]);
  if (err[1] >= 0) close(err[1]);
  return {pid, out[0], err[0]};
}

// Both pipes are served as they fill, and before the wait: a child blocked on a full pipe would
// never exit. poll skips a negative descriptor, so an uncaptured or finished stream needs no case
// of its own.
Result finish(Child child) {
  Result result{0, ""};
  struct pollfd fds[2] = {{child.out, POLLIN, 0}, {child.err, POLLIN, 0}};
  std::string* texts[2] = {&result.out, &result.err};
  int open = 0;
  for (const pollfd& p : fds) open += p.fd >= 0 ? 1 : 0;
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) continue;
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      char chunk[65536];
      ssize_t got = read(fds[k].fd, chunk, sizeof chunk);
      if (got > 0) {
        texts[k]->append(chunk, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(fds[k].fd);
        fds[k].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  struct rusage usage {};
  wait4(child.pid, &status, 0, &usage);
  // A run ended by SIGALRM (14) gives 142.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.peakKiB = usage.ru_maxrss;
  return result;
}

Result run(const Launch& launch) { return finish(start(launch)); }

// WNOWAIT leaves the child for wait4. While it still runs, WNOHANG returns 0 and si_pid stays 0; a
// failed waitid counts as ended, so reached() stops on it.
bool hasEnded(const Child& child) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0;
}

Pause::Pause(const std::string& folder, const std::string& name) : path(folder + "/" + name + ".fifo"), variable(name) {
  if (mkfifo(path.c_str(), 0666) != 0) path.clear();  // reached() then fails at once
}

bool Pause::reached(const Child& child, int& fd) const {
  if (path.empty()) return false;
  for (;;) {
    // Without blocking, this open fails until a reader has the FIFO open, so success means the run
    // is there. O_CLOEXEC keeps the write end out of other binaries executed meanwhile.
    fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) return true;
    if (hasEnded(child)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Closing the last write end gives the reader end of file.
void Pause::resume(int fd) { close(fd); }
