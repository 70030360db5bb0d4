// End-to-end runs of the real vantrel binary on what it is given to read:
// names with white space, lines far larger than the memory a run may take,
// inputs of unknown size (a FIFO, a device), and --help and --version whose
// standard output fails. Every row checks the exit status, the exact
// message, and that nothing in the folder changed but the world it names.

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/launch.h"
#include "support/test_support.h"

namespace {

// Where the child's standard output goes.
enum class Output { pipe, devFull, closed };

// Runs vantrel in `folder` with `words` after the program's name
// (support/launch.h), its standard error captured. A run is ended after a
// minute, and (outside sanitizer builds, which reserve far more address
// space) it may not map more than 2 GiB: a reader that holds what it should
// skip fails here instead of filling the machine's memory.
Result run(const std::string& folder, const std::vector<std::string>& words, Output output = Output::pipe) {
  Launch launch{folder, words};
  launch.captureStderr = true;
  launch.timeLimitSeconds = 60;
#ifndef VANTREL_SANITIZED
  launch.addressSpaceLimit = rlim_t{2} << 30;
#endif
  int full = -1;
  if (output == Output::devFull) launch.stdoutFd = full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (output == Output::closed) launch.stdoutFd = kClosedStdout;
  Result result = ::run(launch);
  if (full >= 0) close(full);
  return result;
}

// Every entry of a folder and its sub-folders: its kind and inode, the size
// and change time of a file or link, and the bytes of a small file or the
// target of a link.
using Snapshot = std::map<std::string, std::string>;

Snapshot snapshot(const std::string& folder) {
  Snapshot entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    std::string path = entry.path().string();
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) continue;
    std::string facts = std::to_string(info.st_mode) + " " + std::to_string(info.st_ino);
    // A folder changes with its entries, which are checked one by one; a
    // FIFO's times change with the reads and writes through it.
    if (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)) {
      facts += " " + std::to_string(info.st_size) + " " + std::to_string(info.st_mtim.tv_sec) + "." +
               std::to_string(info.st_mtim.tv_nsec);
    }
    if (S_ISREG(info.st_mode) && info.st_size < (1 << 20)) facts += "\n" + readFile(path);
    if (S_ISLNK(info.st_mode)) facts += " -> " + std::filesystem::read_symlink(entry.path()).string();
    entries[path.substr(folder.size() + 1)] = facts;
  }
  return entries;
}

// Checks that `after` differs from `before` only in `written` (each of which
// must exist after the run), and that nothing else appeared or went.
void expectOnlyWritten(const Snapshot& before, const Snapshot& after, const std::vector<std::string>& written) {
  Snapshot expected = before;
  for (const std::string& name : written) {
    EXPECT_EQ(after.count(name), 1u) << name << " was not written";
    expected.erase(name);
  }
  Snapshot rest = after;
  for (const std::string& name : written) rest.erase(name);
  for (const auto& [name, facts] : expected) {
    auto found = rest.find(name);
    if (found == rest.end()) {
      ADD_FAILURE() << name << " is gone";
    } else {
      EXPECT_TRUE(found->second == facts) << name << " changed: " << found->second.substr(0, 200);
    }
  }
  for (const auto& [name, facts] : rest) {
    if (expected.count(name) == 0) ADD_FAILURE() << name << " appeared";
  }
}

const char* const kSmall = "2 1\n0 0 0 2\n1 1 1 1\n";
const char* const kSentinel = "an older file, which must survive\n";
const std::string kTypeError = "file type errors. please input 3dlayout file.\n";

// The world of kSmall, written with plain names.
std::string smallWorld() {
  static const std::string world = [] {
    ScratchDir dir;
    dir.write("g.uugxyz", kSmall);
    Result r = run(dir.path(), {"-in", "g.uugxyz"});
    return r.status == 0 ? readFile(dir.path() + "/g.wrl") : std::string("no world");
  }();
  return world;
}

struct NameRow {
  std::string name;
  std::vector<std::string> files;  // made in the folder first: layouts get kSmall, others kSentinel
  std::vector<std::string> words;
  int status;
  std::string out;
  std::string world;  // the file that gets the world; empty for a refusal
};

