// End-to-end runs of the real vantrel binary against the ways an output can
// be lost or damaged: runs that race for one name, signals in the middle of a
// large world, a size limit, a full disk behind a link, /dev/stdout, hard
// links, a read-only folder, permission bits and owners, and the kernel's
// asynchronous I/O refused. Every row checks what the run printed and how it
// ended, the output itself, and that nothing else in the folder changed and
// no temporary file is left.

#include <fcntl.h>
#include <linux/io_uring.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <poll.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/output_format.h"
#include "support/launch.h"
#include "support/test_support.h"

namespace {

const std::string kExamples = VANTREL_EXAMPLES;
const std::string kOld = "an older world, which must survive\n";
const std::string kWriteFailure = "can not write vrml file.\n";
constexpr uid_t kNobody = 65534;
#ifdef VANTREL_HAVE_LIBURING
constexpr bool kAsyncWrites = true;  // the binary was built with liburing
#else
constexpr bool kAsyncWrites = false;
#endif

// What a folder holds, entry by entry: kind, mode, owner, links, inode, size,
// a link's target, and the bytes of every file up to a few megabytes.
struct Entry {
  mode_t mode;
  uid_t uid;
  gid_t gid;
  nlink_t links;
  ino_t inode;
  off_t size;
  std::string target;
  std::string bytes;
  bool operator==(const Entry&) const = default;
};
using Snapshot = std::map<std::string, Entry>;

Snapshot snapshot(const std::string& folder) {
  Snapshot entries;
  for (const auto& item : std::filesystem::directory_iterator(folder)) {
    std::string path = item.path().string();
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) continue;
    Entry entry{info.st_mode, info.st_uid, info.st_gid, info.st_nlink, info.st_ino, info.st_size, "", ""};
    if (S_ISLNK(info.st_mode)) entry.target = std::filesystem::read_symlink(item.path()).string();
    if (S_ISREG(info.st_mode) && info.st_size < (8 << 20)) entry.bytes = readFile(path);
    entries[item.path().filename().string()] = entry;
  }
  return entries;
}

// Everything but the names in `changed` is as it was; no name is new.
void expectOnlyChanged(const Snapshot& before, const Snapshot& after, const std::vector<std::string>& changed) {
  for (const auto& [name, entry] : after) {
    EXPECT_EQ(name.find(".vantrel-"), std::string::npos) << "left behind: " << name;
    EXPECT_TRUE(before.count(name) || std::find(changed.begin(), changed.end(), name) != changed.end())
        << "new: " << name;
  }
  for (const auto& [name, entry] : before) {
    if (std::find(changed.begin(), changed.end(), name) != changed.end()) continue;
    ASSERT_TRUE(after.count(name)) << "gone: " << name;
    EXPECT_TRUE(after.at(name) == entry) << "changed: " << name;
  }
}

// A ring lattice of `nodes` nodes, each joined to the three next and the
// three before, at scattered positions: six neighbours a node, as the bench.
std::string latticeLayout(int nodes, uint64_t seed) {
  std::string text = std::to_string(nodes) + " " + std::to_string(3 * static_cast<long>(nodes)) + "\n";
  uint64_t state = seed;
  auto coordinate = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return std::to_string(static_cast<double>(state >> 11) / 9007199254740992.0 * 100.0);
  };
  for (int i = 0; i < nodes; ++i) {
    text += coordinate() + " " + coordinate() + " " + coordinate();
    for (int d : {-3, -2, -1, 1, 2, 3}) text += " " + std::to_string((i + d + nodes) % nodes + 1);
    text += "\n";
  }
  return text;
}

// Layouts made once for the whole test program.
const ScratchDir& layouts() {
  static const ScratchDir dir;
  return dir;
}

const std::string& largeLayout() {  // about 700 MB of world: long enough to be interrupted
  static const std::string path = layouts().write("large.uugxyz", latticeLayout(300000, 1));
  return path;
}

const std::string& mediumLayout(int which) {  // about 120 MB of world
  static const std::string paths[2] = {layouts().write("medium0.uugxyz", latticeLayout(50000, 2)),
                                       layouts().write("medium1.uugxyz", latticeLayout(50000, 3))};
  return paths[which];
}

const std::string kSmallLayout = kExamples + "/random3000.uugxyz";  // 6.7 MB of world

// The file of the world a plain run writes for `layout`, made once per
// layout. Worlds are compared as files: a test process that held them would
// make every fork of a run slow.
const std::string& worldOf(const std::string& layout) {
  static std::map<std::string, std::string> worlds;
  auto found = worlds.find(layout);
  if (found != worlds.end()) return found->second;
  std::string name = "world" + std::to_string(worlds.size()) + ".wrl";
  Result r = run({layouts().path(), {"-in", layout, "-out", name}});
  EXPECT_EQ(r.status, 0);
  return worlds[layout] = layouts().path() + "/" + name;
}

// Whether two files hold the same bytes.
bool sameBytes(const std::string& a, const std::string& b) {
  int fa = open(a.c_str(), O_RDONLY | O_CLOEXEC);
  int fb = open(b.c_str(), O_RDONLY | O_CLOEXEC);
  bool same = fa >= 0 && fb >= 0;
  static char chunkA[1 << 20], chunkB[1 << 20];
  while (same) {
    ssize_t na = read(fa, chunkA, sizeof chunkA);
    ssize_t nb = na > 0 ? read(fb, chunkB, static_cast<size_t>(na)) : read(fb, chunkB, 1);
    same = na == nb && na >= 0 && std::memcmp(chunkA, chunkB, static_cast<size_t>(std::max<ssize_t>(na, 0))) == 0;
    if (na <= 0) break;
  }
  if (fa >= 0) close(fa);
  if (fb >= 0) close(fb);
  return same;
}

bool isRoot() { return geteuid() == 0; }

// Whether this kernel lets this process set up an io_uring.
bool kernelAllowsIoUring() {
  struct io_uring_params params {};
  long fd = syscall(__NR_io_uring_setup, 4, &params);
  if (fd < 0) return false;
  close(static_cast<int>(fd));
  return true;
}

// A copy of `layout` in the scratch folder, readable by everyone: a run as
// nobody may not reach the source tree (a clone in root's 0700 home, say).
std::string readableCopy(const ScratchDir& dir, const std::string& layout) {
  std::string path = dir.write("layout.uugxyz", readFile(layout));
  chmod(path.c_str(), 0644);
  return path;
}

// Lets the user nobody create files in the folder (runs as root only).
void giveToNobody(const std::string& path) {
  if (isRoot() && chown(path.c_str(), kNobody, kNobody) != 0) ADD_FAILURE() << "chown " << path;
}

// What is at the output's name before a run: nothing, an old world, or an
// old world with a second name (a hard link), which is copied into.
enum class Old { none, world, linkedWorld };
const Old kOlds[] = {Old::none, Old::world, Old::linkedWorld};
const char* describe(Old old) {
  return old == Old::none    ? "no world before"
         : old == Old::world ? "over an old world"
                             : "over an old world with two names";
}

