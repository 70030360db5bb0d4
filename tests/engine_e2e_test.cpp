// The vantrel-engine binary on real files: a graph in, positions out, the
// same bytes for every thread count; every refused input and command line
// with its one line, its status, and the output file never touched.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// POSIX leaves it to the program to declare this variable; run() passes it on so that the engine
// inherits the test's environment.
extern char** environ;

namespace {

// How one engine run ended: status is the exit status, or 128 plus the signal number if a signal
// killed it, so a crash can't pass for the statuses 0, 1 or 2 that the tests expect.
struct Ran {
  int status;
  std::string out, err;
};

// A file that can't be opened reads as an empty string, not as an error, so callers notice a
// missing file only through what they compare.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces any earlier content. The stream is closed on return, so an engine started afterwards
// sees all the bytes.
void writeAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Gives each test a fresh folder, so the exact listings from files() depend only on what that test
// and its engine runs put there.
class EngineBinary : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to be a writable array, since mkdtemp replaces the X's in place with the name it picked.
    char pattern[] = "/tmp/vantrel-engine-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    const std::string command = "rm -rf '" + folder + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  std::string path(const std::string& name) const { return folder + "/" + name; }

  // Runs the engine with `words`, standard input from `stdinFile` (or
  // /dev/null), standard output and error captured.
  Ran run(const std::vector<std::string>& words, const std::string& stdinFile = "/dev/null") {
    // The redirections are carried out in the child, in the order added, before the engine starts;
    // the test's own streams stay as they are.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = path(".stdout"), err = path(".stderr");
    posix_spawn_file_actions_addopen(&actions, 0, stdinFile.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    std::string binary = VANTREL_ENGINE_BINARY;
    argv.push_back(binary.data());
    // argv needs pointers to writable characters, which the const words can't give. The copies
    // stay alive and unchanged in number until the child has been started, so the pointers remain
    // valid.
    std::vector<std::string> copies = words;
    for (std::string& w : copies) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid;
    EXPECT_EQ(posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    // Reading comes after waitpid, when the engine has ended and its output is complete. Death by
    // signal 11, for example, gives 128 + 11 = 139.
    Ran ran{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), readAll(out), readAll(err)};
    // Both captures live in the test folder, so they must go before files() is next called, or
    // they would appear in its listing.
    unlink(out.c_str());
    unlink(err.c_str());
    return ran;
  }

  // The files in the folder (names), to see that nothing was left.
  std::vector<std::string> files() {
    std::vector<std::string> names;
    const std::string listing = path(".listing");
    // The -A option lists dot files too, so a hidden temporary file left by the engine would show.
    // The shell creates the listing before ls runs, which is why the loop below has to skip that
    // name.
    const std::string command = "ls -A '" + folder + "' > '" + listing + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::istringstream in(readAll(listing));
    for (std::string line; std::getline(in, line);) {
      if (line != ".listing") names.push_back(line);
    }
    unlink(listing.c_str());
    return names;
  }

  std::string folder;
};

// Appends the lowest byte first whatever the host's byte order: 10 becomes the bytes 0a 00 00 00.
void put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}
void put64(std::string& s, uint64_t v) {
  for (int i = 0; i < 8; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}
// Copies the bit pattern unconverted, so NaN and infinity reach the file as they are, which the
// refusal cases rely on.
void putDouble(std::string& s, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  put64(s, bits);
}

// A graph file: a ring of n nodes with chords, node 0 kept at (1, 2, 3)
// when `keepFirst`; with `weighted`, the ring's edges weigh 3 and the
// chords 1.
std::string graphFile(uint32_t n, bool keepFirst = false, bool weighted = false) {
  // The header takes 24 bytes: 8 of magic, 4 for the node count, 4 of flags and 8 for the edge
  // count. Then come 8 bytes for each edge, 8 for each weight if there are any, one kept flag for
  // each node and 24 bytes of position for each node.
  std::string s = "VTGRAPH1";
  put32(s, n);
  put32(s, weighted ? 1 : 0);
  put64(s, uint64_t{n} * 2);
  // Node i writes edge 2i of the ring and then chord 2i + 1. With n = 10, edge #5 is the chord of
  // node 2, to (2 * 7 + 3) % 10 = 7.
  for (uint32_t i = 0; i < n; ++i) {
    put32(s, i);
    put32(s, (i + 1) % n);
    put32(s, i);
    put32(s, (i * 7 + 3) % n);
  }
  // Weights follow the order of the edges, ring and chord in turn. Without `weighted` the loop
  // ends at once and the section is absent, not zero.
  for (uint32_t i = 0; weighted && i < n; ++i) {
    putDouble(s, 3);
    putDouble(s, 1);
  }
  for (uint32_t i = 0; i < n; ++i) s.push_back(keepFirst && i == 0 ? 1 : 0);
  // Each node has a position in the file, kept or not; those not kept are written as zeros.
  for (uint32_t i = 0; i < n; ++i) {
    const bool kept = keepFirst && i == 0;
    putDouble(s, kept ? 1 : 0);
    putDouble(s, kept ? 2 : 0);
    putDouble(s, kept ? 3 : 0);
  }
  return s;
}

// Checks a positions file for n nodes and returns its numbers.
std::vector<double> positions(const std::string& bytes, uint32_t n) {
  EXPECT_EQ(bytes.size(), 16 + size_t{n} * 24);
  EXPECT_EQ(bytes.substr(0, 8), "VTPOSIT1");
  std::vector<double> xyz(size_t{n} * 3);
  // The expectations above don't stop the function, so a wrong size has to return here, before the
  // copies below read past the end of the bytes.
  if (bytes.size() != 16 + size_t{n} * 24) return xyz;
  // The starting values differ from what is expected, so a field that was never filled in can't
  // pass the checks.
  uint32_t count = 0, zero = 1;
  std::memcpy(&count, bytes.data() + 8, 4);
  std::memcpy(&zero, bytes.data() + 12, 4);
  EXPECT_EQ(count, n);
  EXPECT_EQ(zero, 0u);
  std::memcpy(xyz.data(), bytes.data() + 16, xyz.size() * 8);
  for (double v : xyz) EXPECT_TRUE(std::isfinite(v));
  return xyz;
}

TEST_F(EngineBinary, LaysOutAGraphTheSameForEveryThreadCount) {
  writeAll(path("g.bin"), graphFile(3000, true));
  writeAll(path("w.bin"), graphFile(3000, true, true));
  // The weighted reference comes from two threads, and each thread count in the loop, one
  // included, has to reproduce it.
  ASSERT_EQ(run({"--threads", "2", "--seed", "5", path("w.bin"), path("w.pos")}).status, 0);
  const std::string weightedBytes = readAll(path("w.pos"));
  // Removed here and again in each round, so that the final listing contains just the unweighted
  // pair of files.
  std::remove(path("w.bin").c_str());
  std::remove(path("w.pos").c_str());
  std::string first;
  for (const char* threads : {"1", "2", "3", "8"}) {
    const Ran ran = run({"--threads", threads, "--seed", "5", path("g.bin"), path("p.bin")});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err, "");
    EXPECT_EQ(ran.out, "");
    const std::string bytes = readAll(path("p.bin"));
    const std::vector<double> xyz = positions(bytes, 3000);
    // A kept node has to come out exactly where the input put it, hence no tolerance.
    EXPECT_EQ(xyz[0], 1);
    EXPECT_EQ(xyz[1], 2);
    EXPECT_EQ(xyz[2], 3);
    // The run with one thread sets the reference for the unweighted graph; the later runs are
    // compared with it byte by byte.
    if (first.empty()) first = bytes;
    EXPECT_EQ(bytes, first) << threads << " threads";
    writeAll(path("w.bin"), graphFile(3000, true, true));
    ASSERT_EQ(run({"--threads", threads, "--seed", "5", path("w.bin"), path("w.pos")}).status, 0);
    EXPECT_EQ(readAll(path("w.pos")), weightedBytes) << threads << " threads, weighted";
    std::remove(path("w.bin").c_str());
    std::remove(path("w.pos").c_str());
  }
  // Both graphs differ only in their weights, so equal bytes would mean that the weights had no
  // effect.
  EXPECT_NE(weightedBytes, first);
  EXPECT_EQ(files(), (std::vector<std::string>{"g.bin", "p.bin"}));
}

