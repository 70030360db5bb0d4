// The output file inside the test process: where the bytes go (a temporary
// file renamed over the name, or the file itself), that they arrive whole and
// in order through every buffer, and what a failure or an early end leaves.

#include "output/output_file.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace {

const char* const kFailure = "can not write test file.\n";
const char* const kOld = "the old file, which must survive\n";

// Deterministic bytes that differ from one buffer to the next, so that a
// buffer written twice, out of place or while it was being refilled shows.
std::string pattern(size_t size) {
  std::string text(size, '\0');
  uint64_t state = 0x9E3779B97F4A7C15ull;
  for (size_t i = 0; i < size; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    text[i] = static_cast<char>('a' + (state >> 59));
  }
  return text;
}

// Writes `bytes` through reserve()/commit() and append() in changing pieces.
void writeAll(OutputFile& file, const std::string& bytes) {
  size_t at = 0;
  for (size_t turn = 0; at < bytes.size(); ++turn) {
    size_t piece = std::min(bytes.size() - at, size_t{1} + (turn * 7919) % 5000);
    if (turn % 2 == 0) {
      char* out = file.reserve(piece);
      std::memcpy(out, bytes.data() + at, piece);
      file.commit(out + piece);
    } else {
      file.append(bytes.data() + at, piece);
    }
    at += piece;
  }
}

std::set<std::string> namesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

struct stat statusOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info;
}

std::string linkTarget(const std::string& path) {
  std::error_code error;
  return std::filesystem::read_symlink(path, error).string();
}

mode_t currentUmask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// Lowers the soft file size limit for its lifetime: a write past it fails
// (OutputFile ignores SIGXFSZ itself; without that the test process dies).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    struct rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }

 private:
  struct rlimit saved_;
};

const size_t kLarge = 5 * OutputFile::kBufferSize + 17;  // several buffers, an odd tail

struct Placement {
  std::string name;
  std::function<std::string(const ScratchDir&)> setUp;  // returns the name to open
  bool replaced;                                        // through a temporary file renamed over it
  std::string result;                                   // the file that must hold the bytes
  bool copied = false;                                  // through a temporary file copied into it
};

TEST(OutputFile, WhereTheBytesGo) {
  const Placement cases[] = {
      {"a new file", [](const ScratchDir&) { return std::string("w.wrl"); }, true, "w.wrl"},
      {"an existing file",
       [](const ScratchDir& d) {
         d.write("w.wrl", kOld);
         return std::string("w.wrl");
       },
       true, "w.wrl"},
      {"a link to a file",
       [](const ScratchDir& d) {
         d.write("w.wrl", kOld);
         EXPECT_EQ(symlink("w.wrl", (d.path() + "/link.wrl").c_str()), 0);
         return std::string("link.wrl");
       },
       true, "w.wrl"},
      {"links through folders, relative",
       [](const ScratchDir& d) {
         mkdir((d.path() + "/a").c_str(), 0755);
         mkdir((d.path() + "/b").c_str(), 0755);
         d.write("b/w.wrl", kOld);
         EXPECT_EQ(symlink("../b/second.wrl", (d.path() + "/a/first.wrl").c_str()), 0);
         EXPECT_EQ(symlink("w.wrl", (d.path() + "/b/second.wrl").c_str()), 0);
         return std::string("a/first.wrl");
       },
       true, "b/w.wrl"},
      {"a link to nothing yet",
       [](const ScratchDir& d) {
         EXPECT_EQ(symlink("new.wrl", (d.path() + "/link.wrl").c_str()), 0);
         return std::string("link.wrl");
       },
       true, "new.wrl"},
      {"a file with two names",
       [](const ScratchDir& d) {
         d.write("w.wrl", kOld);
         EXPECT_EQ(link((d.path() + "/w.wrl").c_str(), (d.path() + "/h.wrl").c_str()), 0);
         return std::string("w.wrl");
       },
       false, "h.wrl", true},
      {"a file named through /proc",
       [](const ScratchDir& d) {
         std::string path = d.write("w.wrl", kOld);
         static int fd = -1;
         if (fd >= 0) ::close(fd);
         fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
         return "/proc/self/fd/" + std::to_string(fd);
       },
       false, "w.wrl"},
  };
  const std::string bytes = pattern(kLarge);
  for (const Placement& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    std::string name = c.setUp(dir);
    std::string path = name[0] == '/' ? name : dir.path() + "/" + name;
    std::string result = dir.path() + "/" + c.result;
    bool existed = fileExists(result);
    ino_t inodeBefore = existed ? statusOf(result).st_ino : 0;
    std::string linkBefore = linkTarget(path);
    {
      OutputFile file;
      ASSERT_TRUE(file.open(path.c_str(), kFailure));
      EXPECT_EQ(file.replacing(), c.replaced);
      EXPECT_EQ(file.copying(), c.copied);
      writeAll(file, bytes);
      if ((c.replaced || c.copied) && existed) {
        EXPECT_EQ(readFile(result), kOld);  // untouched until the end
      }
      file.close();
    }
    EXPECT_EQ(readFile(result), bytes);
    EXPECT_EQ(readFile(path), bytes);
    EXPECT_EQ(linkTarget(path), linkBefore);  // a link stays the link it was
    if (existed) {
      // A replacement is a new file; in place it is the same one.
      EXPECT_EQ(statusOf(result).st_ino == inodeBefore, !c.replaced);
    }
    for (const std::string& entry : namesIn(dir.path())) {
      EXPECT_EQ(entry.find(".vantrel-"), std::string::npos) << entry;
    }
  }
}