// Puts `old` at `name` in `folder` ("h.wrl" is the second name); returns the
// names a run may change.
std::vector<std::string> placeOld(const std::string& folder, const std::string& name, Old old) {
  if (old == Old::none) return {name};
  int fd = open((folder + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || write(fd, kOld.data(), kOld.size()) != static_cast<ssize_t>(kOld.size())) ADD_FAILURE() << name;
  if (fd >= 0) close(fd);
  if (old == Old::world) return {name};
  EXPECT_EQ(link((folder + "/" + name).c_str(), (folder + "/h.wrl").c_str()), 0);
  return {name, "h.wrl"};
}

// The old world is still at `name` (and its second name), as it was.
void expectOld(const std::string& folder, const std::string& name, Old old) {
  if (old == Old::none) {
    EXPECT_FALSE(fileExists(folder + "/" + name));
    return;
  }
  EXPECT_EQ(readFile(folder + "/" + name), kOld);
  if (old == Old::linkedWorld) {
    EXPECT_EQ(readFile(folder + "/h.wrl"), kOld);
    struct stat a, b;
    ASSERT_EQ(stat((folder + "/" + name).c_str(), &a), 0);
    ASSERT_EQ(stat((folder + "/h.wrl").c_str(), &b), 0);
    EXPECT_EQ(a.st_ino, b.st_ino);
    EXPECT_EQ(a.st_nlink, 2u);
  }
}

// Waits until a run writes `name`'s world: its temporary file, or the file
// itself, holds at least `bytes`; false when the run ends first.
bool waitForWriting(const Child& child, const std::string& folder, const std::string& name, off_t bytes) {
  const std::string prefix = "." + name + ".vantrel-";
  for (;;) {
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
      std::string entry = item.path().filename().string();
      struct stat info;
      if ((entry == name || entry.rfind(prefix, 0) == 0) && stat(item.path().c_str(), &info) == 0 &&
          info.st_size >= bytes) {
        return true;
      }
    }
    if (hasEnded(child)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TEST(OutputEndToEnd, TwoRunsToOneNameLeaveOneCompleteWorld) {
  const std::string& first = worldOf(mediumLayout(0));
  const std::string& second = worldOf(mediumLayout(1));
  ASSERT_FALSE(sameBytes(first, second));
  for (Old old : kOlds) {
    SCOPED_TRACE(describe(old));
    ScratchDir dir;
    std::vector<std::string> changed = placeOld(dir.path(), "w.wrl", old);
    Snapshot before = snapshot(dir.path());
    Child a = start({dir.path(), {"-in", mediumLayout(0), "-out", "w.wrl"}});
    Child b = start({dir.path(), {"-in", mediumLayout(1), "-out", "w.wrl"}});
    Result ra = finish(a), rb = finish(b);
    EXPECT_EQ(ra.status, 0);
    EXPECT_EQ(rb.status, 0);
    EXPECT_EQ(ra.out + rb.out, "");
    std::string world = dir.path() + "/w.wrl";
    EXPECT_TRUE(sameBytes(world, first) || sameBytes(world, second)) << "a world that is neither run's";
    if (old == Old::linkedWorld) {
      EXPECT_TRUE(sameBytes(dir.path() + "/h.wrl", world));
      EXPECT_EQ(snapshot(dir.path()).at("w.wrl").inode, before.at("w.wrl").inode);
    }
    expectOnlyChanged(before, snapshot(dir.path()), changed);
  }
}

TEST(OutputEndToEnd, ASmallRunDuringALargeOneLeavesOneCompleteWorld) {
  // The small run starts when the large one is well into its world, and
  // ends long before it.
  const std::string& large = worldOf(mediumLayout(0));
  const std::string& small = worldOf(kSmallLayout);
  for (Old old : kOlds) {
    SCOPED_TRACE(describe(old));
    ScratchDir dir;
    std::vector<std::string> changed = placeOld(dir.path(), "w.wrl", old);
    Snapshot before = snapshot(dir.path());
    Child a = start({dir.path(), {"-in", mediumLayout(0), "-out", "w.wrl"}});
    ASSERT_TRUE(waitForWriting(a, dir.path(), "w.wrl", 8 << 20)) << "the large run ended too soon";
    Result rb = run({dir.path(), {"-in", kSmallLayout, "-out", "w.wrl"}});
    Result ra = finish(a);
    EXPECT_EQ(ra.status, 0);
    EXPECT_EQ(rb.status, 0);
    EXPECT_EQ(ra.out + rb.out, "");
    std::string world = dir.path() + "/w.wrl";
    EXPECT_TRUE(sameBytes(world, large) || sameBytes(world, small)) << "a world that is neither run's";
    if (old == Old::linkedWorld) {
      EXPECT_TRUE(sameBytes(dir.path() + "/h.wrl", world));
    }
    expectOnlyChanged(before, snapshot(dir.path()), changed);
  }
}

std::vector<std::string> temporaryFilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(folder)) {
    std::string name = item.path().filename().string();
    if (name.find(".vantrel-") != std::string::npos) names.push_back(name);
  }
  return names;
}

// Waits until the run's temporary file for `name` exists and holds at
// least `bytes`; false when the run ends first.
bool waitForTemporaryFile(const Child& child, const std::string& folder, const std::string& name, off_t bytes) {
  const std::string prefix = "." + name + ".vantrel-";
  for (;;) {
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
      std::string entry = item.path().filename().string();
      struct stat info;
      if (entry.rfind(prefix, 0) == 0 && stat(item.path().c_str(), &info) == 0 && info.st_size >= bytes) return true;
    }
    if (hasEnded(child)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Every signal whose default ends the process; those that dump a core too.
const int kEndingSignals[] = {SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,   SIGALRM,
                              SIGXCPU, SIGVTALRM, SIGPROF, SIGPWR,  SIGIO,   SIGSTKFLT, SIGABRT,
                              SIGSEGV, SIGBUS,    SIGFPE,  SIGILL,  SIGTRAP, SIGSYS,    SIGPIPE};

TEST(OutputEndToEnd, SignalsMidWriteKeepTheOldWorld) {
  const std::string& layout = largeLayout();
  std::vector<int> signals(std::begin(kEndingSignals), std::end(kEndingSignals));
  signals.push_back(SIGRTMIN);
  signals.push_back(SIGRTMAX);
  for (int signal : signals) {
    for (bool existed : {false, true}) {
      SCOPED_TRACE(std::string(strsignal(signal)) + (existed ? ", over an old world" : ", no world before"));
      ScratchDir dir;
      if (existed) dir.write("w.wrl", kOld);
      Snapshot before = snapshot(dir.path());
      Launch launch{dir.path(), {"-in", layout, "-out", "w.wrl"}};
      launch.sanitizerLeavesFaults = true;
      Child child = start(launch);
      ASSERT_TRUE(waitForTemporaryFile(child, dir.path(), "w.wrl", 16 << 20)) << "the run ended before the signal";
      kill(child.pid, signal);
      Result r = finish(child);
      EXPECT_EQ(r.status, 128 + signal);  // 130, 143, 129...
      EXPECT_EQ(r.out, "");
      expectOnlyChanged(before, snapshot(dir.path()), {});
      if (existed) {
        EXPECT_EQ(readFile(dir.path() + "/w.wrl"), kOld);
      } else {
        EXPECT_FALSE(fileExists(dir.path() + "/w.wrl"));
      }
    }
  }
}

// The copy route's scene: in a scratch folder (0755), out/ holds the target
// w.wrl and tmp/ is the run's TMPDIR (mode `temporaryMode`). The target is a
// world with two names (w.wrl and h.wrl; its temporary file lies beside it),
// or, with `readOnlyFolder` (as root), a writable world of mode 0666 in a
// folder of mode 0555 that the run, as nobody, may not write (its temporary
// file goes to TMPDIR), with a second name too when `linked`. The launch
// converts `layout` into out/w.wrl.
struct CopyScene {
  ScratchDir dir;
  std::string folder = dir.path() + "/out";
  std::string temporary = dir.path() + "/tmp";
  Launch launch;
  bool readOnlyFolder;

  CopyScene(const std::string& layout, bool readOnly, bool linked, mode_t folderMode = 0755,
            mode_t temporaryMode = 01777)
      : launch{dir.path(), {"-in", layout, "-out", "out/w.wrl"}}, readOnlyFolder(readOnly) {
    chmod(dir.path().c_str(), 0755);
    mkdir(folder.c_str(), 0755);
    mkdir(temporary.c_str(), 0755);
    chmod(folder.c_str(), folderMode);
    chmod(temporary.c_str(), temporaryMode);
    placeOld(folder, "w.wrl", linked ? Old::linkedWorld : Old::world);
    launch.temporaryFolder = temporary;
    if (readOnly) {
      chmod((folder + "/w.wrl").c_str(), 0666);
      chmod(folder.c_str(), 0555);
      launch.words[1] = readableCopy(dir, layout);
      launch.asNobody = true;
    }
  }
  ~CopyScene() { chmod(folder.c_str(), 0755); }
  // Where the run's temporary file lies.
  const std::string& temporaryFolder() const { return readOnlyFolder ? temporary : folder; }
};

TEST(OutputEndToEnd, SignalsMidWriteKeepAWorldThatIsCopiedInto) {
  // A world with two names (its temporary file lies beside it) and, as
  // nobody, a writable world in a folder nobody may not write (its
  // temporary file goes to TMPDIR).
  for (bool readOnlyFolder : {false, true}) {
    if (readOnlyFolder && !isRoot()) continue;  // nobody cannot be had
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU}) {
      SCOPED_TRACE(std::string(strsignal(signal)) + (readOnlyFolder ? ", a read-only folder" : ", two names"));
      CopyScene scene(largeLayout(), readOnlyFolder, !readOnlyFolder);
      const std::string& folder = scene.folder;
      Snapshot before = snapshot(folder);
      Child child = start(scene.launch);
      ASSERT_TRUE(waitForTemporaryFile(child, scene.temporaryFolder(), "w.wrl", 16 << 20))
          << "the run ended before the signal";
      kill(child.pid, signal);
      Result r = finish(child);
      EXPECT_EQ(r.status, 128 + signal);
      EXPECT_EQ(r.out, "");
      expectOnlyChanged(before, snapshot(folder), {});
      EXPECT_TRUE(temporaryFilesIn(scene.temporary).empty());
      expectOld(folder, "w.wrl", readOnlyFolder ? Old::world : Old::linkedWorld);
    }
  }
}

// A FIFO at which a run pauses (src/output/test_pause.h): `variable` names
// it in the run's environment.
// The run's threads but the first (the calling thread), from /proc.
std::vector<pid_t> workerThreads(const Child& child) {
  std::vector<pid_t> threads;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(child.pid) + "/task", error)) {
    pid_t tid = static_cast<pid_t>(std::stol(task.path().filename().string()));
    if (tid != child.pid) threads.push_back(tid);
  }
  return threads;
}