// Checks a communities file for n nodes and returns each node's community.
std::vector<uint32_t> communities(const std::string& bytes, uint32_t n) {
  EXPECT_EQ(bytes.size(), 16 + size_t{n} * 4);
  EXPECT_EQ(bytes.substr(0, 8), "VTCOMMS1");
  std::vector<uint32_t> membership(n);
  // As in positions(), a wrong size returns before anything is copied. For 3000 nodes the right
  // size is 16 + 3000 * 4 = 12016 bytes.
  if (bytes.size() != 16 + size_t{n} * 4) return membership;
  uint32_t nodes = 0, count = 0;
  std::memcpy(&nodes, bytes.data() + 8, 4);
  std::memcpy(&count, bytes.data() + 12, 4);
  EXPECT_EQ(nodes, n);
  std::memcpy(membership.data(), bytes.data() + 16, size_t{n} * 4);
  for (uint32_t m : membership) EXPECT_LT(m, count);
  return membership;
}

TEST_F(EngineBinary, FindsCommunitiesWithTheLayoutOrAlone) {
  writeAll(path("g.bin"), graphFile(3000));
  const std::string g = path("g.bin");
  std::string first;
  for (const char* threads : {"1", "3", "8"}) {
    const Ran ran = run({"--threads", threads, "--communities", path("c.bin"), g, path("p.bin")});
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err, "");
    positions(readAll(path("p.bin")), 3000);
    const std::string bytes = readAll(path("c.bin"));
    if (first.empty()) first = bytes;
    EXPECT_EQ(bytes, first) << threads << " threads";
  }
  // A ring's communities are runs of neighbours: far fewer than its nodes.
  std::set<uint32_t> distinct;
  // Equal bytes alone would also fit a useless answer, such as one community for everything or one
  // for each node; the two bounds below rule out both.
  for (uint32_t m : communities(first, 3000)) distinct.insert(m);
  EXPECT_LT(distinct.size(), 300u);
  EXPECT_GT(distinct.size(), 1u);
  // Alone: no positions file, the same communities.
  unlink(path("p.bin").c_str());
  // With --communities a single file, the graph, is enough. This run also uses the option's "="
  // form and leaves the thread count to the engine, and still has to give the same bytes.
  const Ran alone = run({"--communities=" + path("alone.bin"), g});
  ASSERT_EQ(alone.status, 0) << alone.err;
  EXPECT_EQ(readAll(path("alone.bin")), first);
  // p.bin was deleted before the run, so its absence here shows that no positions were written.
  EXPECT_EQ(files(), (std::vector<std::string>{"alone.bin", "c.bin", "g.bin"}));
  // A communities file in a missing folder: refused, the positions written.
  const Ran refused = run({"--communities", path("none/c.bin"), g, path("p.bin")});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "vantrel-engine: " + path("none/c.bin") + ": cannot create a file beside it: No such file or directory\n");
}