TEST(OutputFile, TheTemporaryFileLiesBesideTheTarget) {
  ScratchDir dir;
  std::string path = dir.write("w.wrl", kOld);
  OutputFile file;
  ASSERT_TRUE(file.open(path.c_str(), kFailure));
  const std::string& temporary = file.temporaryName();
  EXPECT_EQ(temporary.rfind(".w.wrl.vantrel-", 0), 0u) << temporary;
  EXPECT_EQ(temporary.size(), std::string(".w.wrl.vantrel-").size() + 6);
  EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"w.wrl", temporary}));
  file.append("new\n");
  file.close();
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"w.wrl"});
  EXPECT_EQ(readFile(path), "new\n");
}

TEST(OutputFile, ALongNameGetsAShortenedTemporaryName) {
  ScratchDir dir;
  std::string name = std::string(250, 'n') + ".wrl";  // 254 bytes: the longest is 255
  std::string path = dir.path() + "/" + name;
  OutputFile file;
  ASSERT_TRUE(file.open(path.c_str(), kFailure));
  EXPECT_TRUE(file.replacing());
  EXPECT_LE(file.temporaryName().size(), 255u);
  file.append("x");
  file.close();
  EXPECT_EQ(readFile(path), "x");
}

TEST(OutputFile, PermissionBits) {
  for (mode_t mode : std::initializer_list<mode_t>{0640, 0604, 0755, 0600}) {
    SCOPED_TRACE(mode);
    ScratchDir dir;
    std::string path = dir.write("w.wrl", kOld);
    chmod(path.c_str(), mode);
    OutputFile file;
    ASSERT_TRUE(file.open(path.c_str(), kFailure));
    file.append("new\n");
    file.close();
    EXPECT_EQ(statusOf(path).st_mode & 07777, mode);
  }
  ScratchDir dir;
  std::string path = dir.path() + "/new.wrl";
  OutputFile file;
  ASSERT_TRUE(file.open(path.c_str(), kFailure));
  file.close();
  EXPECT_EQ(statusOf(path).st_mode & 07777, 0666 & ~currentUmask());
}

TEST(OutputFile, EndingBeforeCloseKeepsTheOldFile) {
  for (bool existed : {false, true}) {
    SCOPED_TRACE(existed ? "existing file" : "new file");
    ScratchDir dir;
    std::string path = dir.path() + "/w.wrl";
    if (existed) dir.write("w.wrl", kOld);
    {
      OutputFile file;
      ASSERT_TRUE(file.open(path.c_str(), kFailure));
      writeAll(file, pattern(kLarge));
    }  // destroyed without close(): the run ended early
    EXPECT_EQ(namesIn(dir.path()), existed ? std::set<std::string>{"w.wrl"} : std::set<std::string>{});
    if (existed) {
      EXPECT_EQ(readFile(path), kOld);
    }
  }
}