const std::string& copyLayout() {  // about 1.3 MB (all cores by default), 48 MB of world
  static const std::string path = layouts().write("copy.uugxyz", latticeLayout(20000, 4));
  return path;
}

// A target that is copied into: a world with two names, in `folder`.
void placeLinkedOld(const std::string& folder) { placeOld(folder, "w.wrl", Old::linkedWorld); }

// After a run that copies into out/w.wrl (h.wrl the second name): both names
// hold the old world or the whole new one, on the same inode, and no
// temporary file is left in the folder or in `temporary`.
void expectOldOrWhole(const std::string& folder, const std::string& temporary, const std::string& world,
                      const Snapshot& before) {
  std::string target = folder + "/w.wrl";
  bool old = readFile(target) == kOld;
  EXPECT_TRUE(old || sameBytes(target, world)) << "a cut world: " << std::filesystem::file_size(target) << " bytes";
  EXPECT_TRUE(sameBytes(folder + "/h.wrl", target));
  Snapshot after = snapshot(folder);
  EXPECT_EQ(after.at("w.wrl").inode, before.at("w.wrl").inode);
  EXPECT_EQ(after.at("w.wrl").links, before.at("w.wrl").links);
  expectOnlyChanged(before, after, {"w.wrl", "h.wrl"});
  if (!temporary.empty()) {
    EXPECT_TRUE(temporaryFilesIn(temporary).empty());
  }
}

// What receives the signal: the process (kill), or each worker thread alone
// (tgkill), which the kernel would otherwise pick for a process's signal.
enum class Aim { process, workers };

TEST(OutputEndToEnd, SignalsDuringTheCopyKeepTheOldOrTheWholeNewWorld) {
  // The run is held after the first piece of the copy, with the target half
  // old and half new, and the signal sent then: it must wait until the
  // target is whole, in every thread, and then end the run. The target has
  // two names; as root, also a writable world in a read-only folder, copied
  // into by nobody from TMPDIR.
  const std::string& world = worldOf(copyLayout());
  for (bool readOnlyFolder : {false, true}) {
    if (readOnlyFolder && !isRoot()) continue;  // nobody cannot be had
    for (const char* threads : {"1", "2", "4", ""}) {
      for (Aim aim : {Aim::process, Aim::workers}) {
        if (aim == Aim::workers && std::string(threads) == "1") continue;  // no worker thread
        for (int signal : {SIGTERM, SIGHUP, SIGUSR1, SIGALRM, SIGINT}) {
          if (readOnlyFolder && signal != SIGTERM && signal != SIGHUP) continue;
          SCOPED_TRACE(std::string(strsignal(signal)) + (aim == Aim::process ? " to the process" : " to each worker") +
                       ", threads " + (threads[0] ? threads : "by default") +
                       (readOnlyFolder ? ", a read-only folder" : ", two names"));
          CopyScene scene(copyLayout(), readOnlyFolder, true);
          Pause pause(scene.dir.path(), "VANTREL_TEST_PAUSE_IN_COPY");
          Launch& launch = scene.launch;
          if (threads[0] != '\0') launch.words.insert(launch.words.end(), {"-threads", threads});
          launch.environment = {pause.setting()};
          Snapshot before = snapshot(scene.folder);
          Child child = start(launch);
          int fifo = -1;
          ASSERT_TRUE(pause.reached(child, fifo)) << "the run never paused in the copy";
          std::vector<pid_t> workers = workerThreads(child);
          if (aim == Aim::workers) {
            ASSERT_FALSE(workers.empty());
            for (pid_t tid : workers) syscall(SYS_tgkill, child.pid, tid, signal);
          } else {
            kill(child.pid, signal);
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(5));  // a taken signal would act now
          Pause::resume(fifo);
          Result r = finish(child);
          EXPECT_EQ(r.status, 128 + signal);
          EXPECT_EQ(r.out, "");
          expectOldOrWhole(scene.folder, scene.temporary, world, before);
          EXPECT_TRUE(sameBytes(scene.folder + "/w.wrl", world)) << "the copy had begun: it must end whole";
        }
      }
    }
  }
}

