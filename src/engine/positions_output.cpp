/*
 * Turns positions or communities into bytes in fixed low-byte-first order and delivers them to
 * standard output or to a named file. Both public writers wrap their byte producer in a callback
 * taking a descriptor and pass it to writeReplacing, which owns the temporary file from creation
 * to rename. The name and pending flag of that file are shared with the signal handler, so one
 * file can be in progress at a time.
 */
#include "engine/positions_output.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include "engine/engine_formats.h"

namespace {

// The temporary file being written, for the signal handler.
char temporaryName[4096];
// Nonzero exactly while temporaryName names a file to be removed; volatile sig_atomic_t is a type
// a handler may read while normal code sets it.
volatile sig_atomic_t temporaryPending = 0;

// Restores the default action and raises the signal again, so the parent sees the process ended by
// that signal. The signal is blocked while its handler runs, so the raised one takes effect on
// return.
void onEndingSignal(int signal) {
  if (temporaryPending != 0) unlink(temporaryName);
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_DFL;
  sigaction(signal, &action, nullptr);
  raise(signal);
}

// A write may take fewer bytes than asked, so the loop advances by what was taken and retries when
// interrupted. On false, errno still holds the cause for the caller's message.
bool writeAll(int fd, const unsigned char* bytes, size_t length) {
  while (length > 0) {
    ssize_t done = ::write(fd, bytes, length);
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += done;
    length -= static_cast<size_t>(done);
  }
  return true;
}

void storeU32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Writes the file's bytes to fd in blocks.
bool writeBody(int fd, const std::vector<double>& xyz, uint32_t nodeCount) {
  unsigned char head[16];
  std::memcpy(head, kPositionsMagic, kMagicBytes);
  storeU32(head + 8, nodeCount);
  storeU32(head + 12, 0);
  if (!writeAll(fd, head, sizeof head)) return false;
  constexpr size_t kBlock = 1 << 16;  // doubles a write
  std::vector<unsigned char> buffer(kBlock * 8);
  const size_t total = size_t{nodeCount} * 3;
  // Needs at least 3 * nodeCount values in xyz. For 30000 nodes, 90000 doubles go out as a block
  // of 65536 and one of 24464.
  for (size_t at = 0; at < total; at += kBlock) {
    const size_t count = total - at < kBlock ? total - at : kBlock;
    for (size_t i = 0; i < count; ++i) {
      uint64_t bits;
      std::memcpy(&bits, &xyz[at + i], sizeof bits);
      // Shifting the bit pattern makes the output independent of the host's byte order: 1.0 is
      // 3FF0000000000000 in hex and ends in the bytes F0 3F.
      for (int b = 0; b < 8; ++b)
        buffer[i * 8 + static_cast<size_t>(b)] = static_cast<unsigned char>(bits >> (8 * b));
    }
    if (!writeAll(fd, buffer.data(), count * 8)) return false;
  }
  return true;
}

// Writes a whole file's bytes to fd.
using Body = std::function<bool(int fd)>;

bool writeReplacing(const std::string& path, const Body& body, std::string& error);

// The communities file: the head, then each node's community as u32.
bool writeCommunityBody(int fd, const std::vector<uint32_t>& membership, uint32_t count) {
  unsigned char head[16];
  std::memcpy(head, "VTCOMMS1", 8);
  storeU32(head + 8, static_cast<uint32_t>(membership.size()));
  storeU32(head + 12, count);
  if (!writeAll(fd, head, sizeof head)) return false;
  constexpr size_t kBlock = 1 << 16;
  std::vector<unsigned char> buffer(kBlock * 4);
  for (size_t at = 0; at < membership.size(); at += kBlock) {
    const size_t n = std::min(kBlock, membership.size() - at);
    for (size_t i = 0; i < n; ++i) storeU32(buffer.data() + 4 * i, membership[at + i]);
    if (!writeAll(fd, buffer.data(), n * 4)) return false;
  }
  return true;
}

}  // namespace

bool writePositions(const std::string& path, const std::vector<double>& xyz, uint32_t nodeCount,
                    std::string& error) {
  return writeReplacing(
      path, [&](int fd) { return writeBody(fd, xyz, nodeCount); }, error);
}