TEST_F(EngineBinary, StandardInputAndOutput) {
  writeAll(path("g.bin"), graphFile(200));
  ASSERT_EQ(run({"--seed=3", path("g.bin"), path("p.bin")}).status, 0);
  // The first "-" stands for the graph and the second for the positions. The seed is the same as
  // above but written in the other form, so the bytes must match those written to the file.
  const Ran ran = run({"--seed", "3", "--threads=2", "-", "-"}, path("g.bin"));
  ASSERT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.out, readAll(path("p.bin")));
}

TEST_F(EngineBinary, ProgressGoesToStandardError) {
  writeAll(path("g.bin"), graphFile(5000));
  Ran ran = run({"--progress", path("g.bin"), path("p.bin")});
  ASSERT_EQ(ran.status, 0);
  EXPECT_NE(ran.err.find("iteration"), std::string::npos) << ran.err;
  EXPECT_NE(ran.err.find("left"), std::string::npos) << ran.err;
  // With both options given, --quiet wins and standard error stays empty.
  ran = run({"--progress", "--quiet", path("g.bin"), path("p.bin")});
  ASSERT_EQ(ran.status, 0);
  EXPECT_EQ(ran.err, "");
}

TEST_F(EngineBinary, VersionAndHelp) {
  Ran ran = run({"--version"});
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out, std::string("vantrel-engine ") + VANTREL_VERSION_TEXT + "\n");
  ran = run({"--help"});
  EXPECT_EQ(ran.status, 0);
  // rfind with position 0 can match only at the very start, so this asks whether the text begins
  // with the usage line.
  EXPECT_EQ(ran.out.rfind("Usage: vantrel-engine", 0), 0u);
}