TEST(OutputEndToEnd, ACopyIsMadeFromTheRunsOwnFileNotFromItsName) {
  // The temporary file lies in a folder others may write (a shared 0777
  // folder beside the target; as nobody, TMPDIR for a world in a read-only
  // folder). Another user swaps it for a file of theirs between the writing
  // and the copy: the target must get the run's world all the same, and
  // their file is not the run's to remove.
  const std::string& world = worldOf(kSmallLayout);
  for (bool readOnlyFolder : {false, true}) {
    if (readOnlyFolder && !isRoot()) continue;
    SCOPED_TRACE(readOnlyFolder ? "a read-only folder, the temporary file in TMPDIR" : "two names in a shared folder");
    CopyScene scene(kSmallLayout, readOnlyFolder, !readOnlyFolder, 0777, 0777);
    const std::string& folder = scene.folder;
    Launch& launch = scene.launch;
    Pause pause(scene.dir.path(), "VANTREL_TEST_PAUSE_BEFORE_COPY");
    launch.environment = {pause.setting()};
    const std::string& temporaryFolder = scene.temporaryFolder();
    Child child = start(launch);
    int fifo = -1;
    ASSERT_TRUE(pause.reached(child, fifo)) << "the run never paused before the copy";
    std::vector<std::string> temporary = temporaryFilesIn(temporaryFolder);
    ASSERT_EQ(temporary.size(), 1u);
    const std::string theirs = "not the run's world\n";
    std::string swap = temporaryFolder + "/" + temporary[0];
    std::string decoy = scene.dir.write("decoy", theirs);
    ASSERT_EQ(rename(decoy.c_str(), swap.c_str()), 0);
    Pause::resume(fifo);
    Result r = finish(child);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(sameBytes(folder + "/w.wrl", world))
        << "the target holds: " << readFile(folder + "/w.wrl").substr(0, 40);
    if (!readOnlyFolder) {
      EXPECT_TRUE(sameBytes(folder + "/h.wrl", world));
    }
    EXPECT_EQ(readFile(swap), theirs) << "their file was removed or changed";
  }
}

// Reads the child's standard error until it holds `text` or `seconds` pass.
bool waitForError(const Child& child, std::string& seen, const std::string& text, int seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (seen.find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > end) return false;
    struct pollfd p {
      child.err, POLLIN, 0
    };
    if (poll(&p, 1, 50) <= 0) continue;
    char chunk[4096];
    ssize_t got = read(child.err, chunk, sizeof chunk);
    if (got <= 0) return false;
    seen.append(chunk, static_cast<size_t>(got));
  }
  return true;
}

// Waits up to `seconds` for the child to end; else kills it (SIGKILL).
bool endsWithin(const Child& child, int seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!hasEnded(child)) {
    if (std::chrono::steady_clock::now() > end) {
      kill(child.pid, SIGKILL);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

TEST(OutputEndToEnd, AnotherProgramsLockIsWaitedForWithSignalsDeliverable) {
  // Another program holds a flock on the target that the world is copied
  // into: the run says so on standard error and waits; a signal meanwhile
  // ends it with the old world kept; once the lock goes, the world is copied.
  const std::string& world = worldOf(kSmallLayout);
  const std::string waiting = "vantrel: out/w.wrl: waiting until another program releases its lock on the file\n";
  for (int signal : {SIGINT, SIGTERM, SIGQUIT, 0}) {
    SCOPED_TRACE(signal == 0 ? std::string("the lock released") : strsignal(signal));
    ScratchDir dir;
    std::string folder = dir.path() + "/out";
    mkdir(folder.c_str(), 0755);
    placeLinkedOld(folder);
    int lock = open((folder + "/w.wrl").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    Snapshot before = snapshot(folder);
    Launch launch{dir.path(), {"-in", kSmallLayout, "-out", "out/w.wrl", "-quiet"}};
    launch.captureStderr = true;
    Child child = start(launch);
    std::string err;
    bool told = waitForError(child, err, waiting, 20);
    EXPECT_TRUE(told) << "standard error: " << err;
    if (signal != 0) {
      kill(child.pid, signal);
      EXPECT_TRUE(endsWithin(child, 20)) << "the signal did not end the waiting run";
    } else {
      close(lock);
      lock = -1;
    }
    Result r = finish(child);
    if (lock >= 0) close(lock);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(err + r.err, waiting);
    if (signal != 0) {
      EXPECT_EQ(r.status, 128 + signal);
      expectOnlyChanged(before, snapshot(folder), {});
      expectOld(folder, "w.wrl", Old::linkedWorld);
    } else {
      EXPECT_EQ(r.status, 0);
      EXPECT_TRUE(sameBytes(folder + "/w.wrl", world));
      expectOldOrWhole(folder, "", world, before);
    }
  }
}

// How many rounds the random loops run: VANTREL_STRESS_ROUNDS, or a number
// that keeps them to seconds in CI (30 rounds take about 5 s).
int stressRounds(int usual) {
  const char* rounds = getenv("VANTREL_STRESS_ROUNDS");
  return rounds != nullptr && atoi(rounds) > 0 ? atoi(rounds) : usual;
}

TEST(OutputEndToEnd, RandomSignalsAtRandomTimesOnTheCopyRoute) {
  // The copy route (a world with two names; as root also a writable world in
  // a read-only folder, its temporary file in TMPDIR), at every thread
  // count, and two runs at once: whenever the signal comes, each target holds
  // the old world or a whole new one, and no temporary file is left.
  const std::string& world = worldOf(copyLayout());
  const std::string& other = worldOf(mediumLayout(0));
  auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(run({layouts().path(), {"-in", copyLayout(), "-out", "timing.wrl", "-threads", "1"}}).status, 0);
  const long longest =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count() * 3;
  const int signals[] = {SIGTERM, SIGHUP, SIGUSR1, SIGALRM, SIGINT, SIGQUIT};
  const char* threadCounts[] = {"1", "2", "3", "8", ""};
  uint64_t state = 12345;
  auto random = [&state](uint64_t below) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return (state >> 33) % below;
  };
  int ended = 0, rounds = stressRounds(30);
  for (int round = 0; round < rounds; ++round) {
    int signal = signals[random(std::size(signals))];
    // VANTREL_STRESS_THREADS=N holds every round to -threads N (empty: the default).
    const char* fixedThreads = getenv("VANTREL_STRESS_THREADS");
    const char* threads = threadCounts[random(std::size(threadCounts))];
    if (fixedThreads != nullptr) threads = fixedThreads;
    bool readOnlyFolder = isRoot() && random(4) == 0;
    bool twoRuns = !readOnlyFolder && random(4) == 0;
    // Half the signals come at any time of the run, half within 20 ms of the
    // temporary file's reaching the world's size, where the copy begins.
    const bool nearCopy = random(2) == 0;
    long delay = static_cast<long>(random(static_cast<uint64_t>(nearCopy ? 20000 : longest)));
    SCOPED_TRACE("round " + std::to_string(round) + ": " + strsignal(signal) + " after " + std::to_string(delay) +
                 (nearCopy ? " us from the copy" : " us") + ", threads " + (threads[0] ? threads : "by default") +
                 (readOnlyFolder ? ", read-only folder" : "") + (twoRuns ? ", two runs" : ""));
    CopyScene scene(copyLayout(), readOnlyFolder, true);
    const std::string& folder = scene.folder;
    const std::string& temporary = scene.temporary;
    Launch& launch = scene.launch;
    if (threads[0] != '\0') launch.words.insert(launch.words.end(), {"-threads", threads});
    Snapshot before = snapshot(folder);
    Child child = start(launch);
    Child second{};
    if (twoRuns) second = start({scene.dir.path(), {"-in", mediumLayout(0), "-out", "out/w.wrl"}});
    if (nearCopy) {
      waitForTemporaryFile(child, scene.temporaryFolder(), "w.wrl",
                           static_cast<off_t>(std::filesystem::file_size(world)));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay));
    kill(child.pid, signal);
    Result r = finish(child);
    EXPECT_TRUE(r.status == 0 || r.status == 128 + signal) << r.status;
    ended += r.status != 0 ? 1 : 0;
    EXPECT_EQ(r.out, "");
    if (twoRuns) {
      Result r2 = finish(second);
      EXPECT_EQ(r2.status, 0);
      std::string target = folder + "/w.wrl";
      EXPECT_TRUE(readFile(target) == kOld || sameBytes(target, world) || sameBytes(target, other));
      EXPECT_TRUE(sameBytes(folder + "/h.wrl", target));
      EXPECT_TRUE(temporaryFilesIn(folder).empty());
    } else {
      expectOldOrWhole(folder, temporary, world, before);
    }
    EXPECT_TRUE(temporaryFilesIn(temporary).empty());
  }
  std::printf("%d of %d runs ended by their signal\n", ended, rounds);
}

TEST(OutputEndToEnd, AnIgnoredHangUpStaysIgnored) {
  ScratchDir dir;
  Launch launch{dir.path(), {"-in", mediumLayout(0), "-out", "w.wrl"}};
  launch.ignoredSignal = SIGHUP;
  Child child = start(launch);
  bool midWrite = waitForTemporaryFile(child, dir.path(), "w.wrl", 1 << 20);
  kill(child.pid, SIGHUP);
  Result r = finish(child);
  if (!midWrite) GTEST_SKIP() << "the run ended before the signal could be sent";
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(sameBytes(dir.path() + "/w.wrl", worldOf(mediumLayout(0))));
  expectOnlyChanged({}, snapshot(dir.path()), {"w.wrl"});
}

TEST(OutputEndToEnd, ASizeLimitIsAWriteFailure) {
  // The child keeps the default SIGXFSZ disposition: without its own care
  // the run would die of the signal (status 153) and leave a cut-off world.
  for (bool noUring : {false, true}) {
    for (Old old : kOlds) {
      for (rlim_t limit : {rlim_t{100000}, rlim_t{5000000}}) {
        SCOPED_TRACE(std::string(noUring ? "plain writes" : "default writes") + ", " + describe(old) + ", limit " +
                     std::to_string(limit));
        ScratchDir dir;
        placeOld(dir.path(), "w.wrl", old);
        Snapshot before = snapshot(dir.path());
        Launch launch{dir.path(), {"-in", kSmallLayout, "-out", "w.wrl"}};
        launch.fileSizeLimit = limit;
        launch.noUring = noUring;
        Result r = run(launch);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, kWriteFailure);
        expectOnlyChanged(before, snapshot(dir.path()), {});
        expectOld(dir.path(), "w.wrl", old);
      }
    }
  }
}