TEST(EndToEndInput, NamesKeepTheirInnerWhiteSpace) {
  const NameRow rows[] = {
      {"input with a blank",
       {"my graph.uugxyz", "graph.uugxyz", "my"},
       {"-in", "my graph.uugxyz"},
       0,
       "",
       "my graph.wrl"},
      {"output with a blank beside a file named by its first word",
       {"g.uugxyz", "notes"},
       {"-in", "g.uugxyz", "-out", "notes world.wrl"},
       0,
       "",
       "notes world.wrl"},
      {"folder with blanks", {"old maps/g 7.uugxyz"}, {"-in", "old maps/g 7.uugxyz"}, 0, "", "old maps/g 7.wrl"},
      {"white space around the input trimmed",
       {"my graph.uugxyz"},
       {"-in", " \t my graph.uugxyz \r\n"},
       0,
       "",
       "my graph.wrl"},
      {"white space around the output trimmed",
       {"g.uugxyz", "w.wrl"},
       {"-in", "g.uugxyz", "-out", "\v w.wrl \f"},
       0,
       "",
       "w.wrl"},
      {"an input named by its first word alone does not exist",
       {"graph.uugxyz", "my"},
       {"-in", "my graph.uugxyz"},
       1,
       "cannot open my graph.uugxyz. \n",
       ""},
      {"the extension is the trimmed name's end", {"g.uugxyz", "g.wrl"}, {"-in", "g.uugxyz x"}, 1, kTypeError, ""},
      {"a blank value changes nothing", {"g.uugxyz", "g.wrl"}, {"-in", "g.uugxyz", "-out", "   "}, 0, "", "g.wrl"},
  };
  for (const NameRow& row : rows) {
    SCOPED_TRACE(row.name);
    ScratchDir dir;
    for (const std::string& file : row.files) {
      std::filesystem::create_directories(std::filesystem::path(dir.path() + "/" + file).parent_path());
      dir.write(file, file.ends_with(".uugxyz") ? kSmall : kSentinel);
    }
    Snapshot before = snapshot(dir.path());
    Result r = run(dir.path(), row.words);
    EXPECT_EQ(r.status, row.status);
    EXPECT_EQ(r.out, row.out);
    // A layout that cannot be opened: the reason, on standard error.
    std::string missing = row.out.rfind("cannot open ", 0) == 0 ? row.out.substr(12, row.out.size() - 15) : "";
    EXPECT_EQ(r.err, missing.empty() ? "" : "vantrel: " + missing + ": No such file or directory\n");
    if (row.world.empty()) {
      expectOnlyWritten(before, snapshot(dir.path()), {});
    } else {
      EXPECT_EQ(readFile(dir.path() + "/" + row.world), smallWorld());
      expectOnlyWritten(before, snapshot(dir.path()), {row.world});
    }
  }
}

struct ControlNameRow {
  std::string name;
  std::string file;     // made in the folder first, unless empty
  std::string content;  // its bytes
  std::vector<std::string> words;
  std::string out;  // the one line the run ends with
};

TEST(EndToEndInput, ControlCharactersInNamesAreShownEscaped) {
  const std::string header = ":1: header must begin with two integers, the node count and the edge count\n";
  const ControlNameRow rows[] = {
      {"a newline, no such file", "", "", {"-in", "a\nb.uugxyz"}, "cannot open a\\nb.uugxyz. \n"},
      {"a newline, a refused line", "a\nb.uugxyz", "x\n", {"-in", "a\nb.uugxyz"}, "a\\nb.uugxyz" + header},
      {"a tab and an escape sequence",
       "t\tx\x1b[31m.uugxyz",
       "x\n",
       {"-in", "t\tx\x1b[31m.uugxyz"},
       "t\\tx\\x1b[31m.uugxyz" + header},
      {"a carriage return and a delete",
       "r\rd\x7f.uugxyz",
       "x\n",
       {"-in", "r\rd\x7f.uugxyz"},
       "r\\rd\\x7f.uugxyz" + header},
      {"the same file, both names",
       "a\nb.uugxyz",
       kSmall,
       {"-in", "a\nb.uugxyz", "-out", "./a\nb.uugxyz"},
       "a\\nb.uugxyz: output ./a\\nb.uugxyz is the same file as the input\n"},
      {"coordinates too far apart",
       "a\nb.uugxyz",
       "2 0\n-1e308 0 0\n1e308 0 0\n",
       {"-in", "a\nb.uugxyz"},
       "a\\nb.uugxyz: coordinates lie too far apart to be fitted into the scene\n"},
      {"a backslash is doubled, UTF-8 stays as it is",
       "",
       "",
       {"-in", "\xc3\xa9\\n.uugxyz"},
       "cannot open \xc3\xa9\\\\n.uugxyz. \n"},
      {"a C1 control, a byte that is not UTF-8 and a right-to-left override",
       "",
       "",
       {"-in",
        "\xc2\x9b"
        "2J\xff\xe2\x80\xae.uugxyz"},
       "cannot open \\x9b2J\\xff\\u202e.uugxyz. \n"},
  };
  for (const ControlNameRow& row : rows) {
    SCOPED_TRACE(row.name);
    ScratchDir dir;
    if (!row.file.empty()) dir.write(row.file, row.content);
    Snapshot before = snapshot(dir.path());
    Result r = run(dir.path(), row.words);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, row.out);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);
    expectOnlyWritten(before, snapshot(dir.path()), {});
  }
}

