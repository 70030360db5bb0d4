// Each way a world reaches its file, and what each leaves when one of the
// calls of its end fails, through the file-system seam (output/file_system.h):
// a refused or failed rename, a failed sync or close, a copy cut off after
// its first piece. The real calls run everywhere else, on a scratch folder.

#include "output/output_routes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "output/file_system.h"
#include "output/output_file.h"
#include "support/test_support.h"

namespace {

const char* const kFailure = "can not write test file.\n";
const std::string kOld = "the old world, which a failure must leave whole\n";

// The call made to fail, and how: the n-th call of it (from 1) sets the
// errno and fails; the others go to the system.
enum class Call { none, renameat, fdatasync, close, ftruncate, copyFileRange };
struct Fault {
  Call call = Call::none;
  int nth = 1;
  int error = EIO;
};
Fault gFault;
int gCalls = 0;

bool strikes(Call call) {
  if (gFault.call != call) return false;
  if (++gCalls != gFault.nth) return false;
  errno = gFault.error;
  return true;
}

const FileSystem kFaulty = {
    .renameat = [](int a, const char* b, int c,
                   const char* d) { return strikes(Call::renameat) ? -1 : systemFileSystem().renameat(a, b, c, d); },
    .fdatasync = [](int fd) { return strikes(Call::fdatasync) ? -1 : systemFileSystem().fdatasync(fd); },
    .close =
        [](int fd) {
          if (!strikes(Call::close)) return systemFileSystem().close(fd);
          systemFileSystem().close(fd);  // as a close that reports an error: the descriptor is gone
          errno = gFault.error;
          return -1;
        },
    .ftruncate = [](int fd,
                    off_t length) { return strikes(Call::ftruncate) ? -1 : systemFileSystem().ftruncate(fd, length); },
    .copyFileRange = [](int in, off_t* inOffset, int out, off_t* outOffset, size_t length) -> ssize_t {
      return strikes(Call::copyFileRange) ? -1 : systemFileSystem().copyFileRange(in, inOffset, out, outOffset, length);
    },
};

// The faulty calls in use for its lifetime.
struct FaultyCalls {
  explicit FaultyCalls(Fault fault) {
    gFault = fault;
    gCalls = 0;
    setFileSystemForTest(&kFaulty);
  }
  ~FaultyCalls() { setFileSystemForTest(nullptr); }
};

std::set<std::string> namesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

ino_t inodeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_ino;
}

// Three buffers and a tail: a copy takes several pieces.
std::string world() {
  std::string bytes(3 * OutputFile::kBufferSize + 101, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 23);
  return bytes;
}

enum class Start { nothing, oldFile, hardLinked };
enum class Left { world, old, empty, nothing };

struct RouteCase {
  const char* name;
  Start start;
  Fault fault;
  bool replaced;  // the route renames a temporary file (else it copies into the file)
  bool fails;
  Left left;       // what the final name holds afterwards
  bool sameInode;  // the file there is the one that was there (its identity kept)
};