// A small file system of its own for the test process, so that a disk can
// be full without filling the machine's; gone when the process ends.
bool mountSmallDisk(const std::string& at, const char* size, const std::string& more = "") {
  static bool ownNamespace =
      unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  std::string options = std::string("size=") + size + ",mode=0755" + more;
  return ownNamespace && mount("vantrel-test", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

TEST(OutputEndToEnd, AFullDiskBehindALink) {
  for (Old old : kOlds) {
    SCOPED_TRACE(std::string("the link leads to ") + describe(old));
    ScratchDir dir;
    std::string disk = dir.path() + "/disk";
    mkdir(disk.c_str(), 0755);
    // Room for the VRML world's least size (its spheres' text), not for the
    // whole: the run begins and meets the full disk.
    bool mounted = mountSmallDisk(disk, "3m");
    placeOld(disk, "w.wrl", old);
    ASSERT_EQ(symlink("disk/w.wrl", (dir.path() + "/link.wrl").c_str()), 0);
    Snapshot before = snapshot(dir.path()), diskBefore = snapshot(disk);
    Launch launch{dir.path(), {"-in", kSmallLayout, "-out", "link.wrl"}};
    if (!mounted) launch.fileSizeLimit = 1 << 20;  // no tmpfs to be had: a size limit stands in
    Result r = run(launch);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kWriteFailure);
    expectOnlyChanged(before, snapshot(dir.path()), {});
    expectOnlyChanged(diskBefore, snapshot(disk), {});
    expectOld(disk, "w.wrl", old);
    if (mounted) {
      EXPECT_EQ(umount(disk.c_str()), 0);
    }
  }
}

// The bytes statvfs reports free in `folder` for this process (root: the
// reserved blocks too, as for the run).
uint64_t freeBytesIn(const std::string& folder) {
  struct statvfs room {};
  if (statvfs(folder.c_str(), &room) != 0) return 0;
  return (geteuid() == 0 ? room.f_bfree : room.f_bavail) * room.f_frsize;
}

TEST(OutputEndToEnd, AWorldThatCannotFitIsRefusedBeforeItsFirstByte) {
  // The room a world needs is known before it is written (exactly for STL,
  // .glb and .gltf, at least for VRML): on a file system with less free, the
  // run refuses at once with both sizes, and nothing there changes. A world
  // copied into a target needs room for the temporary file and the target.
  struct Row {
    const char* disk;  // the tmpfs's size
    const char* name;  // the output, on it
    Old old;
    bool exact;
    bool fits;
  };
  const Row rows[] = {
      {"1m", "w.stl", Old::none, true, false},
      {"1m", "w.stl", Old::world, true, false},
      {"1m", "w.stl", Old::linkedWorld, true, false},
      {"1m", "w.glb", Old::none, true, false},
      {"1m", "w.gltf", Old::world, true, false},
      {"1m", "w.wrl", Old::none, false, false},
      {"1m", "w.wrl", Old::linkedWorld, false, false},
      // 3 MiB hold the 1.7 MB .glb once, not twice: a replacement fits, a copy not.
      {"3m", "w.glb", Old::world, true, true},
      {"3m", "w.glb", Old::linkedWorld, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + " on " + row.disk + ", " + describe(row.old));
    ScratchDir dir;
    std::string disk = dir.path() + "/disk";
    mkdir(disk.c_str(), 0755);
    if (!mountSmallDisk(disk, row.disk)) GTEST_SKIP() << "no tmpfs of its own to be had here";
    std::string world = dir.path() + "/whole." + std::string(row.name).substr(2);
    ASSERT_EQ(run({dir.path(), {"-in", kSmallLayout, "-out", world}}).status, 0);
    const uint64_t size = std::filesystem::file_size(world);
    placeOld(disk, row.name, row.old);
    const uint64_t free = freeBytesIn(disk);
    Snapshot before = snapshot(disk);
    Result r = run({dir.path(), {"-in", kSmallLayout, "-out", std::string("disk/") + row.name}});
    if (row.fits) {
      EXPECT_EQ(r.status, 0) << r.out;
      EXPECT_TRUE(sameBytes(disk + "/" + row.name, world));
    } else {
      const std::string output = row.name;
      const std::string word = output.ends_with(".stl") ? "stl" : output.ends_with(".wrl") ? "vrml" : "gltf";
      const std::string head = "can not write " + word + " file: the world needs " + (row.exact ? "" : "at least ");
      EXPECT_EQ(r.status, 1);
      ASSERT_EQ(r.out.rfind(head, 0), 0u) << r.out;
      const uint64_t needs = std::stoull(r.out.substr(head.size()));
      EXPECT_EQ(r.out, head + std::to_string(needs) + " bytes, and only " + std::to_string(free) + " are free.\n");
      const uint64_t copy = row.old == Old::linkedWorld ? size - kOld.size() : 0;  // the target's growth
      if (row.exact) {
        EXPECT_EQ(needs, size + copy);
      } else {
        EXPECT_LE(needs, size + copy);
      }
      EXPECT_GT(needs, free);
      expectOnlyChanged(before, snapshot(disk), {});
      expectOld(disk, row.name, row.old);
    }
    EXPECT_EQ(umount(disk.c_str()), 0);
  }
}

TEST(OutputEndToEnd, NoInodeForTheTemporaryFileIsARefusal) {
  for (Old old : kOlds) {
    SCOPED_TRACE(describe(old));
    ScratchDir dir;
    std::string disk = dir.path() + "/disk";
    mkdir(disk.c_str(), 0755);
    if (!mountSmallDisk(disk, "1m", ",nr_inodes=8")) GTEST_SKIP() << "no tmpfs of its own to be had here";
    placeOld(disk, "w.wrl", old);
    // Every inode used up.
    for (int i = 0;; ++i) {
      int fd = open((disk + "/filler" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0) {
        ASSERT_EQ(errno, ENOSPC);
        break;
      }
      close(fd);
    }
    Snapshot before = snapshot(disk);
    Result r = run({dir.path(), {"-in", kSmallLayout, "-out", "disk/w.wrl"}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "can not create vrml file.\n");
    expectOnlyChanged(before, snapshot(disk), {});
    expectOld(disk, "w.wrl", old);
    EXPECT_EQ(umount(disk.c_str()), 0);
  }
}

TEST(OutputEndToEnd, AStickyFoldersWorldOfAnotherOwnerIsCopiedInto) {
  // As in /tmp: nobody may write root's 0666 file, but not rename over it.
  if (!isRoot()) GTEST_SKIP() << "needs root, to run as nobody against a file of root's";
  ScratchDir dir;
  chmod(dir.path().c_str(), 0755);
  std::string folder = dir.path() + "/sticky";
  mkdir(folder.c_str(), 0755);
  chmod(folder.c_str(), 01777);
  placeOld(folder, "w.wrl", Old::world);
  chmod((folder + "/w.wrl").c_str(), 0666);
  Launch launch{dir.path(), {"-in", readableCopy(dir, kSmallLayout), "-out", "sticky/w.wrl"}};
  launch.asNobody = true;
  Snapshot before = snapshot(folder);
  Result r = run(launch);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(sameBytes(folder + "/w.wrl", worldOf(kSmallLayout)));
  Snapshot after = snapshot(folder);
  EXPECT_EQ(after.at("w.wrl").inode, before.at("w.wrl").inode);
  EXPECT_EQ(after.at("w.wrl").uid, 0u);
  expectOnlyChanged(before, after, {"w.wrl"});
}

TEST(OutputEndToEnd, StandardOutputIsWrittenInPlace) {
  const std::string world = readFile(worldOf(kSmallLayout));
  struct stat devStdout;
  ASSERT_EQ(lstat("/dev/stdout", &devStdout), 0);

  // To a file: the world lands in it; nothing is made or removed in /dev.
  {
    ScratchDir dir;
    std::string redirect = dir.write("redirect.wrl", kOld);
    int fd = open(redirect.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    Launch launch{dir.path(), {"-in", kSmallLayout, "-out", "/dev/stdout"}};
    launch.stdoutFd = fd;
    Snapshot before = snapshot(dir.path());
    Result r = run(launch);
    close(fd);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(readFile(redirect), world);
    EXPECT_EQ(snapshot(dir.path()).at("redirect.wrl").inode, before.at("redirect.wrl").inode);
  }
  // To a file, failing at a size limit: the file stays (it is not the run's
  // to remove), emptied of the cut-off world; the message lands in it.
  {
    ScratchDir dir;
    std::string redirect = dir.write("redirect.wrl", "");
    int fd = open(redirect.c_str(), O_WRONLY | O_CLOEXEC);
    Launch launch{dir.path(), {"-in", kSmallLayout, "-out", "/dev/stdout"}};
    launch.stdoutFd = fd;
    launch.fileSizeLimit = 100000;
    Result r = run(launch);
    close(fd);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(readFile(redirect), kWriteFailure);
  }
  // To a pipe: the world comes through it.
  {
    ScratchDir dir;
    Result r = run({dir.path(), {"-in", kSmallLayout, "-out", "/dev/stdout"}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, world);
    EXPECT_TRUE(snapshot(dir.path()).empty());
  }
  // To a pipe that nobody reads any more: SIGPIPE ends the run as usual.
  {
    ScratchDir dir;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    Launch launch{dir.path(), {"-in", kSmallLayout, "-out", "/dev/stdout"}};
    launch.stdoutFd = fds[1];
    Result r = run(launch);
    close(fds[1]);
    EXPECT_EQ(r.status, 128 + SIGPIPE);
  }
  // To /dev/full: a failure (its message is lost in /dev/full too).
  {
    ScratchDir dir;
    int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
    Launch launch{dir.path(), {"-in", kSmallLayout, "-out", "/dev/stdout"}};
    launch.stdoutFd = fd;
    Result r = run(launch);
    close(fd);
    EXPECT_EQ(r.status, 1);
    struct stat full;
    ASSERT_EQ(lstat("/dev/full", &full), 0);
    EXPECT_TRUE(S_ISCHR(full.st_mode));
  }
  struct stat after;
  ASSERT_EQ(lstat("/dev/stdout", &after), 0) << "/dev/stdout was removed";
  EXPECT_TRUE(S_ISLNK(after.st_mode));
  EXPECT_EQ(after.st_ino, devStdout.st_ino);
  EXPECT_TRUE(temporaryFilesIn("/dev").empty());
}

// A file in `dir` holding `before`, open for writing as a shell's redirection
// leaves it: at its end for `>>` (O_APPEND), else after `before` as if this
// descriptor had written it (`(echo P; vantrel ...) > f`).
int redirection(const ScratchDir& dir, const std::string& name, const std::string& before, bool append) {
  std::string path = dir.write(name, before);
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | (append ? O_APPEND : 0));
  if (fd >= 0 && !append) lseek(fd, static_cast<off_t>(before.size()), SEEK_SET);
  return fd;
}

TEST(OutputEndToEnd, StandardOutputIsWrittenAsItStands) {
  // -out -: descriptor 1 as the shell left it, its offset and its append
  // mode kept; a failure or an interruption cuts a file back to where the
  // run began, while it still ends where the run left it; the messages go
  // to standard error.
  const std::string world = readFile(worldOf(kSmallLayout));
  const std::string before = "P\n";
  struct Row {
    const char* name;
    bool append;
    rlim_t limit;      // a size limit (RLIM_INFINITY: none)
    bool interrupt;    // SIGTERM once the world is well under way
    bool otherWriter;  // another program appends a line meanwhile (>> only)
  };
  const Row rows[] = {
      {">> a file", true, RLIM_INFINITY, false, false},
      {"> a file after a line written before", false, RLIM_INFINITY, false, false},
      {">> a file, failing at a size limit", true, 100000, false, false},
      {"> a file after a line, failing at a size limit", false, 100000, false, false},
      {">> a file, interrupted", true, RLIM_INFINITY, true, false},
      {"> a file after a line, interrupted", false, RLIM_INFINITY, true, false},
      {">> a shared log, another writer's line after the run began, interrupted", true, RLIM_INFINITY, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScratchDir dir;
    int fd = redirection(dir, "out.wrl", before, row.append);
    ASSERT_GE(fd, 0);
    const std::string& layout = row.interrupt ? mediumLayout(0) : kSmallLayout;
    Launch launch{dir.path(), {"-in", layout, "-out", "-"}};
    launch.stdoutFd = fd;
    launch.fileSizeLimit = row.limit;
    launch.captureStderr = true;
    Child child = start(launch);
    const std::string other = "another program's line\n";
    if (row.interrupt) {
      ASSERT_TRUE(waitForWriting(child, dir.path(), "out.wrl", 4 << 20)) << "the run ended too soon";
      if (row.otherWriter) {
        int log = open((dir.path() + "/out.wrl").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_EQ(write(log, other.data(), other.size()), static_cast<ssize_t>(other.size()));
        close(log);
        ASSERT_TRUE(waitForWriting(child, dir.path(), "out.wrl", 8 << 20)) << "the run ended too soon";
      }
      kill(child.pid, SIGTERM);
    }
    Result r = finish(child);
    // A later write to the same descriptor goes after the world.
    const std::string after = "after\n";
    ASSERT_EQ(write(fd, after.data(), after.size()), static_cast<ssize_t>(after.size()));
    close(fd);
    std::string file = readFile(dir.path() + "/out.wrl");
    EXPECT_EQ(r.out, "");
    if (row.otherWriter) {
      EXPECT_EQ(r.status, 128 + SIGTERM);
      EXPECT_NE(file.find(other), std::string::npos) << "another writer's line was cut";
      EXPECT_GT(file.size(), (size_t{8} << 20));
    } else if (row.interrupt) {
      EXPECT_EQ(r.status, 128 + SIGTERM);
      EXPECT_TRUE(file == before + after) << file.size() << " bytes";
    } else if (row.limit != RLIM_INFINITY) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "can not write vrml file.\nvantrel: standard output: File too large\n");
      EXPECT_TRUE(file == before + after) << file.size() << " bytes";
    } else {
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.err, "");
      EXPECT_TRUE(file == before + world + after) << file.size() << " bytes";
    }
  }
}

TEST(OutputEndToEnd, FailureMessagesAndTheirReasons) {
  // Nothing but the world's bytes reaches standard output: a refused layout,
  // a refused command line and a failed write report on standard error.
  ScratchDir dir;
  dir.write("bad.uugxyz", "2 1\n0 0 0 2\n1 1 nan 1\n");
  struct Row {
    std::vector<std::string> words;
    std::string err;
  };
  const Row rows[] = {
      {{"-in", "bad.uugxyz", "-out", "-", "-format", "glb"}, "bad.uugxyz:3: z coordinate is not a finite number\n"},
      {{"-in", "bad.wrl", "-out", "-"}, "file type errors. please input 3dlayout file.\n"},
      {{"-in", "bad.uugxyz", "-threads", "x", "-out", "-"},
       "invalid thread count x; use a whole number, 0 for all cores.\n"},
      {{"-in", "-", "-format", ""}, "unknown format ''; use " + formatWordList() + ".\n"},
      {{"-in", "missing.uugxyz", "-out", "-"},
       "cannot open missing.uugxyz. \nvantrel: missing.uugxyz: No such file or directory\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.words[1]);
    Launch launch{dir.path(), row.words};
    launch.captureStderr = true;
    Result r = run(launch);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, row.err);
  }
  // A failed write to standard output (/dev/full).
  int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  Launch launch{dir.path(), {"-in", kSmallLayout, "-out", "-", "-quiet"}};
  launch.stdoutFd = full;
  launch.captureStderr = true;
  Result r = run(launch);
  close(full);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "can not write vrml file.\nvantrel: standard output: No space left on device\n");
  // A file that cannot be created or written: the line on standard output
  // as ever, its reason and name on standard error, also with -quiet.
  mkdir((dir.path() + "/folder.wrl").c_str(), 0755);
  const std::pair<std::vector<std::string>, std::pair<std::string, std::string>> reasons[] = {
      {{"-out", "missing/x.html"},
       {"can not create html file.\n", "vantrel: missing/x.html: No such file or directory\n"}},
      {{"-out", "folder.wrl"}, {"can not create vrml file.\n", "vantrel: folder.wrl: Is a directory\n"}},
      {{"-out", "/dev/full", "-format", "stl"},
       {"can not write stl file.\n", "vantrel: /dev/full: No space left on device\n"}},
      {{"-out", "a\nb/x.glb"}, {"can not create gltf file.\n", "vantrel: a\\nb/x.glb: No such file or directory\n"}},
  };
  for (const auto& [words, lines] : reasons) {
    SCOPED_TRACE(words[1]);
    Launch quiet{dir.path(), {"-in", kSmallLayout, "-quiet"}};
    quiet.words.insert(quiet.words.end(), words.begin(), words.end());
    quiet.captureStderr = true;
    Result reason = run(quiet);
    EXPECT_EQ(reason.status, 1);
    EXPECT_EQ(reason.out, lines.first);
    EXPECT_EQ(reason.err, lines.second);
  }
  // No standard output at all (descriptor 1 closed).
  Launch closed{dir.path(), {"-in", kSmallLayout, "-out", "-"}};
  closed.stdoutFd = kClosedStdout;
  closed.captureStderr = true;
  Result none = run(closed);
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "can not create vrml file.\nvantrel: standard output: Bad file descriptor\n");
  // Elsewhere the message stays on standard output.
  Launch named{dir.path(), {"-in", "bad.uugxyz", "-out", "w.glb"}};
  named.captureStderr = true;
  Result n = run(named);
  EXPECT_EQ(n.out, "bad.uugxyz:3: z coordinate is not a finite number\n");
  EXPECT_EQ(n.err, "");
}

TEST(OutputEndToEnd, StandardStreamsThatAreSocketsOrReadPartWay) {
  const std::string world = readFile(worldOf(kSmallLayout));
  const std::string layout = readFile(kSmallLayout);
  // Standard input and output sockets (what socketpair gives a child).
  {
    ScratchDir dir;
    int in[2], out[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in), 0);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, out), 0);
    Launch launch{dir.path(), {"-in", "-", "-out", "-"}};
    launch.stdinFd = in[1];
    launch.stdoutFd = out[1];
    launch.captureStderr = true;
    Child child = start(launch);
    close(in[1]);
    close(out[1]);
    std::thread feeder([&] {
      for (size_t done = 0; done < layout.size();) {
        ssize_t n = write(in[0], layout.data() + done, layout.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      close(in[0]);
    });
    std::string got;
    char chunk[65536];
    for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;) got.append(chunk, static_cast<size_t>(n));
    close(out[0]);
    feeder.join();
    Result r = finish(child);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(got == world) << got.size() << " bytes";
  }
  // Standard input a file read part way: the layout begins where it stands.
  {
    ScratchDir dir;
    std::string path = dir.write("in.txt", "a line read before\n" + layout);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(lseek(fd, 19, SEEK_SET), 19);
    for (const char* threads : {"1", "4"}) {
      ASSERT_EQ(lseek(fd, 19, SEEK_SET), 19);
      Launch launch{dir.path(), {"-in", "-", "-out", "w.wrl", "-threads", threads}};
      launch.stdinFd = fd;
      Result r = run(launch);
      EXPECT_EQ(r.status, 0) << r.out;
      EXPECT_TRUE(sameBytes(dir.path() + "/w.wrl", worldOf(kSmallLayout))) << threads;
    }
    close(fd);
  }
}

