// End-to-end runs of the real vantrel binary on real files: the world is
// compared byte for byte with the expected one, and every refusal is checked
// for its exit status, its one line, and for leaving the output alone.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "app/output_format.h"
#include "stl/stl_world.h"
#include "support/launch.h"
#include "support/stl_checks.h"
#include "support/world_checks.h"
#include "support/test_support.h"

namespace {

// Both roots are macros set by the build, and callers append a slash and a name. Examples are
// passed to the program in place while it runs in a scratch folder, so a relative root would not
// resolve there.
const std::string kData = VANTREL_TEST_DATA;     // tests/e2e
const std::string kExamples = VANTREL_EXAMPLES;  // examples

// Runs vantrel in `folder` with `words` after the program's name
// (support/launch.h). With `unprivileged`, a run as root drops to the user
// nobody first, so that file permissions apply to it as they do to users.
// With `fileSizeLimit`, files the run writes may not grow past that many
// bytes: a write beyond it fails as on a full disk.
Result run(const std::string& folder, const std::vector<std::string>& words, bool unprivileged = false,
           rlim_t fileSizeLimit = RLIM_INFINITY) {
  Launch launch{folder, words};
  launch.asNobody = unprivileged;
  launch.fileSizeLimit = fileSizeLimit;
  // By default the kernel ends a process that passes its file size limit with this signal, so the
  // program would never get to report the failed write or choose its exit status. It is ignored
  // only when a limit was asked for.
  if (fileSizeLimit != RLIM_INFINITY) launch.ignoredSignal = SIGXFSZ;  // the write then fails with EFBIG instead
  // The leading colons pick the global function that takes a Launch, not this one in the unnamed
  // namespace, which hides it from ordinary lookup.
  return ::run(launch);
}

// What every world must be (support/world_checks.h).
void expectWellFormed(const std::string& world) { EXPECT_EQ(vrmlWorldFault(world), ""); }

// Counts the places where `what` starts, moving on by one character after each hit, so overlapping
// hits count too: "aa" is found twice in "aaa". The shape names searched for here cannot overlap
// themselves.
size_t countOf(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// One layout, the options to convert it with, and the file the result must equal.
struct Golden {
  std::string layout;  // under tests/e2e/layouts
  // Words added after "-in g.uugxyz". The glTF cases must begin with "-out" and the output name,
  // because that test reads the name back from index 1.
  std::vector<std::string> flags;
  // The VRML test appends ".wrl" to this name; the glTF test uses it as it stands, extension
  // included.
  std::string world;  // under tests/e2e/worlds
};

TEST(EndToEnd, WorldsMatchByteForByte) {
  const Golden cases[] = {
      {"edge-directions", {}, "edge-directions"},
      {"edge-order", {"-showlabel", "true"}, "edge-order-labelled"},
      {"edge-order", {"-showedge", "false"}, "edge-order-no-edges"},
      {"duplicates-self-zero", {}, "duplicates-self-zero"},
      {"labels13", {"-showlabel", "true"}, "labels13"},
      {"no-nodes", {"-showlabel", "true"}, "no-nodes"},
      {"one-node", {}, "one-node"},
      {"short-edge-at-limit", {}, "short-edge-at-limit"},
      {"short-edge-above-limit", {}, "short-edge-above-limit"},
      {"along-x", {}, "along-x"},
      {"near-x", {}, "near-x"},
      {"short-edge-visible", {}, "short-edge-visible"},
      {"small", {"-showlabel", "true"}, "small"},
      // Carriage returns before the newlines change nothing.
      {"crlf-small", {"-showlabel", "true"}, "small"},
  };
  for (const Golden& c : cases) {
    SCOPED_TRACE(c.layout + " -> " + c.world);
    ScratchDir dir;
    // The copy has the same name in every case, so without -out the world's derived name is g.wrl
    // throughout.
    std::filesystem::copy_file(kData + "/layouts/" + c.layout + ".uugxyz", dir.path() + "/g.uugxyz");
    std::vector<std::string> words{"-in", "g.uugxyz"};
    words.insert(words.end(), c.flags.begin(), c.flags.end());
    Result r = run(dir.path(), words);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    std::string world = readFile(dir.path() + "/g.wrl");
    EXPECT_EQ(world, readFile(kData + "/worlds/" + c.world + ".wrl"));
    // Once the bytes match, this also checks the stored world, so a malformed expected file cannot
    // pass just by being equal to the output.
    expectWellFormed(world);
  }
}

TEST(EndToEnd, AnStlFileMatchesByteForByte) {
  ScratchDir dir;
  std::filesystem::copy_file(kData + "/layouts/small.uugxyz", dir.path() + "/g.uugxyz");
  // Only the extension of the -out name asks for STL; there is no -format here.
  Result r = run(dir.path(), {"-in", "g.uugxyz", "-out", "g.stl"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  std::string solid = readFile(dir.path() + "/g.stl");
  EXPECT_EQ(solid, readFile(kData + "/worlds/small.stl"));
  EXPECT_EQ(stlFault(solid), "");
}

TEST(EndToEnd, EveryExampleConverts) {
  // The counts are of shapes drawn, not of edges declared, so an edge that is left out must not be
  // included in `edges`.
  struct Example {
    std::string name;
    size_t nodes;
    size_t edges;
  };
  const Example examples[] = {
      {"tetrahedron", 4, 6},
      {"cube", 8, 12},
      {"c60", 60, 90},
      {"grid5", 125, 300},
      // 147 of its 8772 edges join spheres that overlap and are left out.
      {"random3000", 3000, 8625},
  };
  for (const Example& e : examples) {
    SCOPED_TRACE(e.name);
    // One folder serves all runs of an example, so each later run writes over the file of the one
    // before it.
    ScratchDir dir;
    std::string input = kExamples + "/" + e.name + ".uugxyz";
    for (bool labels : {false, true}) {
      std::string output = dir.path() + "/out.wrl";
      Result r = run(dir.path(), {"-in", input, "-out", output, "-showlabel", labels ? "true" : "false"});
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, "");
      std::string world = readFile(output);
      expectWellFormed(world);
      EXPECT_EQ(countOf(world, "geometry Sphere"), e.nodes);
      EXPECT_EQ(countOf(world, "geometry Cylinder"), e.edges);
      // Labels add one Text per node and must leave the sphere and cylinder counts as they are,
      // which is why those are checked in both rounds.
      EXPECT_EQ(countOf(world, "geometry Text"), labels ? e.nodes : 0);
    }
    // The same shapes as STL, chosen by the extension in any case.
    for (bool edges : {true, false}) {
      std::string output = dir.path() + "/out.STL";
      Result r = run(dir.path(), {"-in", input, "-out", output, "-showedge", edges ? "true" : "false"});
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, "");
      std::string solid = readFile(output);
      EXPECT_EQ(stlFault(solid), "");
      // The count the file states must be what stlFacetCount gives for the shapes drawn: for
      // random3000 that is 3000 spheres with 8625 cylinders, then 3000 with none once edges are
      // off.
      EXPECT_EQ(stlStatedCount(solid),
                stlFacetCount(static_cast<int64_t>(e.nodes), edges ? static_cast<int64_t>(e.edges) : 0));
    }
  }
  // The small examples are also kept whole.
  for (std::string name : {"tetrahedron", "cube"}) {
    ScratchDir dir;
    std::filesystem::copy_file(kExamples + "/" + name + ".uugxyz", dir.path() + "/g.uugxyz");
    // An ASSERT leaves the whole test, so a failed run here is reported alone and not followed by
    // a comparison with a world that was not written.
    ASSERT_EQ(run(dir.path(), {"-in", "g.uugxyz", "-showlabel", "true"}).status, 0);
    EXPECT_EQ(readFile(dir.path() + "/g.wrl"), readFile(kData + "/worlds/" + name + ".wrl")) << name;
  }
}

// A run that must end without writing a world. It is played twice, once with no output file
// present and once with an older one in its place.
struct Refusal {
  std::string name;
  // May be null, which leaves the folder empty, as the missing input case needs.
  std::function<void(const ScratchDir&)> setUp;  // makes the files in the folder
  std::vector<std::string> words;
  // 1 for a refusal, 0 for help and version, which also must not write a world.
  int status;
  // Compared in full when the status is 1. It is not looked at for status 0, where the text only
  // has to be longer than one line.
  std::string out;
  std::string output;  // the output file that must be left alone
};

// Two nodes and one edge. The first node, at 0 0 0, lists neighbour 2, and the second, at 1 1 1,
// lists neighbour 1, so ids count from 1. The edge is named from both ends but gives one cylinder.
const char* const kSmall = "2 1\n0 0 0 2\n1 1 1 1\n";
// Not a world in any format, so a run that wrote anything to the file would change its contents.
const char* const kSentinel = "an older world, which must survive\n";

// Has the signature of a setUp function, so the tables below can name it directly. The layout is
// always g.uugxyz, which makes g.wrl the derived output.
void small(const ScratchDir& dir) { dir.write("g.uugxyz", kSmall); }

TEST(EndToEnd, RefusalsLeaveTheOutputAlone) {
  const std::string typeError = "file type errors. please input 3dlayout file.\n";
  const Refusal cases[] = {
      {"no words", small, {}, 1, "no input file.\n", "g.wrl"},
      {"wrong extension",
       [](const ScratchDir& d) { d.write("g.txt", kSmall); },
       {"-in", "g.txt"},
       1,
       typeError,
       "g.wrl"},
      {"missing file", nullptr, {"-in", "g.uugxyz"}, 1, "cannot open g.uugxyz. \n", "g.wrl"},
      {"folder as input",
       [](const ScratchDir& d) { mkdir((d.path() + "/d.uugxyz").c_str(), 0755); },
       {"-in", "d.uugxyz"},
       1,
       "cannot open d.uugxyz. \n",
       "d.wrl"},
      {"option without value", small, {"-in", "g.uugxyz", "-showedge"}, 1, "missing value for -showedge.\n", "g.wrl"},
      {"bad header",
       [](const ScratchDir& d) { d.write("g.uugxyz", "% c\nnodes edges\n"); },
       {"-in", "g.uugxyz"},
       1,
       "g.uugxyz:2: header must begin with two integers, the node count and the edge count\n",
       "g.wrl"},
      {"bad node line",
       [](const ScratchDir& d) { d.write("g.uugxyz", "2 1\n0 0 0 2\n1 1 nan 1\n"); },
       {"-in", "g.uugxyz"},
       1,
       "g.uugxyz:3: z coordinate is not a finite number\n",
       "g.wrl"},
      {"too far apart",
       [](const ScratchDir& d) { d.write("g.uugxyz", "2 0\n0 0 0\n1e307 0 0\n"); },
       {"-in", "g.uugxyz"},
       1,
       "g.uugxyz: coordinates lie too far apart to be fitted into the scene\n",
       "g.wrl"},
      {"output folder missing",
       small,
       {"-in", "g.uugxyz", "-out", "no/such/w.wrl"},
       1,
       "can not create vrml file.\n",
       "g.wrl"},
      {"output is a folder",
       [](const ScratchDir& d) {
         small(d);
         // A folder already holds the output's name, so the file cannot be created there although
         // the parent folder can be written to.
         mkdir((d.path() + "/w").c_str(), 0755);
       },
       {"-in", "g.uugxyz", "-out", "w"},
       1,
       "can not create vrml file.\n",
       "g.wrl"},
      {"stl output folder missing",
       small,
       {"-in", "g.uugxyz", "-out", "no/such/w.stl"},
       1,
       "can not create stl file.\n",
       "g.wrl"},
      {"stl output is a folder",
       [](const ScratchDir& d) {
         small(d);
         // The folder's name ends in .stl, so the STL format is chosen first and the message must
         // speak of an stl file.
         mkdir((d.path() + "/w.stl").c_str(), 0755);
       },
       {"-in", "g.uugxyz", "-out", "w.stl"},
       1,
       "can not create stl file.\n",
       "g.wrl"},
      {"refused input, stl output",
       [](const ScratchDir& d) { d.write("g.uugxyz", "2 1\n0 0 0 2\n1 1 nan 1\n"); },
       {"-in", "g.uugxyz", "-out", "g.stl"},
       1,
       "g.uugxyz:3: z coordinate is not a finite number\n",
       "g.stl"},
      {"help", small, {"-in", "g.uugxyz", "--help", "-out"}, 0, "", "g.wrl"},
      {"version", small, {"--version"}, 0, "", "g.wrl"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    // Both rounds are needed: the first shows that a refused run creates nothing, the second that
    // it neither empties nor replaces what was there.
    for (bool outputExists : {false, true}) {
      ScratchDir dir;
      if (c.setUp) c.setUp(dir);
      std::string output = dir.path() + "/" + c.output;
      // Written after setUp, so the older file is in place last, just before the run.
      if (outputExists) dir.write(c.output, kSentinel);
      Result r = run(dir.path(), c.words);
      EXPECT_EQ(r.status, c.status);
      if (c.status == 1) {
        EXPECT_EQ(r.out, c.out);
      } else {
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n') > 1, true);  // help or version text
      }
      if (outputExists) {
        EXPECT_EQ(readFile(output), kSentinel);
      } else {
        EXPECT_FALSE(fileExists(output));
      }
    }
  }
}

TEST(EndToEnd, HelpAndVersionTexts) {
  ScratchDir dir;
  Result help = run(dir.path(), {"--help"});
  EXPECT_EQ(help.status, 0);
  // Searching backwards from position 0 can match only at the start, so this tests that the text
  // begins with the words.
  EXPECT_EQ(help.out.rfind("Usage: vantrel -in ", 0), 0u);
  Result version = run(dir.path(), {"--version"});
  EXPECT_EQ(version.status, 0);
  // Only the first line is compared; what follows it is free to change. The version is a string
  // literal from the build, joined to the one before it at compile time.
  EXPECT_EQ(version.out.substr(0, version.out.find('\n')), "vantrel " VANTREL_VERSION_TEXT);
}

TEST(EndToEnd, OutputThatIsTheInputIsRefused) {
  const std::string refused = "g.uugxyz: output %s is the same file as the input\n";
  struct Route {
    std::string name;
    std::function<void(const ScratchDir&)> setUp;
    std::vector<std::string> words;
    std::string out;
  };
  // The same file is reached by its own name, another spelling, a symbolic link and a hard link,
  // so comparing the names as text would not be enough. The message names the input first and then
  // the output as it was typed or derived: "./g.uugxyz" keeps its dot and slash.
  const Route routes[] = {
      {"same name",
       nullptr,
       {"-in", "g.uugxyz", "-out", "g.uugxyz"},
       "g.uugxyz: output g.uugxyz is the same file as the input\n"},
      {"other spelling",
       nullptr,
       {"-in", "g.uugxyz", "-out", "./g.uugxyz"},
       "g.uugxyz: output ./g.uugxyz is the same file as the input\n"},
      {"symbolic link",
       [](const ScratchDir& d) { ASSERT_EQ(symlink("g.uugxyz", (d.path() + "/s.wrl").c_str()), 0); },
       {"-in", "g.uugxyz", "-out", "s.wrl"},
       "g.uugxyz: output s.wrl is the same file as the input\n"},
      {"hard link",
       [](const ScratchDir& d) { ASSERT_EQ(link((d.path() + "/g.uugxyz").c_str(), (d.path() + "/h.wrl").c_str()), 0); },
       {"-in", "g.uugxyz", "-out", "h.wrl"},
       "g.uugxyz: output h.wrl is the same file as the input\n"},
      {"derived name is a link",
       [](const ScratchDir& d) { ASSERT_EQ(symlink("g.uugxyz", (d.path() + "/g.wrl").c_str()), 0); },
       {"-in", "g.uugxyz"},
       "g.uugxyz: output g.wrl is the same file as the input\n"},
      // Nor may the world replace the node table it is made with.
      {"the node table",
       nullptr,
       {"-in", "g.uugxyz", "-nodes", "t.tsv", "-out", "t.tsv", "-format", "wrl"},
       "t.tsv: output t.tsv is the same file as the node table\n"},
      {"the node table, other spelling",
       nullptr,
       {"-in", "g.uugxyz", "-nodes", "t.tsv", "-out", "./t.tsv", "-format", "html"},
       "t.tsv: output ./t.tsv is the same file as the node table\n"},
      {"the node table through a symbolic link",
       [](const ScratchDir& d) { ASSERT_EQ(symlink("t.tsv", (d.path() + "/s.glb").c_str()), 0); },
       {"-in", "g.uugxyz", "-nodes", "t.tsv", "-out", "s.glb"},
       "t.tsv: output s.glb is the same file as the node table\n"},
      {"the node table through a hard link",
       [](const ScratchDir& d) { ASSERT_EQ(link((d.path() + "/t.tsv").c_str(), (d.path() + "/h.wrl").c_str()), 0); },
       {"-in", "g.uugxyz", "-nodes", "t.tsv", "-out", "h.wrl"},
       "t.tsv: output h.wrl is the same file as the node table\n"},
      {"the node table as the derived name",
       [](const ScratchDir& d) { ASSERT_EQ(symlink("t.tsv", (d.path() + "/g.wrl").c_str()), 0); },
       {"-in", "g.uugxyz", "-nodes", "t.tsv"},
       "t.tsv: output g.wrl is the same file as the node table\n"},
  };
  const std::string table = "label\na\nb\nc\n";
  for (const Route& r : routes) {
    SCOPED_TRACE(r.name);
    ScratchDir dir;
    // Both inputs must exist before setUp runs, since a hard link cannot be made to a file that is
    // not there.
    small(dir);
    dir.write("t.tsv", table);
    // An ASSERT inside a setUp lambda leaves only the lambda. If making a link fails, the run
    // still goes ahead and its checks fail as well.
    if (r.setUp) r.setUp(dir);
    Result result = run(dir.path(), r.words);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, r.out);
    // The message alone would not show whether the output had been opened and emptied first. Both
    // inputs are read back, also in the routes that name only one of them.
    EXPECT_EQ(readFile(dir.path() + "/g.uugxyz"), kSmall);
    EXPECT_EQ(readFile(dir.path() + "/t.tsv"), table);
  }
}

TEST(EndToEnd, AFullDiskIsAFailure) {
  ScratchDir dir;
  small(dir);
  // This device opens normally but every write to it fails for lack of space, so the message is
  // about writing, not about creating.
  Result r = run(dir.path(), {"-in", "g.uugxyz", "-out", "/dev/full"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "can not write vrml file.\n");
  // The device's own name has no extension and gives VRML. A link with an .stl name leads to the
  // same device through the STL format.
  ASSERT_EQ(symlink("/dev/full", (dir.path() + "/full.stl").c_str()), 0);
  r = run(dir.path(), {"-in", "g.uugxyz", "-out", "full.stl"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "can not write stl file.\n");
}

TEST(EndToEnd, AFailedWriteLeavesNoCutOffWorld) {
  // The world and the STL file of the 3000-node example are far larger
  // than the limit.
  ScratchDir dir;
  for (std::string name : {"w.wrl", "w.stl"}) {
    // The two formats share the ending and differ in the word, so the message also shows which
    // writer failed.
    const std::string message = name.ends_with(".stl") ? "can not write stl file.\n" : "can not write vrml file.\n";
    // The folder is shared by the rounds, so the one without an old file has to come first: the
    // sentinel stays behind after the second.
    for (bool existed : {false, true}) {
      if (existed) dir.write(name, kSentinel);
      // 100000 bytes is the limit. The first writes succeed and a later one fails, unlike on
      // /dev/full, where nothing is ever taken.
      Result r = run(dir.path(), {"-in", kExamples + "/random3000.uugxyz", "-out", name}, false, 100000);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, message);
      if (existed) {
        EXPECT_EQ(readFile(dir.path() + "/" + name), kSentinel);  // the old file is kept
      } else {
        EXPECT_FALSE(fileExists(dir.path() + "/" + name));
      }
    }
  }
}

TEST(EndToEnd, ACompletedRunPrintsNothing) {
  ScratchDir dir;
  small(dir);
  dir.write("g.wrl", kSentinel);  // an existing world is replaced
  // The -v option and the stray last word must neither fail the run nor make it print anything.
  Result r = run(dir.path(), {"-v", "-in", "g.uugxyz", "-showedge", "TRUE", "extra"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  std::string world = readFile(dir.path() + "/g.wrl");
  expectWellFormed(world);
  EXPECT_EQ(countOf(world, "geometry Cylinder"), 0u);  // edges off: TRUE is not true
}

struct Hostile {
  std::string name;
  // A function rather than a string, so the inputs of many megabytes are built only when their
  // case is reached and are freed after it.
  std::function<std::string()> content;  // the layout file's bytes
  std::string out;                       // the one line; empty when a world is written
};

// Reserves the full length first, so a million appends do not copy the growing text over and over.
// Zero times gives an empty string.
std::string repeat(const std::string& piece, size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) text += piece;
  return text;
}

std::string binaryGarbage() {
  std::string bytes;
  for (int i = 0; i < 4096; ++i) bytes += static_cast<char>((i * 131 + 7) & 0xFF);
  return bytes;
}

// Inputs that are damaged, huge or at odds with themselves. Each must give either a well-formed
// world and no output, or exactly one line with status 1 and an untouched output file.
TEST(EndToEnd, HostileFiles) {
  const std::string noHeader = "g.uugxyz: no header line: the file is empty or holds only comments\n";
  const std::string notTwo = "header must begin with two integers, the node count and the edge count\n";
  // The upper limit is the largest signed 32-bit integer. The same text serves a count that is too
  // large and one that is negative.
  const std::string countRange = "node count must be an integer from 0 to 2147483647\n";
  // The shortest node line, such as "0 0 0", takes five characters and a newline. A header
  // declaring more lines than the remaining bytes can hold is refused at once: six bytes hold one.
  // The ten trailing spaces in "fewer node lines than declared" and "empty node line" keep them
  // past that check, so they reach the errors they are named for. Strings with a zero byte are
  // given a length, because construction from a plain literal would stop at the zero. A zero byte
  // ends its node line: the junk after it must not be read as a neighbour.
  const Hostile cases[] = {
      {"empty file", [] { return std::string(); }, noHeader},
      {"only comments", [] { return std::string("% one\n% two\n%"); }, noHeader},
      {"binary garbage", binaryGarbage, "g.uugxyz:1: " + notTwo},
      {"huge counts in a tiny file", [] { return std::string("2147483647 2147483647\n0 0 0\n"); },
       "g.uugxyz: header declares 2147483647 nodes, but the rest of the file can hold at most 1 node lines\n"},
      {"node count past 32 bits", [] { return std::string("99999999999 1\n0 0 0\n"); }, "g.uugxyz:1: " + countRange},
      {"edge count past 32 bits", [] { return std::string("1 4294967296\n0 0 0\n"); },
       "g.uugxyz:1: edge count must be an integer from 0 to 2147483647\n"},
      {"negative count", [] { return std::string("-3 1\n"); }, "g.uugxyz:1: " + countRange},
      {"counts whose sum passes 32 bits", [] { return std::string("1 2147483647\n0 0 0\n"); }, ""},
      {"last line without newline", [] { return std::string("2 1\n0 0 0 2\n1 1 1 1"); }, ""},
      {"last line cut short", [] { return std::string("2 1\n0 0 0 2\n1 1"); },
       "g.uugxyz:3: node line needs three coordinates x y z, found 2\n"},
      {"cut in the middle of a number", [] { return std::string("2 1\n0 0 0 2\n1.5 2.5 3.2e"); }, ""},
      {"cut in the header", [] { return std::string("2"); }, "g.uugxyz:1: " + notTwo},
      {"fewer node lines than declared", [] { return "3 0\n0 0 0\n1 1 1" + std::string(10, ' ') + "\n"; },
       "g.uugxyz: file ends after 2 of 3 node lines\n"},
      {"zero byte in a node line", [] { return std::string("2 1\n0 0 0 2\0 junk 9\n1 1 1 1\n", 27); }, ""},
      {"zero byte in the header", [] { return std::string("\0 2 1\n0 0 0\n", 12); }, "g.uugxyz:1: " + notTwo},
      {"ten-megabyte comment line", [] { return "%" + std::string(10 << 20, 'x') + "\n1 0\n0 0 0\n"; }, ""},
      {"ten-megabyte node line", [] { return "1 0\n0 0 0 \r" + std::string(10 << 20, '7') + "\n"; }, ""},
      {"a million neighbours on one line", [] { return "1 0\n0 0 0" + repeat(" 1", 1000000) + "\n"; }, ""},
      {"deep runs of separators",
       [] {
         // Commas, tabs and spaces all separate, in runs of any length. Three million characters
         // stand before the first coordinate and two million before each of the others, so
         // skipping them must not use stack for each one.
         return "1 0\n" + repeat(",\t ", 1000000) + "0" + repeat(", ", 1000000) + "0" + repeat(" ,", 1000000) + "0\n";
       },
       ""},
      {"empty node line", [] { return std::string("2 0\n0 0 0\n\n          "); },
       "g.uugxyz:3: node line needs three coordinates x y z, found 0\n"},
      {"coordinate not finite", [] { return std::string("1 0\n0 inf 0\n"); },
       "g.uugxyz:2: y coordinate is not a finite number\n"},
      {"coordinate out of range", [] { return std::string("1 0\n0 0 -1e400\n"); },
       "g.uugxyz:2: z coordinate is not a finite number\n"},
      {"neighbour not an integer", [] { return std::string("2 1\n0 0 0 two\n1 1 1\n"); },
       "g.uugxyz:2: neighbour 1 is not an integer id: 'two'\n"},
      {"neighbour made of slashes", [] { return std::string("2 1\n0 0 0 2 /\\/\n1 1 1\n"); },
       "g.uugxyz:2: neighbour 2 is not an integer id: '/\\\\/'\n"},
      {"neighbour past 32 bits", [] { return std::string("2 1\n0 0 0 -2147483649\n1 1 1\n"); },
       "g.uugxyz:2: neighbour 1 does not fit a 32-bit integer\n"},
      {"neighbour that does not exist", [] { return std::string("2 1\n0 0 0 3\n1 1 1\n"); },
       "g.uugxyz:2: neighbour id 3 is above the node count 2\n"},
      {"coordinates too far apart", [] { return std::string("2 1\n-1e308 0 0 2\n1e308 0 0\n"); },
       "g.uugxyz: coordinates lie too far apart to be fitted into the scene\n"},
  };
  for (const Hostile& c : cases) {
    SCOPED_TRACE(c.name);
    // Built once for both rounds, so they read the same bytes.
    std::string content = c.content();
    for (bool outputExists : {false, true}) {
      ScratchDir dir;
      dir.write("g.uugxyz", content);
      if (outputExists) dir.write("g.wrl", kSentinel);
      Result r = run(dir.path(), {"-in", "g.uugxyz"});
      EXPECT_EQ(r.out, c.out);
      // An empty expected line means that a world is written. In the second round this also shows
      // that the old file was replaced, since the sentinel is not a well-formed world.
      if (c.out.empty()) {
        EXPECT_EQ(r.status, 0);
        expectWellFormed(readFile(dir.path() + "/g.wrl"));
      } else {
        EXPECT_EQ(r.status, 1);
        // The text was compared above, so this holds the table itself to the rule of one line for
        // each refusal.
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);
        if (outputExists) {
          EXPECT_EQ(readFile(dir.path() + "/g.wrl"), kSentinel);
        } else {
          EXPECT_FALSE(fileExists(dir.path() + "/g.wrl"));
        }
      }
    }
  }
}

TEST(EndToEnd, FilesThePermissionsKeepOut) {
  ScratchDir dir;
  // When the tests run as root, the program drops to another user, who must be able to enter this
  // folder and read the layout. Otherwise both runs below would fail for the wrong reason.
  chmod(dir.path().c_str(), 0755);
  small(dir);
  std::string locked = dir.write("locked.uugxyz", kSmall);
  // The mode is taken away only after the contents are written.
  chmod(locked.c_str(), 0);
  mkdir((dir.path() + "/readonly").c_str(), 0555);

  // The output here can always be opened, which leaves the unreadable input as the cause. The last
  // argument matters because root passes permission checks, and the file would then open.
  Result unreadable = run(dir.path(), {"-in", "locked.uugxyz", "-out", "/dev/null"}, true);
  EXPECT_EQ(unreadable.status, 1);
  EXPECT_EQ(unreadable.out, "cannot open locked.uugxyz. \n");

  // Now the input is readable and the output folder refuses new files, so the failure must be
  // reported as one of creating.
  Result unwritable = run(dir.path(), {"-in", "g.uugxyz", "-out", "readonly/g.wrl"}, true);
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_EQ(unwritable.out, "can not create vrml file.\n");
  EXPECT_FALSE(fileExists(dir.path() + "/readonly/g.wrl"));
}

TEST(EndToEnd, AReadErrorIsNotAnEndOfFile) {
  // Reading /proc/self/mem from its start fails with an I/O error.
  ScratchDir dir;
  // The link gives the file the extension that the program insists on. The link is followed by the
  // process that opens it, so it is vantrel's own memory that is read.
  ASSERT_EQ(symlink("/proc/self/mem", (dir.path() + "/mem.uugxyz").c_str()), 0);
  Result r = run(dir.path(), {"-in", "mem.uugxyz"});
  EXPECT_EQ(r.status, 1);
  // Had the error been taken for the end of the file, the line would have complained of a missing
  // header, as it does for an empty file.
  EXPECT_EQ(r.out, "mem.uugxyz: cannot read the file: Input/output error.\n");
  EXPECT_FALSE(fileExists(dir.path() + "/mem.wrl"));
}

// ---- glTF worlds ----

TEST(EndToEnd, GltfWorldsMatchByteForByte) {
  // The layout "small" must give the same bytes with labels asked for and without, so the option
  // changes nothing in a glTF world.
  const Golden cases[] = {
      {"edge-directions", {"-out", "g.gltf"}, "edge-directions.gltf"},
      {"along-x", {"-out", "g.gltf"}, "along-x.gltf"},
      {"edge-order", {"-out", "g.gltf", "-showedge", "false"}, "edge-order-no-edges.gltf"},
      {"no-nodes", {"-out", "g.gltf"}, "no-nodes.gltf"},
      {"one-node", {"-out", "g.glb"}, "one-node.glb"},
      {"small", {"-out", "g.glb", "-showlabel", "true"}, "small.glb"},
      // The extension is matched whatever its case.
      {"small", {"-out", "g.GLB"}, "small.glb"},
      {"edge-directions", {"-out", "g.GlTf"}, "edge-directions.gltf"},
  };
  for (const Golden& c : cases) {
    SCOPED_TRACE(c.layout + " -> " + c.world);
    ScratchDir dir;
    std::filesystem::copy_file(kData + "/layouts/" + c.layout + ".uugxyz", dir.path() + "/g.uugxyz");
    std::vector<std::string> words{"-in", "g.uugxyz"};
    words.insert(words.end(), c.flags.begin(), c.flags.end());
    Result r = run(dir.path(), words);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    // Index 1 of the flags is the output name, spelled with the case's own capitals.
    EXPECT_EQ(readFile(dir.path() + "/" + c.flags[1]), readFile(kData + "/worlds/" + c.world));
    // Naming an output must not leave the derived one as well.
    EXPECT_FALSE(fileExists(dir.path() + "/g.wrl"));
  }
}

TEST(EndToEnd, OnlyTheLastExtensionChoosesTheFormat) {
  struct Name {
    std::string out;
    std::string start;  // the file's first bytes
  };
  // Only what follows the last dot counts, so w.glb.wrl is VRML, and "glb" without a dot is too. A
  // bare ".glb" does choose glTF; std::filesystem would say that such a name has no extension, so
  // its extension() could not be used for this.
  const Name names[] = {
      {"w.glb", "glTF"}, {"w.gltf", "{\"asset\""}, {"w.glb.wrl", "#VRML"}, {"w.gltf.txt", "#VRML"},
      {"glb", "#VRML"},  {"w.glbx", "#VRML"},      {".glb", "glTF"},       {"w.wrl", "#VRML"},
  };
  for (const Name& n : names) {
    SCOPED_TRACE(n.out);
    ScratchDir dir;
    small(dir);
    Result r = run(dir.path(), {"-in", "g.uugxyz", "-out", n.out});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(readFile(dir.path() + "/" + n.out).substr(0, n.start.size()), n.start);
  }
}

TEST(EndToEnd, GltfFailuresLeaveNoFile) {
  for (std::string extension : {".glb", ".gltf"}) {
    SCOPED_TRACE(extension);
    ScratchDir dir;
    small(dir);
    // Both extensions share one word in the messages, "gltf", whether the file is binary or text.
    Result missing = run(dir.path(), {"-in", "g.uugxyz", "-out", "no/such/w" + extension});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "can not create gltf file.\n");
    Result full = run(dir.path(), {"-in", "g.uugxyz", "-out", "/dev/full"});
    EXPECT_EQ(full.out, "can not write vrml file.\n");  // /dev/full has no glTF extension
    // A write that fails part way (the 3000-node world is far past the
    // limit) leaves no cut-off file: none where there was none, the old one
    // where there was one.
    for (bool existed : {false, true}) {
      if (existed) dir.write("w" + extension, kSentinel);
      Result r = run(dir.path(), {"-in", kExamples + "/random3000.uugxyz", "-out", "w" + extension}, false, 100000);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "can not write gltf file.\n");
      if (existed) {
        EXPECT_EQ(readFile(dir.path() + "/w" + extension), kSentinel);
      } else {
        EXPECT_FALSE(fileExists(dir.path() + "/w" + extension));
      }
    }
    // A refused layout leaves an existing world alone.
    dir.write("w" + extension, kSentinel);
    // A second file, so that the refusal comes from the layout while the output name is a valid
    // one that already holds a file.
    dir.write("bad.uugxyz", "2 1\n0 0 0 2\n1 1 nan 1\n");
    Result refused = run(dir.path(), {"-in", "bad.uugxyz", "-out", "w" + extension});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(readFile(dir.path() + "/w" + extension), kSentinel);
  }
}

}  // namespace