TEST(OutputFile, NamesThatCannotBeOpened) {
  ScratchDir dir;
  mkdir((dir.path() + "/folder").c_str(), 0755);
  EXPECT_EQ(symlink("loop.wrl", (dir.path() + "/loop.wrl").c_str()), 0);
  for (std::string name : {"no/such/folder/w.wrl", "folder", "loop.wrl", "folder/"}) {
    SCOPED_TRACE(name);
    OutputFile file;
    EXPECT_FALSE(file.open((dir.path() + "/" + name).c_str(), kFailure));
  }
  EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"folder", "loop.wrl"}));
  EXPECT_TRUE(namesIn(dir.path() + "/folder").empty());
}

struct Failure {
  std::string name;
  std::function<std::string(const ScratchDir&)> setUp;  // returns the path to open
  std::function<void(const ScratchDir&)> check;         // what is left
};

TEST(OutputFile, AFailedWriteLeavesNoCutOffFile) {
  const Failure cases[] = {
      {"a new file", [](const ScratchDir& d) { return d.path() + "/w.wrl"; },
       [](const ScratchDir& d) { EXPECT_TRUE(namesIn(d.path()).empty()); }},
      {"an existing file", [](const ScratchDir& d) { return d.write("w.wrl", kOld); },
       [](const ScratchDir& d) {
         EXPECT_EQ(namesIn(d.path()), std::set<std::string>{"w.wrl"});
         EXPECT_EQ(readFile(d.path() + "/w.wrl"), kOld);
       }},
      {"a link to an existing file",
       [](const ScratchDir& d) {
         d.write("w.wrl", kOld);
         EXPECT_EQ(symlink("w.wrl", (d.path() + "/link.wrl").c_str()), 0);
         return d.path() + "/link.wrl";
       },
       [](const ScratchDir& d) {
         EXPECT_EQ(namesIn(d.path()), (std::set<std::string>{"link.wrl", "w.wrl"}));
         EXPECT_EQ(linkTarget(d.path() + "/link.wrl"), "w.wrl");
         EXPECT_EQ(readFile(d.path() + "/w.wrl"), kOld);
       }},
      {"a link to nothing yet",
       [](const ScratchDir& d) {
         EXPECT_EQ(symlink("w.wrl", (d.path() + "/link.wrl").c_str()), 0);
         return d.path() + "/link.wrl";
       },
       [](const ScratchDir& d) {
         EXPECT_EQ(namesIn(d.path()), std::set<std::string>{"link.wrl"});
         EXPECT_EQ(linkTarget(d.path() + "/link.wrl"), "w.wrl");
       }},
      // Copied into at the end, so never reached: the file and both its
      // names stay, with the old bytes.
      {"a file with two names",
       [](const ScratchDir& d) {
         d.write("w.wrl", kOld);
         EXPECT_EQ(link((d.path() + "/w.wrl").c_str(), (d.path() + "/h.wrl").c_str()), 0);
         return d.path() + "/w.wrl";
       },
       [](const ScratchDir& d) {
         EXPECT_EQ(namesIn(d.path()), (std::set<std::string>{"h.wrl", "w.wrl"}));
         EXPECT_EQ(statusOf(d.path() + "/w.wrl").st_nlink, 2u);
         EXPECT_EQ(readFile(d.path() + "/h.wrl"), kOld);
       }},
  };
  for (bool atTheEnd : {false, true}) {
    for (const Failure& c : cases) {
      SCOPED_TRACE(c.name + (atTheEnd ? ", failing at the last bytes" : ", failing midway"));
      ScratchDir dir;
      std::string path = c.setUp(dir);
      RunEnded ended = runEnd([&] {
        FileSizeLimit limit(atTheEnd ? kLarge - 1 : 2 * OutputFile::kBufferSize + 5);
        OutputFile file;
        ASSERT_TRUE(file.open(path.c_str(), kFailure));
        writeAll(file, pattern(kLarge));
        file.close();
      });
      EXPECT_EQ(ended.status, 1);
      EXPECT_EQ(ended.message, kFailure);
      c.check(dir);
    }
  }
}