TEST(OutputEndToEnd, DevicesAreWrittenInPlace) {
  for (std::string device : {"/dev/null", "/dev/full"}) {
    SCOPED_TRACE(device);
    ScratchDir dir;
    Result r = run({dir.path(), {"-in", kSmallLayout, "-out", device}});
    EXPECT_EQ(r.status, device == "/dev/null" ? 0 : 1);
    EXPECT_EQ(r.out, device == "/dev/null" ? "" : kWriteFailure);
    struct stat info;
    ASSERT_EQ(stat(device.c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
  }
  EXPECT_TRUE(temporaryFilesIn("/dev").empty());
}

TEST(OutputEndToEnd, AWorldWithTwoHardLinks) {
  ScratchDir dir;
  std::string path = dir.write("w.wrl", kOld);
  ASSERT_EQ(link(path.c_str(), (dir.path() + "/other.wrl").c_str()), 0);
  Snapshot before = snapshot(dir.path());
  Result r = run({dir.path(), {"-in", kSmallLayout, "-out", "w.wrl"}});
  EXPECT_EQ(r.status, 0);
  Snapshot after = snapshot(dir.path());
  EXPECT_EQ(after.at("w.wrl").inode, before.at("w.wrl").inode);  // written in place
  EXPECT_EQ(after.at("w.wrl").links, 2u);
  EXPECT_TRUE(sameBytes(path, worldOf(kSmallLayout)));
  EXPECT_TRUE(sameBytes(dir.path() + "/other.wrl", worldOf(kSmallLayout)));
  expectOnlyChanged(before, after, {"w.wrl", "other.wrl"});
}

TEST(OutputEndToEnd, AReadOnlyFolderHoldingAWritableWorld) {
  // As an ordinary user the folder allows no new file, so the world is
  // written in place; as root it would be replaced.
  ScratchDir dir;
  chmod(dir.path().c_str(), 0755);
  std::string folder = dir.path() + "/readonly";
  mkdir(folder.c_str(), 0755);
  std::string path = folder + "/w.wrl";
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, kOld.data(), kOld.size()), static_cast<ssize_t>(kOld.size()));
  close(fd);
  chmod(path.c_str(), 0666);
  giveToNobody(path);
  chmod(folder.c_str(), 0555);
  Snapshot before = snapshot(folder);
  Launch launch{dir.path(), {"-in", readableCopy(dir, kSmallLayout), "-out", "readonly/w.wrl"}};
  launch.asNobody = true;
  Result r = run(launch);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(sameBytes(path, worldOf(kSmallLayout)));
  Snapshot after = snapshot(folder);
  EXPECT_EQ(after.at("w.wrl").inode, before.at("w.wrl").inode);
  expectOnlyChanged(before, after, {"w.wrl"});
  chmod(folder.c_str(), 0755);
}