namespace {

// The bytes of a page's data blocks, decoded, and the text length of each.
struct PageData {
  // The blocks are run together here in page order, so a record that spans two blocks can still be
  // read.
  std::string bytes;
  // Counted in base64 characters, four for every three bytes, not in decoded bytes.
  std::vector<size_t> blockLengths;
};

// Finds each data block by its opening tag and decodes its base64 text. The tag must match to the
// letter, attributes in this order, or no block is found. Each one must be closed by a script end
// tag.
PageData pageDataOf(const std::string& page) {
  const std::string open = "<script type=\"application/octet-stream\" class=\"vantrel-data\">";
  PageData data;
  int sextets[256];
  // Every byte value starts as -1, meaning outside the alphabet; the loop below then fills in the
  // 64 characters with their values 0 to 63.
  std::fill(std::begin(sextets), std::end(sextets), -1);
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (size_t i = 0; i < alphabet.size(); ++i) sextets[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
  for (size_t at = page.find(open); at != std::string::npos; at = page.find(open, at)) {
    at += open.size();
    size_t end = page.find("</script>", at);
    data.blockLengths.push_back(end - at);
    // Both start afresh in each block, so every block has to be complete base64 by itself.
    unsigned group = 0;
    int bits = 0;
    for (size_t i = at; i < end; ++i) {
      // The cast keeps a byte above 127 from becoming a negative index where char is signed.
      int value = sextets[static_cast<unsigned char>(page[i])];
      // Any character outside the alphabet ends the block, so a line break inside it would cut the
      // data short too.
      if (value < 0) break;  // padding
      group = (group << 6) | static_cast<unsigned>(value);
      bits += 6;
      // A byte is taken whenever eight bits are waiting. For "AQAA" the values are 0, 16, 0, 0:
      // after Q twelve bits wait, 16 >> 4 gives byte 1, and four bits stay for the next. The
      // result is 1, 0, 0. Older bits are never cleared from `group`; the mask hides them.
      if (bits >= 8) {
        bits -= 8;
        data.bytes += static_cast<char>((group >> bits) & 255);
      }
    }
    // The next search starts at this block's end, so its text is not scanned again.
    at = end;
  }
  return data;
}

// Returns the raw text of a setting, from its colon to the next comma or closing brace: "2" for
// "spheres":2. The first match in the page counts, and a missing name gives an empty string. A
// value that holds a comma would be cut there.
std::string settingOf(const std::string& page, const std::string& name) {
  size_t at = page.find("\"" + name + "\":");
  if (at == std::string::npos) return "";
  // The 3 covers the two quotes and the colon around the name.
  at += name.size() + 3;
  return page.substr(at, page.find_first_of(",}", at) - at);
}

}  // namespace

TEST(EndToEnd, TheOutputNameChoosesAPage) {
  // The expected settings are strings because they are compared with the page's raw text. They are
  // empty for p.htm, which is not a page.
  const struct {
    std::string name;
    std::vector<std::string> flags;
    bool page;
    std::string cylinders, labels;
  } cases[] = {
      {"p.html", {}, true, "1", "false"},
      {"P.HTML", {"-showlabel", "true"}, true, "1", "true"},
      {"p.Html", {"-showedge", "false"}, true, "0", "false"},
      {"p.htm", {}, false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    small(dir);
    std::vector<std::string> words{"-in", "g.uugxyz", "-out", c.name};
    words.insert(words.end(), c.flags.begin(), c.flags.end());
    Result r = run(dir.path(), words);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    std::string text = readFile(dir.path() + "/" + c.name);
    // A name that chooses no page gives a VRML world, and the page's settings are not looked for.
    if (!c.page) {
      expectWellFormed(text);
      continue;
    }
    EXPECT_EQ(text.rfind("<!DOCTYPE html>\n", 0), 0u);
    EXPECT_TRUE(text.ends_with("</script>\n</body>\n</html>\n"));
    EXPECT_EQ(settingOf(text, "spheres"), "2");
    EXPECT_EQ(settingOf(text, "cylinders"), c.cylinders);
    EXPECT_EQ(settingOf(text, "labels"), c.labels);
    EXPECT_EQ(settingOf(text, "nodeScale"), "1");  // two spheres far apart: the world's size
    // At most one edge: drawn as the style says.
    EXPECT_EQ(settingOf(text, "edgeOpacity"), "0.5");
    EXPECT_EQ(settingOf(text, "nodeOpacity"), "0.5");
    EXPECT_EQ(settingOf(text, "nodesOverEdges"), "false");
    const std::string bytes = pageDataOf(text).bytes;
    // A sphere takes 12 bytes and a cylinder 24, spheres first: 48 bytes with the edge, 24
    // without. It is an ASSERT because taking a substring from beyond the end would throw.
    ASSERT_EQ(bytes.size(), 2 * 12 + std::stoul(c.cylinders) * 24);
    if (c.cylinders == "1") {
      // After the cylinder's two ends: the edge's nodes, 0 and 1.
      EXPECT_EQ(bytes.substr(2 * 12 + 16), std::string("\0\0\0\0\1\0\0\0", 8));
    }
  }
}

TEST(EndToEnd, APageWithoutExtentHasFiniteSettings) {
  // No node, one node, every node at one point: the scene has no extent, and
  // the page's settings (grid, view, node scale) must still be finite
  // numbers for its viewer to place a camera, with the counts that let it
  // say that the scene is empty.
  const std::pair<std::string, std::string> layouts[] = {
      {"0 0\n", "0"}, {"1 0\n5 5 5\n", "1"}, {"3 0\n1 1 1\n1 1 1\n1 1 1\n", "3"}};
  for (const auto& [layout, spheres] : layouts) {
    SCOPED_TRACE(layout);
    ScratchDir dir;
    dir.write("g.uugxyz", layout);
    ASSERT_EQ(run(dir.path(), {"-in", "g.uugxyz", "-out", "p.html"}).status, 0);
    const std::string page = readFile(dir.path() + "/p.html");
    const size_t from = page.find("id=\"vantrel-scene\">");
    ASSERT_NE(from, std::string::npos);
    // The search is kept to the settings block, since words such as "null" may well appear in the
    // page's scripts.
    const std::string settings = page.substr(from, page.find("</script>", from) - from);
    // An exponent with a plus sign is rejected as well: it would be finite, but a sign of a value
    // blown up by a division by almost nothing.
    for (const char* bad : {"nan", "inf", "null", "e+"}) EXPECT_EQ(settings.find(bad), std::string::npos) << bad;
    EXPECT_EQ(settingOf(page, "spheres"), spheres);
    EXPECT_EQ(settingOf(page, "cylinders"), "0");
    EXPECT_EQ(settingOf(page, "viewDistance"), "20");
  }
}

TEST(EndToEnd, ALargePageSplitsItsDataIntoBlocks) {
  // 250,000 nodes spread about, each joined to the nodes a third and two
  // thirds of the way round: about 9 MB of instance data, two blocks.
  const int nodes = 250000;
  std::string layout = std::to_string(nodes) + " " + std::to_string(nodes) + "\n";
  // The index is 64 bits wide because i * 104729 passes 26 thousand million at the end, far above
  // what 32 bits hold.
  for (int64_t i = 0; i < nodes; ++i) {
    // Neighbour ids wrap round at the last node and get 1 added, as layouts count from 1: the
    // first node lists 83334 and 166667.
    layout += std::to_string(i * 7919 % 1000) + " " + std::to_string(i * 104729 % 1000) + " " +
              std::to_string(i * 13 % 1000) + " " + std::to_string((i + nodes / 3) % nodes + 1) + " " +
              std::to_string((i + 2 * nodes / 3) % nodes + 1) + "\n";
  }
  ScratchDir dir;
  dir.write("chain.uugxyz", layout);
  Result r = run(dir.path(), {"-in", "chain.uugxyz", "-out", "chain.html"});
  // Without a page the settings below would be empty strings, and turning those into numbers
  // throws.
  ASSERT_EQ(r.status, 0);
  std::string page = readFile(dir.path() + "/chain.html");
  PageData data = pageDataOf(page);
  const size_t cylinders = std::stoul(settingOf(page, "cylinders"));
  EXPECT_EQ(settingOf(page, "spheres"), std::to_string(nodes));  // an integer, not 2.5e+05
  // More than 200,000 cylinders and the spheres make over 7.8 million bytes, while one block of 8
  // Mi characters holds 6,291,456. That is what forces a second block.
  EXPECT_GT(cylinders, 200000u);
  EXPECT_EQ(data.bytes.size(), nodes * 12u + cylinders * 24u);
  // 250,000 spheres over a square of 20 units stand 0.04 apart on average,
  // far less than their diameter (0.69): the page opens with them smaller.
  EXPECT_NEAR(std::stod(settingOf(page, "nodeScale")), 0.04 / (2 * 0.2 * 1.7320508), 1e-3);  // radius 0.2 sqrt(3)
  // Each node's two edges reach a third of the way round the square: they
  // lie over each pixel many times, so nodes are drawn opaque over them and
  // they open at the least opacity.
  EXPECT_EQ(settingOf(page, "nodesOverEdges"), "true");
  EXPECT_EQ(settingOf(page, "nodeOpacity"), "1");
  EXPECT_EQ(settingOf(page, "edgeOpacity"), "0.15");
  ASSERT_EQ(data.blockLengths.size(), 2u);
  // The limit is in characters: 8,388,608, a multiple of four, so a full block ends on a whole
  // group and needs no padding.
  EXPECT_EQ(data.blockLengths[0], size_t{8} << 20);  // every block but the last is full
  EXPECT_LE(data.blockLengths[1], size_t{8} << 20);
}

TEST(EndToEnd, PageFailures) {
  ScratchDir dir;
  small(dir);
  Result missingFolder = run(dir.path(), {"-in", "g.uugxyz", "-out", "no/such/p.html"});
  EXPECT_EQ(missingFolder.status, 1);
  EXPECT_EQ(missingFolder.out, "can not create html file.\n");

  dir.write("bad.uugxyz", "2 1\n0 0 0 2\n1 1 nan 1\n");
  Result refused = run(dir.path(), {"-in", "bad.uugxyz", "-out", "p.html"});
  EXPECT_EQ(refused.status, 1);
  // Besides checking the refusal, this makes sure that the first round below starts without a
  // page.
  EXPECT_FALSE(fileExists(dir.path() + "/p.html"));

  // The page of the 3000-node example is larger than the limit.
  for (bool existed : {false, true}) {
    if (existed) dir.write("p.html", kSentinel);
    Result r = run(dir.path(), {"-in", kExamples + "/random3000.uugxyz", "-out", "p.html"}, false, 100000);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "can not write html file.\n");
    if (existed) {
      EXPECT_EQ(readFile(dir.path() + "/p.html"), kSentinel);  // the old page is kept
    } else {
      EXPECT_FALSE(fileExists(dir.path() + "/p.html"));
    }
  }
}

namespace {

TEST(EndToEnd, EveryThreadCountWritesTheSameBytes) {
  // -threads N reads and writes on N threads; every format's bytes are those
  // of one thread, for the examples and the golden layouts alike.
  std::vector<std::string> layouts;
  for (const auto& entry : std::filesystem::directory_iterator(kExamples)) {
    if (entry.path().extension() == ".uugxyz") layouts.push_back(entry.path());
  }
  for (const auto& entry : std::filesystem::directory_iterator(kData + "/layouts")) {
    if (entry.path().extension() == ".uugxyz") layouts.push_back(entry.path());
  }
  // Folder listings come in no fixed order; sorting makes the runs and their traces the same each
  // time.
  std::sort(layouts.begin(), layouts.end());
  // With a wrong or empty folder the loops below would have nothing to run and the test would pass
  // without checking anything.
  ASSERT_GE(layouts.size(), 10u);
  // The library may answer 0 when it cannot tell the number of cores, and 0 threads would ask for
  // the default instead of a count.
  const std::string cores = std::to_string(std::max(1u, std::thread::hardware_concurrency()));
  ScratchDir dir;
  for (const std::string& layout : layouts) {
    SCOPED_TRACE(layout);
    // Goes through the program's own list of formats, so one added there is tested here without a
    // change.
    for (const WorldFormat* format : worldFormats()) {
      SCOPED_TRACE(format->extension);
      const std::string output = "w" + std::string(format->extension);
      Result one = run(dir.path(), {"-in", layout, "-out", output, "-showlabel", "true", "-threads", "1"});
      // A layout that is refused has no file, so its message is what the other thread counts must
      // repeat. The bytes are kept here because the next run writes to the same output.
      const std::string want = one.status == 0 ? readFile(dir.path() + "/" + output) : one.out;
      for (const std::string& threads : {std::string("2"), std::string("3"), cores}) {
        SCOPED_TRACE(threads);
        Result r = run(dir.path(), {"-in", layout, "-out", output, "-showlabel", "true", "-threads", threads});
        EXPECT_EQ(r.status, one.status);
        // Compared inside EXPECT_TRUE, so a mismatch does not print two whole worlds.
        EXPECT_TRUE((r.status == 0 ? readFile(dir.path() + "/" + output) : r.out) == want);
      }
    }
  }
}

TEST(EndToEnd, OnManyThreadsFailuresEndTheRunAsOnOne) {
  // A bad line met by a worker, and a write that fails while workers format
  // the next chunks: one line, status 1, and no file or the old one kept.
  ScratchDir dir;
  std::string lines = "400 0\n";
  for (int i = 0; i < 400; ++i) lines += i == 250 || i == 390 ? "1 2\n" : std::to_string(i) + " 1 2 1\n";
  dir.write("bad.uugxyz", lines);
  for (const char* threads : {"1", "2", "4"}) {
    SCOPED_TRACE(threads);
    Result r = run(dir.path(), {"-in", "bad.uugxyz", "-threads", threads});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "bad.uugxyz:252: node line needs three coordinates x y z, found 2\n");
    EXPECT_FALSE(fileExists(dir.path() + "/bad.wrl"));
    for (std::string name : {"w.wrl", "w.stl", "w.glb"}) {
      // The word used in the message, which for .glb is "gltf" and not the extension.
      const std::string format = name.ends_with(".stl") ? "stl" : name.ends_with(".glb") ? "gltf" : "vrml";
      for (bool existed : {false, true}) {
        if (existed) dir.write(name, kSentinel);
        // The limit of 50000 bytes lets some output through before the failure, so threads may
        // still be at work when it comes.
        Result f =
            run(dir.path(), {"-in", kExamples + "/random3000.uugxyz", "-out", name, "-threads", threads}, false, 50000);
        EXPECT_EQ(f.status, 1);
        EXPECT_EQ(f.out, "can not write " + format + " file.\n");
        if (existed) {
          EXPECT_EQ(readFile(dir.path() + "/" + name), kSentinel);
        } else {
          EXPECT_FALSE(fileExists(dir.path() + "/" + name));
        }
        // Clears the sentinel, since the next thread count starts again with a round that expects
        // no file. Where none exists the call fails, which does no harm.
        unlink((dir.path() + "/" + name).c_str());
      }
    }
  }
  // 0 is the default; a count that is no count is refused, naming it, and
  // nothing is written.
  for (const char* threads : {"0", "-2", "many", ""}) {
    // The run with "0" writes this file; left in place, it would make the refused counts after it
    // look as if they had written one.
    unlink((dir.path() + "/cube.wrl").c_str());
    Result r = run(dir.path(), {"-in", kExamples + "/cube.uugxyz", "-out", "cube.wrl", "-threads", threads});
    // An empty value is shown as two quotes, so the message still names something.
    const std::string shown = threads[0] == '\0' ? "''" : threads;
    // The comparison goes through std::string because comparing two plain character pointers would
    // compare addresses, not text.
    EXPECT_EQ(r.status, threads == std::string("0") ? 0 : 1);
    EXPECT_EQ(r.out, threads == std::string("0")
                         ? ""
                         : "invalid thread count " + shown + "; use a whole number, 0 for all cores.\n");
    EXPECT_EQ(fileExists(dir.path() + "/cube.wrl"), threads == std::string("0"));
  }
}

}  // namespace