TEST_F(EngineBinary, RefusedInputsLeaveTheOutputAlone) {
  const std::string good = graphFile(10);
  // Offsets for 10 nodes and 20 edges: edges at 24, kept flags at 24 + 160 = 184, positions at 184
  // + 10 = 194. They follow the layout graphFile writes and have to change with it.
  const size_t edgesAt = 24, keptAt = 24 + 20 * 8, xyzAt = keptAt + 10;
  // Overwrites bytes in place, so the length and all later offsets stay as they were; each call
  // starts from a new copy of the good file.
  auto with = [&](size_t at, const std::string& bytes) {
    std::string s = good;
    s.replace(at, bytes.size(), bytes);
    return s;
  };
  std::string badIndex;
  // Nodes are numbered 0 to 9, so 10 is the first index out of range.
  put32(badIndex, 10);
  std::string nan, inf;
  putDouble(nan, std::nan(""));
  putDouble(inf, HUGE_VAL);
  std::string flags;
  put32(flags, 4);
  const std::string weightedGood = graphFile(10, false, true);
  // In a weighted file the weights begin where an unweighted one has its kept flags, at 184; the
  // weight of edge 7 is therefore at 184 + 56 = 240.
  const size_t weightsAt = edgesAt + 20 * 8;
  std::string zero, negative;
  putDouble(zero, 0);
  putDouble(negative, -2);
  auto withWeight = [&](size_t edge, const std::string& bytes) {
    std::string s = weightedGood;
    s.replace(weightsAt + edge * 8, 8, bytes);
    return s;
  };
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;  // what the line says after the file's name
  };
  // Each case departs from a good file in one respect. The two kept cases need two changes,
  // because a position counts only once its flag is 1: for node 4 the flag at 188 is set and then
  // y, at 194 + 4 * 24 + 8 = 298, becomes NaN.
  const std::vector<Case> cases = {
      {"bad magic", "VTGRAPH2" + good.substr(8), "not a graph for the engine (it does not begin with VTGRAPH1)"},
      {"empty", "", "not a graph for the engine (it does not begin with VTGRAPH1)"},
      {"header cut", good.substr(0, 20), "the graph is cut short (in its header)"},
      {"edges cut", good.substr(0, edgesAt + 13), "the graph is cut short (in its edges or positions)"},
      {"positions cut", good.substr(0, good.size() - 1), "the graph is cut short (in its edges or positions)"},
      {"index out of range", with(edgesAt + 8 * 5 + 4, badIndex), "edge #5 (2-10) names a node beyond the 10 nodes"},
      {"kept NaN", with(keptAt + 4, "\1").replace(xyzAt + 4 * 24 + 8, 8, nan),
       "the kept position of node 4 is not finite"},
      {"kept infinity", with(keptAt + 9, "\1").replace(xyzAt + 9 * 24 + 16, 8, inf),
       "the kept position of node 9 is not finite"},
      {"flags", with(12, flags), "unknown flags 4 (only 0 and 1 are known)"},
      {"weights cut", weightedGood.substr(0, weightsAt + 8 * 20 - 3),
       "the graph is cut short (in its edges or positions)"},
      {"weight NaN", withWeight(7, nan), "the weight of edge #7 is not a finite number above 0"},
      {"weight infinite", withWeight(0, inf), "the weight of edge #0 is not a finite number above 0"},
      {"weight 0", withWeight(19, zero), "the weight of edge #19 is not a finite number above 0"},
      {"weight below 0", withWeight(3, negative), "the weight of edge #3 is not a finite number above 0"},
      {"kept flag", with(keptAt + 2, "\2"), "node 2 has kept flag 2 (only 0 and 1 are known)"},
      {"trailing", good + "x", "bytes run on after the kept positions"},
  };
  // An output that already exists must keep its content through each refusal, while new.pos, which
  // doesn't exist yet, must not appear.
  writeAll(path("old.pos"), "old bytes");
  for (const Case& c : cases) {
    writeAll(path("g.bin"), c.bytes);
    Ran ran = run({path("g.bin"), path("new.pos")});
    EXPECT_EQ(ran.status, 1) << c.name;
    EXPECT_EQ(ran.err, "vantrel-engine: " + path("g.bin") + ": " + c.message + "\n") << c.name;
    ran = run({path("g.bin"), path("old.pos")});
    EXPECT_EQ(ran.status, 1) << c.name;
    EXPECT_EQ(readAll(path("old.pos")), "old bytes") << c.name;
    // Through a pipe the same, but for a cut file, which only the end of
    // the stream shows.
    ran = run({"-", path("new.pos")}, path("g.bin"));
    EXPECT_EQ(ran.status, 1) << c.name;
    // Only the number of lines and the beginning are compared here, since the wording for a cut
    // file may differ from the one given for a named file.
    EXPECT_EQ(std::count(ran.err.begin(), ran.err.end(), '\n'), 1) << c.name << ": " << ran.err;
    EXPECT_EQ(ran.err.rfind("vantrel-engine: standard input: ", 0), 0u) << c.name << ": " << ran.err;
    // Checked after all three refused runs of the case: neither new.pos nor a temporary file may
    // remain.
    EXPECT_EQ(files(), (std::vector<std::string>{"g.bin", "old.pos"})) << c.name;
  }
  // A position that is not kept is not read, whatever its bytes.
  writeAll(path("g.bin"), with(xyzAt + 3 * 24, nan));
  EXPECT_EQ(run({path("g.bin"), path("new.pos")}).status, 0);
  positions(readAll(path("new.pos")), 10);
  unlink(path("new.pos").c_str());
  // An input that can't be opened ends with status 1, like a malformed one; status 2 is for wrong
  // command lines.
  const Ran missing = run({path("none.bin"), path("new.pos")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "vantrel-engine: " + path("none.bin") + ": cannot open: No such file or directory\n");
}