TEST(OutputEndToEnd, AWorldTheUserMayNotWriteIsNotReplaced) {
  ScratchDir dir;
  chmod(dir.path().c_str(), 0777);  // the folder would allow a rename
  std::string path = dir.write("w.wrl", kOld);
  chmod(path.c_str(), 0444);
  Launch launch{dir.path(), {"-in", readableCopy(dir, kSmallLayout), "-out", "w.wrl"}};
  Snapshot before = snapshot(dir.path());
  launch.asNobody = true;
  Result r = run(launch);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "can not create vrml file.\n");
  expectOnlyChanged(before, snapshot(dir.path()), {});
}

TEST(OutputEndToEnd, PermissionBitsAndOwnerOfAnOldWorldAreKept) {
  for (mode_t mode : std::initializer_list<mode_t>{0640, 0604, 0600, 0664}) {
    for (bool asNobody : {false, true}) {
      SCOPED_TRACE(std::to_string(mode) + (asNobody ? " as nobody" : ""));
      ScratchDir dir;
      giveToNobody(dir.path());
      std::string path = dir.write("w.wrl", kOld);
      chmod(path.c_str(), mode);
      giveToNobody(path);
      Launch launch{dir.path(), {"-in", readableCopy(dir, kSmallLayout), "-out", "w.wrl"}};
      launch.asNobody = asNobody;
      Snapshot before = snapshot(dir.path());
      Result r = run(launch);
      EXPECT_EQ(r.status, 0);
      Snapshot after = snapshot(dir.path());
      EXPECT_EQ(after.at("w.wrl").mode & 07777, mode);
      // Replaced by root, the world still belongs to its owner.
      EXPECT_EQ(after.at("w.wrl").uid, before.at("w.wrl").uid);
      EXPECT_EQ(after.at("w.wrl").gid, before.at("w.wrl").gid);
      EXPECT_TRUE(sameBytes(path, worldOf(kSmallLayout)));
      expectOnlyChanged(before, after, {"w.wrl"});
    }
  }
  // A new world: 0666 less the umask.
  for (mode_t mask : std::initializer_list<mode_t>{022, 027, 077}) {
    ScratchDir dir;
    Launch launch{dir.path(), {"-in", kSmallLayout, "-out", "w.wrl"}};
    launch.umask = mask;
    ASSERT_EQ(run(launch).status, 0);
    struct stat info;
    ASSERT_EQ(stat((dir.path() + "/w.wrl").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0666 & ~mask) << mask;
  }
}

// Whether the run has had a kernel I/O worker (a thread named iou-wrk-...):
// watched while it runs.
bool sawIoWorkers(const Child& child) {
  std::string tasks = "/proc/" + std::to_string(child.pid) + "/task";
  for (;;) {
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
      if (readFile(task.path().string() + "/comm").rfind("iou-wrk", 0) == 0) return true;
    }
    if (hasEnded(child)) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

TEST(OutputEndToEnd, PlainWritesGiveTheSameWorld) {
  if (!canRefuseIoUring()) GTEST_SKIP() << "no seccomp filter for this architecture";
  for (const std::string& layout : {kSmallLayout, mediumLayout(0)}) {
    SCOPED_TRACE(layout);
    ScratchDir dir;
    Launch normal{dir.path(), {"-in", layout, "-out", "async.wrl"}};
    Child a = start(normal);
    bool asyncWorkers = sawIoWorkers(a);
    EXPECT_EQ(finish(a).status, 0);
    Launch refused{dir.path(), {"-in", layout, "-out", "plain.wrl"}};
    refused.noUring = true;
    Child p = start(refused);
    bool plainWorkers = sawIoWorkers(p);
    Result r = finish(p);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(plainWorkers);
    std::string plain = dir.path() + "/plain.wrl";
    EXPECT_TRUE(sameBytes(plain, dir.path() + "/async.wrl"));
    EXPECT_TRUE(sameBytes(plain, worldOf(layout)));
    // The larger world takes long enough for its workers to be seen.
    if (layout != kSmallLayout) {
      EXPECT_EQ(asyncWorkers, kAsyncWrites && kernelAllowsIoUring());
    }
  }
}

}  // namespace