// Placement: bytes placed at their offsets, from several threads and in any
// order, land in their places, and what is appended afterwards follows them,
// whether or not room was planned; placed bytes at the very end count in
// the file's length. Both a replacement and a copy into a file of two names
// take them; a pipe does not.
TEST(OutputFile, PlacedBytesLandAtTheirOffsets) {
  const std::string bytes = pattern(kLarge);
  const size_t placedAt = 1000;
  const size_t placedLength = 3 * OutputFile::kBufferSize + 11;
  for (bool twoNames : {false, true}) {
    for (bool atTheEnd : {false, true}) {
      SCOPED_TRACE(std::string(twoNames ? "copied" : "replaced") + (atTheEnd ? ", placed at the end" : ""));
      ScratchDir dir;
      std::string path = dir.write("w.glb", kOld);
      if (twoNames) {
        EXPECT_EQ(link(path.c_str(), (dir.path() + "/h.glb").c_str()), 0);
      }
      const size_t end = atTheEnd ? placedAt + placedLength : bytes.size();
      {
        OutputFile file;
        ASSERT_TRUE(file.open(path.c_str(), kFailure));
        ASSERT_TRUE(file.canPlace());
        file.append(bytes.data(), placedAt);
        const uint64_t at = file.beginPlacing(atTheEnd ? placedLength : 0);
        EXPECT_EQ(at, placedAt);
        // The second half from two threads, then the first half, one piece
        // after another with its room reserved as it goes.
        const size_t half = placedLength / 2;
        std::vector<std::thread> threads;
        bool placed[2] = {false, false};
        for (size_t t = 0; t < 2; ++t) {
          threads.emplace_back([&, t] {
            const size_t from = half + t * (placedLength - half) / 2;
            const size_t to = half + (t + 1) * (placedLength - half) / 2;
            placed[t] = file.place(at + from, bytes.data() + placedAt + from, to - from);
          });
        }
        for (std::thread& thread : threads) thread.join();
        EXPECT_TRUE(placed[0] && placed[1]);
        for (size_t from = 0; from < half; from += 4096) {
          const size_t length = std::min<size_t>(4096, half - from);
          file.placedUpTo(at + from + length);
          ASSERT_TRUE(file.place(at + from, bytes.data() + placedAt + from, length));
        }
        file.endPlacing(placedLength, false);
        file.append(bytes.data() + placedAt + placedLength, end - placedAt - placedLength);
        file.close();
      }
      EXPECT_EQ(readFile(path), bytes.substr(0, end));
    }
  }
  ScratchDir dir;
  std::string fifo = dir.path() + "/pipe.glb";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  {
    OutputFile file;
    ASSERT_TRUE(file.open(fifo.c_str(), kFailure));
    EXPECT_FALSE(file.canPlace());
    file.close();
  }
  ::close(reader);
}

// A placing that fails (a size limit below its end) is a failed write: the
// run ends with the message and the old file stays.
TEST(OutputFile, AFailedPlacingIsAFailedWrite) {
  ScratchDir dir;
  std::string path = dir.write("w.glb", kOld);
  const std::string bytes = pattern(kLarge);
  RunEnded ended = runEnd([&] {
    FileSizeLimit limit(kLarge - 1);
    OutputFile file;
    ASSERT_TRUE(file.open(path.c_str(), kFailure));
    const uint64_t at = file.beginPlacing(kLarge);
    file.endPlacing(kLarge, !file.place(at, bytes.data(), kLarge));
    file.close();
  });
  EXPECT_EQ(ended.status, 1);
  EXPECT_EQ(ended.message, kFailure);
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"w.glb"});
  EXPECT_EQ(readFile(path), kOld);
}

// With every slot for temporary files taken (a run opens one or two
// outputs; eight are kept), a new file is created in place, and a failure
// removes it: the run made it.
TEST(OutputFile, AFileCreatedInPlaceIsRemovedAfterAFailure) {
  ScratchDir dir;
  std::vector<OutputFile> others(8);
  for (size_t i = 0; i < others.size(); ++i) {
    ASSERT_TRUE(others[i].open((dir.path() + "/other" + std::to_string(i)).c_str(), kFailure));
  }
  std::string path = dir.path() + "/w.wrl";
  RunEnded ended = runEnd([&] {
    FileSizeLimit limit(2 * OutputFile::kBufferSize + 5);
    OutputFile file;
    ASSERT_TRUE(file.open(path.c_str(), kFailure));
    EXPECT_FALSE(file.replacing());
    EXPECT_TRUE(fileExists(path));
    writeAll(file, pattern(kLarge));
    file.close();
  });
  EXPECT_EQ(ended.message, kFailure);
  EXPECT_FALSE(fileExists(path));
  for (OutputFile& other : others) other.close();
  EXPECT_EQ(namesIn(dir.path()).size(), others.size());
}