TEST(OutputRoutes, EachRouteAndEachFailureOfItsEnd) {
  const RouteCase cases[] = {
      {"a new name", Start::nothing, {}, true, false, Left::world, false},
      {"an old file is replaced", Start::oldFile, {}, true, false, Left::world, false},
      {"a failed rename keeps the old file", Start::oldFile, {Call::renameat}, true, true, Left::old, true},
      {"a refused rename copies into the old file",
       Start::oldFile,
       {Call::renameat, 1, EPERM},
       true,
       false,
       Left::world,
       true},
      {"a failed rename of a new name leaves nothing",
       Start::nothing,
       {Call::renameat},
       true,
       true,
       Left::nothing,
       false},
      {"a failed sync keeps the old file", Start::oldFile, {Call::fdatasync}, true, true, Left::old, true},
      {"a failed close keeps the old file", Start::oldFile, {Call::close}, true, true, Left::old, true},
      {"a hard-linked file is copied into", Start::hardLinked, {}, false, false, Left::world, true},
      {"a copy cut off after its first piece empties the file",
       Start::hardLinked,
       {Call::copyFileRange, 2},
       false,
       true,
       Left::empty,
       true},
      {"a copy the kernel cannot make goes through the buffer",
       Start::hardLinked,
       {Call::copyFileRange, 1, EXDEV},
       false,
       false,
       Left::world,
       true},
      {"a failed cut to the new length empties the file",
       Start::hardLinked,
       {Call::ftruncate},
       false,
       true,
       Left::empty,
       true},
      {"a failed sync after the copy empties the file",
       Start::hardLinked,
       {Call::fdatasync},
       false,
       true,
       Left::empty,
       true},
      {"a failed close before the copy leaves the file whole",
       Start::hardLinked,
       {Call::close},
       false,
       true,
       Left::old,
       true},
  };
  const std::string bytes = world();
  for (const RouteCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string path = dir.path() + "/w.out";
    if (c.start != Start::nothing) dir.write("w.out", kOld);
    if (c.start == Start::hardLinked) {
      ASSERT_EQ(link(path.c_str(), (dir.path() + "/other").c_str()), 0);
    }
    const ino_t before = c.start == Start::nothing ? 0 : inodeOf(path);
    const std::set<std::string> namesBefore = namesIn(dir.path());

    RunEnded ended{0, ""};
    {
      OutputFile file;
      ASSERT_TRUE(file.open(path.c_str(), kFailure));
      EXPECT_EQ(file.replacing(), c.replaced);
      EXPECT_EQ(file.copying(), !c.replaced);
      file.append(bytes);
      FaultyCalls faulty(c.fault);
      if (c.fails) {
        ended = runEnd([&] { file.close(); });
      } else {
        file.close();
      }
    }
    EXPECT_EQ(ended.status, c.fails ? 1 : 0);
    if (c.fails) {
      EXPECT_EQ(ended.message, kFailure);
    }

    std::set<std::string> namesAfter = namesIn(dir.path());
    if (c.start == Start::nothing && c.left == Left::world) namesAfter.erase("w.out");
    EXPECT_EQ(namesAfter, namesBefore) << "no temporary file is left, and nothing else goes";
    switch (c.left) {
      case Left::world: EXPECT_TRUE(readFile(path) == bytes); break;
      case Left::old: EXPECT_EQ(readFile(path), kOld); break;
      case Left::empty: EXPECT_EQ(readFile(path), ""); break;
      case Left::nothing: EXPECT_FALSE(fileExists(path)); break;
    }
    if (c.start != Start::nothing && c.left != Left::nothing) {
      EXPECT_EQ(inodeOf(path) == before, c.sameInode);
    }
    if (c.start == Start::hardLinked) {
      EXPECT_EQ(inodeOf(dir.path() + "/other"), before);
    }
  }
}

// The route is chosen before the first byte, by what the name leads to.
TEST(OutputRoutes, TheRouteIsChosenByWhatTheNameLeadsTo) {
  ScratchDir dir;
  dir.write("old", kOld);
  dir.write("linked", kOld);
  ASSERT_EQ(link((dir.path() + "/linked").c_str(), (dir.path() + "/linked2").c_str()), 0);
  ASSERT_EQ(mkfifo((dir.path() + "/fifo").c_str(), 0600), 0);
  struct Row {
    std::string path;
    int index;  // the alternative of OutputRoute
    bool madeByTheRun;
  };
  const Row rows[] = {
      {dir.path() + "/new", 1, true},
      {dir.path() + "/old", 1, true},
      {dir.path() + "/linked", 2, true},
      {"/dev/null", 4, false},
      {"-", 5, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    OutputRoute route;
    ASSERT_TRUE(openRoute(route, row.path.c_str()));
    EXPECT_EQ(static_cast<int>(route.index()), row.index);
    EXPECT_EQ(routeMadeTheFile(route), row.madeByTheRun);
    EXPECT_GE(routeFd(route), 0);
    discardRoute(route);
    EXPECT_EQ(route.index(), 0u);
  }
  EXPECT_EQ(readFile(dir.path() + "/old"), kOld);
  EXPECT_EQ(readFile(dir.path() + "/linked"), kOld);
  EXPECT_FALSE(fileExists(dir.path() + "/new"));
  OutputRoute none;
  EXPECT_FALSE(openRoute(none, (dir.path() + "/missing/x").c_str()));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(none.index(), 0u);
}

}  // namespace