bool writeCommunities(const std::string& path, const std::vector<uint32_t>& membership,
                      uint32_t count, std::string& error) {
  return writeReplacing(
      path, [&](int fd) { return writeCommunityBody(fd, membership, count); }, error);
}

void removeTemporaryOnSignals() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = onEndingSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT}) {
    struct sigaction old;
    // A signal ignored when the program started (nohup) stays ignored.
    if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

namespace {

bool writeToStandardOutput(const Body& body, std::string& error) {
  if (!body(1)) {
    error = std::string("standard output: cannot write: ") + std::strerror(errno);
    return false;
  }
  return true;
}

// Creates the temporary file beside `path` and names it in temporaryName:
// its descriptor, or -1 with `error` set. The name is in place before the
// file exists, so a signal between the two finds it.
int createTemporaryBeside(const std::string& path, std::string& error) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string pattern = folder + "." + base + ".vantrel-engine-XXXXXX";
  // The terminating zero must fit too, so a pattern of exactly the array's size is refused.
  if (pattern.size() >= sizeof temporaryName) {
    error = path + ": the name is too long";
    return -1;
  }
  // The ending signals are held back until name and flag agree; otherwise one arriving just after
  // mkostemp would leave the file behind.
  sigset_t ending, old;
  sigemptyset(&ending);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT}) sigaddset(&ending, signal);
  sigprocmask(SIG_BLOCK, &ending, &old);
  std::memcpy(temporaryName, pattern.c_str(), pattern.size() + 1);
  // The X's are replaced in place, so temporaryName then holds the real name that unlink and
  // rename use. For "out/a.bin" it starts "out/.a.bin.", in the same folder, because rename cannot
  // cross file systems.
  const int fd = mkostemp(temporaryName, O_CLOEXEC);
  if (fd >= 0) temporaryPending = 1;
  sigprocmask(SIG_SETMASK, &old, nullptr);
  if (fd < 0) error = path + ": cannot create a file beside it: " + std::strerror(errno);
  return fd;
}

// The file replaced keeps its permissions; a new one gets those the umask
// leaves of 0666, as if it were created in place.
mode_t modeOfReplacement(const std::string& path) {
  struct stat old_file;
  if (stat(path.c_str(), &old_file) == 0) return old_file.st_mode & 07777;
  // The umask can be read only by setting it, so the second call puts it back. A mask of 022 gives
  // 0644.
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Sets `error` from errno, then removes the temporary file.
bool dropTemporary(const std::string& path, const char* what, std::string& error) {
  // The message is built first because unlink may overwrite errno.
  error = path + ": " + what + ": " + std::strerror(errno);
  unlink(temporaryName);
  temporaryPending = 0;
  return false;
}

// The order matters: permissions, contents, flush to disk, close, and only then the rename, so the
// name never refers to a partly written file. Each failing step before the rename leaves the old
// file as it was.
bool writeReplacing(const std::string& path, const Body& body, std::string& error) {
  if (path == "-") return writeToStandardOutput(body, error);
  const int fd = createTemporaryBeside(path, error);
  if (fd < 0) return false;
  auto fail = [&](const char* what) {
    dropTemporary(path, what, error);
    ::close(fd);
    return false;
  };
  // mkostemp creates the file readable and writable by its owner alone, so the mode has to be set
  // explicitly.
  if (fchmod(fd, modeOfReplacement(path)) != 0) return fail("cannot set the permissions");
  if (!body(fd)) return fail("cannot write");
  if (fdatasync(fd) != 0) return fail("cannot write");
  // After a failed close the descriptor must not be closed again, so this path skips the fail
  // helper.
  if (::close(fd) != 0) return dropTemporary(path, "cannot write", error);
  if (rename(temporaryName, path.c_str()) != 0)
    return dropTemporary(path, "cannot put the file in place", error);
  // Cleared only after the rename; a signal in between tries to unlink a name that is already
  // gone.
  temporaryPending = 0;
  return true;
}

}  // namespace