// Writes `size` bytes of `fill` to `fd` in large pieces, so that the test
// process itself never holds the file.
void writeRun(int fd, std::string_view fill, size_t size) {
  std::string piece;
  while (piece.size() < (size_t{1} << 20)) piece += fill;
  for (size_t left = size; left > 0;) {
    size_t part = std::min(left, piece.size());
    if (write(fd, piece.data(), part) != static_cast<ssize_t>(part)) std::abort();
    left -= part;
  }
}

void writeText(int fd, std::string_view text) {
  if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
}

constexpr size_t kHugeLine = size_t{300} << 20;  // 300 MiB
constexpr long kPeakLimitKiB = 64 << 10;         // far below the line's size

struct HugeRow {
  std::string name;
  std::string before;  // the layout's text before the run of filler bytes
  std::string fill;    // repeated
  std::string after;   // and after it
};

TEST(EndToEndInput, BytesThatAreNotUsedAreNotHeld) {
  // Each layout is kSmall with 300 MiB that the reader passes over; the run
  // takes no more memory than it does for kSmall alone.
  const HugeRow rows[] = {
      {"a comment line", "%", "x", "\n" + std::string(kSmall)},
      {"the rest of a line after a zero byte", std::string("2 1\n0 0 0 2\0", 12), "x", "\n1 1 1 1\n"},
      {"the rest of a line after the end of its list", "2 1\n0 0 0 2\r", "7", "\n1 1 1 1\n"},
      {"the rest of the header line", "2 1 ", "x", "\n0 0 0 2\n1 1 1 1\n"},
      // Separators are passed over as they come, wherever they stand.
      {"blanks after the last id", "2 1\n0 0 0 2", " ", "\n1 1 1 1\n"},
      {"blanks before the first coordinate", "2 1\n", " ", "0 0 0 2\n1 1 1 1\n"},
      {"blanks between two coordinates", "2 1\n0 0", "\t", "0 2\n1 1 1 1\n"},
      {"blanks before the first id", "2 1\n0 0 0", " ", "2\n1 1 1 1\n"},
      {"commas, tabs and blanks after the last id", "2 1\n0 0 0 2", ", \t,,", "\n1 1 1 1\n"},
      {"commas and blanks after the last line's last id", "2 1\n0 0 0 2\n1 1 1 1", " ,", ""},
  };
  for (const HugeRow& row : rows) {
    SCOPED_TRACE(row.name);
    ScratchDir dir;
    {
      int fd = open((dir.path() + "/g.uugxyz").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ASSERT_GE(fd, 0);
      writeText(fd, row.before);
      writeRun(fd, row.fill, kHugeLine);
      writeText(fd, row.after);
      close(fd);
    }
    Snapshot before = snapshot(dir.path());
    Result r = run(dir.path(), {"-in", "g.uugxyz"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_LT(r.peakKiB, kPeakLimitKiB);
    EXPECT_EQ(readFile(dir.path() + "/g.wrl"), smallWorld());
    expectOnlyWritten(before, snapshot(dir.path()), {"g.wrl"});
  }
}

TEST(EndToEndInput, AnEndlessRunOfZeroBytesIsRefusedAtItsFirstLine) {
  ScratchDir dir;
  ASSERT_EQ(symlink("/dev/zero", (dir.path() + "/z.uugxyz").c_str()), 0);
  dir.write("z.wrl", kSentinel);
  Snapshot before = snapshot(dir.path());
  Result r = run(dir.path(), {"-in", "z.uugxyz"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "z.uugxyz:1: header must begin with two integers, the node count and the edge count\n");
  EXPECT_LT(r.peakKiB, kPeakLimitKiB);
  expectOnlyWritten(before, snapshot(dir.path()), {});
}

// Feeds a FIFO from a second thread while vantrel reads it: `feed` writes to
// the descriptor until it is done or the reader has gone.
struct FifoFeeder {
  std::string path;
  std::atomic<bool> opened{false};
  std::thread thread;

  FifoFeeder(const std::string& fifo, std::function<void(int)> feed) : path(fifo) {
    thread = std::thread([this, feed] {
      // A reader that stops early makes the writes fail; that must not
      // raise SIGPIPE in the test process.
      sigset_t pipeSignal;
      sigemptyset(&pipeSignal);
      sigaddset(&pipeSignal, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
      int fd = open(path.c_str(), O_WRONLY);
      opened = true;
      if (fd >= 0) {
        feed(fd);
        close(fd);
      }
    });
  }
  ~FifoFeeder() {
    // A run that never opened the FIFO leaves the writer waiting for a
    // reader: be that reader, for a moment.
    if (!opened) {
      int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
      while (!opened) std::this_thread::yield();
      if (fd >= 0) close(fd);
    }
    thread.join();
  }
};

// Writes `text`, then (when `endless`) zero bytes until the reader goes.
std::function<void(int)> feedText(std::string text, bool endless = false) {
  return [text, endless](int fd) {
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return;
    std::string zeros(65536, '\0');
    while (endless && write(fd, zeros.data(), zeros.size()) > 0) {
    }
  };
}

struct FifoRow {
  std::string name;
  std::function<void(int)> feed;
  int status;
  std::string out;  // empty for a world
};

TEST(EndToEndInput, AFifoIsReadAsFarAsItIsUsed) {
  const FifoRow rows[] = {
      {"a false huge node count", feedText("2147483647 0\n0 0 0\n1 1 1\n"), 1,
       "x.uugxyz: file ends after 2 of 2147483647 node lines\n"},
      {"false huge counts", feedText("2147483647 2147483647\n0 0 0 2\n1 1 1 1\n"), 1,
       "x.uugxyz: file ends after 2 of 2147483647 node lines\n"},
      {"a false huge node count and a bad line", feedText("2147483647 0\n0 0 0\n1 1\n"), 1,
       "x.uugxyz:3: node line needs three coordinates x y z, found 2\n"},
      {"a layout", feedText(kSmall), 0, ""},
      {"a layout whose last line goes on with zero bytes without end", feedText("2 1\n0 0 0 2\n1 1 1 1", true), 0, ""},
  };
  for (const FifoRow& row : rows) {
    SCOPED_TRACE(row.name);
    ScratchDir dir;
    std::string fifo = dir.path() + "/x.uugxyz";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    if (row.status != 0) dir.write("x.wrl", kSentinel);
    Snapshot before = snapshot(dir.path());
    Result r;
    {
      FifoFeeder feeder(fifo, row.feed);
      r = run(dir.path(), {"-in", "x.uugxyz"});
    }
    EXPECT_EQ(r.status, row.status);
    EXPECT_EQ(r.out, row.out);
    EXPECT_LT(r.peakKiB, kPeakLimitKiB);
    if (row.status == 0) {
      EXPECT_EQ(readFile(dir.path() + "/x.wrl"), smallWorld());
      expectOnlyWritten(before, snapshot(dir.path()), {"x.wrl"});
    } else {
      expectOnlyWritten(before, snapshot(dir.path()), {});
    }
  }
}

struct TextRow {
  std::string name;
  std::vector<std::string> words;
  Output output;
  int status;
  std::string err;
};

TEST(EndToEndInput, HelpAndVersionFailWhenTheirTextIsNotWritten) {
  const TextRow rows[] = {
      {"help to a full disk", {"--help"}, Output::devFull, 1, "vantrel: write error: No space left on device\n"},
      {"version to a full disk", {"--version"}, Output::devFull, 1, "vantrel: write error: No space left on device\n"},
      {"help after a layout name",
       {"-in", "g.uugxyz", "--help"},
       Output::devFull,
       1,
       "vantrel: write error: No space left on device\n"},
      {"help with standard output closed",
       {"--help"},
       Output::closed,
       1,
       "vantrel: write error: Bad file descriptor\n"},
      {"version with standard output closed",
       {"--version"},
       Output::closed,
       1,
       "vantrel: write error: Bad file descriptor\n"},
      {"help to a pipe", {"--help"}, Output::pipe, 0, ""},
      {"version to a pipe", {"--version"}, Output::pipe, 0, ""},
  };
  for (const TextRow& row : rows) {
    SCOPED_TRACE(row.name);
    ScratchDir dir;
    dir.write("g.uugxyz", kSmall);
    dir.write("g.wrl", kSentinel);
    Snapshot before = snapshot(dir.path());
    Result r = run(dir.path(), row.words, row.output);
    EXPECT_EQ(r.status, row.status);
    EXPECT_EQ(r.err, row.err);
    if (row.output == Output::pipe) {
      EXPECT_EQ(r.out.rfind(row.words.back() == "--help" ? "Usage: vantrel " : "vantrel ", 0), 0u);
    }
    expectOnlyWritten(before, snapshot(dir.path()), {});
  }
}

}  // namespace