TEST_F(EngineBinary, WrongCommandLinesEndWithStatusTwo) {
  writeAll(path("g.bin"), graphFile(10));
  const std::string g = path("g.bin"), p = path("p.bin");
  // Each entry pairs the words with the text expected after the program's name. The refused seed
  // is 2 to the power 64, one more than an unsigned 64-bit number can hold.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "takes two files, GRAPH_IN and POSITIONS_OUT (see vantrel-engine --help)"},
      {{g}, "takes two files, GRAPH_IN and POSITIONS_OUT (see vantrel-engine --help)"},
      {{g, p, p}, "takes two files, GRAPH_IN and POSITIONS_OUT (see vantrel-engine --help)"},
      {{"--fast", g, p}, "unknown option '--fast' (see vantrel-engine --help)"},
      {{"--threads", "x", g, p}, "--threads takes a whole number from 0 to 4096, not 'x'"},
      {{"--threads", "-1", g, p}, "--threads takes a whole number from 0 to 4096, not '-1'"},
      {{"--threads", "5000", g, p}, "--threads takes a whole number from 0 to 4096, not '5000'"},
      {{"--seed", "18446744073709551616", g, p},
       "--seed takes a whole number from 0 to 18446744073709551615, not '18446744073709551616'"},
      {{g, p, "--seed"}, "--seed needs a value"},
      {{g, p, "--communities"}, "--communities needs a value"},
      {{"--communities=", g, p}, "--communities needs a file name"},
  };
  for (const auto& [words, message] : cases) {
    const Ran ran = run(words);
    EXPECT_EQ(ran.status, 2) << message;
    EXPECT_EQ(ran.err, "vantrel-engine: " + message + "\n");
  }
  // Several of these command lines name p.bin as output, so its absence shows that they were
  // refused before anything was written.
  EXPECT_EQ(files(), (std::vector<std::string>{"g.bin"}));
  // The largest seed is taken.
  EXPECT_EQ(run({"--seed", "18446744073709551615", g, p}).status, 0);
}

TEST_F(EngineBinary, ReplacesAnOldFileKeepingItsMode) {
  writeAll(path("g.bin"), graphFile(50));
  writeAll(path("p.bin"), "old");
  // A file newly created under the common umask 022 would get 0644, so 0640 can tell a preserved
  // mode from a default one.
  ASSERT_EQ(chmod(path("p.bin").c_str(), 0640), 0);
  ASSERT_EQ(run({path("g.bin"), path("p.bin")}).status, 0);
  positions(readAll(path("p.bin")), 50);
  struct stat st;
  ASSERT_EQ(stat(path("p.bin").c_str(), &st), 0);
  // The mask drops the file type bits, which st_mode also carries, and leaves the permissions with
  // the set-id and sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(files(), (std::vector<std::string>{"g.bin", "p.bin"}));
}

}  // namespace