TEST(OutputFile, AFullDeviceIsAFailureAndStays) {
  RunEnded ended = runEnd([] {
    OutputFile file;
    ASSERT_TRUE(file.open("/dev/full", kFailure));
    EXPECT_FALSE(file.replacing());
    file.append("x");
    file.close();
  });
  EXPECT_EQ(ended.message, kFailure);
  EXPECT_TRUE(S_ISCHR(statusOf("/dev/full").st_mode));
}

TEST(OutputFile, AFifoIsWrittenInPlace) {
  ScratchDir dir;
  std::string path = dir.path() + "/pipe.wrl";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  {
    OutputFile file;
    ASSERT_TRUE(file.open(path.c_str(), kFailure));
    EXPECT_FALSE(file.replacing());
    file.append("through the pipe\n");
    file.close();
  }
  char text[64];
  ssize_t got = read(reader, text, sizeof text);
  ::close(reader);
  EXPECT_EQ(std::string(text, static_cast<size_t>(std::max<ssize_t>(got, 0))), "through the pipe\n");
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"pipe.wrl"});
}

// The kernel's asynchronous writes are what a file the run makes gets where
// the kernel allows them (elsewhere this is a skip: the plain writes carry
// the same bytes, as the end-to-end tests check); a file written in place
// through /proc, which may be one of /proc's own, is written plainly.
TEST(OutputFile, FilesTheRunMakesGetAsynchronousWrites) {
  ScratchDir dir;
  std::string existing = dir.write("existing.wrl", kOld);
  int held = ::open(existing.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  bool async[2];
  for (bool made : {true, false}) {
    std::string path = made ? dir.path() + "/w.wrl" : "/proc/self/fd/" + std::to_string(held);
    OutputFile file;
    ASSERT_TRUE(file.open(path.c_str(), kFailure));
    writeAll(file, pattern(kLarge));
    async[made] = file.asynchronous();
    file.close();
    EXPECT_EQ(readFile(path), pattern(kLarge));
  }
  ::close(held);
  EXPECT_FALSE(async[false]);
  if (!async[true]) GTEST_SKIP() << "io_uring is not available here: the plain writes were used";
}

// A signal that ends the run, in a child process: the temporary file goes,
// the old file stays, and the child dies of that same signal.
int endBySignal(const std::string& path, int signal, bool ignoredBefore) {
  pid_t child = fork();
  if (child == 0) {
    struct rlimit noCore {
      0, 0
    };
    setrlimit(RLIMIT_CORE, &noCore);  // a signal that dumps a core leaves none here
    std::signal(signal, ignoredBefore ? SIG_IGN : SIG_DFL);
    OutputFile file;
    if (!file.open(path.c_str(), kFailure)) _exit(3);
    writeAll(file, pattern(kLarge));
    raise(signal);
    file.close();
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

TEST(OutputFile, EndingSignalsRemoveTheTemporaryFile) {
  // Every signal whose default ends the process, those that dump a core
  // (SIGQUIT, SIGXCPU, SIGABRT, SIGSEGV sent by kill...) too.
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF, SIGPWR,
                     SIGIO, SIGSTKFLT, SIGABRT, SIGSEGV, SIGBUS, SIGSYS, SIGRTMIN, SIGRTMAX}) {
    SCOPED_TRACE(strsignal(signal));
    ScratchDir dir;
    std::string path = dir.write("w.wrl", kOld);
    EXPECT_EQ(endBySignal(path, signal, false), 128 + signal);
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"w.wrl"});
    EXPECT_EQ(readFile(path), kOld);
    // Ignored before (as nohup does): it stays ignored and the file is made.
    EXPECT_EQ(endBySignal(path, signal, true), 0);
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"w.wrl"});
    EXPECT_EQ(readFile(path), pattern(kLarge));
  }
}

}  // namespace
