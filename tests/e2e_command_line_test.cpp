// End-to-end runs of the real binary for what the command line adds around
// the conversion: warnings on standard error (and nothing new on standard
// output), "-" for standard input and output, -format, -h and -quiet.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/output_format.h"
#include "support/test_support.h"

namespace {

const std::string kBinary = VANTREL_BINARY;
const std::string kExamples = VANTREL_EXAMPLES;

struct Streams {
  int status;
  std::string out;
  std::string err;
};

std::string drain(int fd) {
  std::string text;
  char chunk[65536];
  ssize_t got;
  while ((got = read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(got));
  close(fd);
  return text;
}

// Runs vantrel in `folder` with `words`, standard input read from
// `inputFile` (or /dev/null); standard output and error are kept apart,
// or with `oneStream` both go to `out`, in the order they were written.
Streams run(const std::string& folder, const std::vector<std::string>& words,
            const std::string& inputFile = "/dev/null", bool oneStream = false) {
  int out[2];
  int err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return {-1, "", ""};
  pid_t child = fork();
  if (child == 0) {
    if (chdir(folder.c_str()) != 0) _exit(127);
    int in = open(inputFile.c_str(), O_RDONLY);
    if (in < 0) _exit(127);
    dup2(in, 0);
    dup2(out[1], 1);
    dup2(oneStream ? out[1] : err[1], 2);
    for (int fd : {in, out[0], out[1], err[0], err[1]}) close(fd);
    std::vector<char*> argv{const_cast<char*>(kBinary.c_str())};
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    execv(kBinary.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  // The worlds here are small: standard error fits its pipe while standard
  // output is read to its end.
  std::string outText = drain(out[0]);
  std::string errText = drain(err[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), outText, errText};
}

const std::string kCube = kExamples + "/cube.uugxyz";

TEST(CommandLineEndToEnd, WarningsGoToStandardErrorAndTheRunGoesOn) {
  ScratchDir dir;
  Streams r = run(dir.path(), {"-in", kCube, "-out", "w.obj", "-showedge", "True", "--showlabel", "true"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "vantrel: warning: -showedge 'True' is not 'true': the edges are left out\n"
            "vantrel: warning: unknown option '--showlabel' is ignored; did you mean '-showlabel'?\n"
            "vantrel: warning: output name 'w.obj' ends in no format's extension (" +
                formatExtensionList() +
                "): "
                "writing VRML\n");
  std::string world = readFile(dir.path() + "/w.obj");
  EXPECT_EQ(world.rfind("#VRML V2.0 utf8", 0), 0u);
  EXPECT_EQ(world.find("Cylinder"), std::string::npos);

  Streams quiet = run(dir.path(), {"-quiet", "-in", kCube, "-out", "w.obj", "-showedge", "True"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out + quiet.err, "");
}

TEST(CommandLineEndToEnd, NoInputFileThenAHint) {
  ScratchDir dir;
  Streams apart = run(dir.path(), {"--in", "g.uugxyz"});
  EXPECT_EQ(apart.status, 1);
  EXPECT_EQ(apart.out, "no input file.\n");
  EXPECT_EQ(apart.err,
            "vantrel: warning: unknown option '--in' is ignored; did you mean '-in'?\n"
            "Try 'vantrel --help'.\n");
  // On one stream (a terminal) the failure comes before the hint.
  Streams together = run(dir.path(), {}, "/dev/null", true);
  EXPECT_EQ(together.out, "no input file.\nTry 'vantrel --help'.\n");
  EXPECT_EQ(run(dir.path(), {"-quiet"}).err, "");
}

TEST(CommandLineEndToEnd, StandardInputAndOutput) {
  ScratchDir dir;
  ASSERT_EQ(run(dir.path(), {"-in", kCube, "-out", "file.wrl"}).status, 0);
  const std::string expected = readFile(dir.path() + "/file.wrl");

  // A layout read from standard input goes to standard output by default.
  Streams piped = run(dir.path(), {"-in", "-"}, kCube);
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.err, "");
  EXPECT_EQ(piped.out, expected);
  Streams toStdout = run(dir.path(), {"-in", kCube, "-out", "-"});
  EXPECT_EQ(toStdout.out, expected);
  EXPECT_FALSE(fileExists(dir.path() + "/-"));  // no file named "-"

  // -format chooses what goes there, and overrides a name's extension.
  ASSERT_EQ(run(dir.path(), {"-in", kCube, "-out", "file.glb"}).status, 0);
  EXPECT_EQ(run(dir.path(), {"-in", "-", "-out", "-", "-format", "glb"}, kCube).out,
            readFile(dir.path() + "/file.glb"));
  ASSERT_EQ(run(dir.path(), {"-in", "-", "-out", "named.wrl", "-format", "stl"}, kCube).status, 0);
  ASSERT_EQ(run(dir.path(), {"-in", kCube, "-out", "file.stl"}).status, 0);
  EXPECT_EQ(readFile(dir.path() + "/named.wrl"), readFile(dir.path() + "/file.stl"));

  // A refused layout on standard input: its message names the stream, and
  // goes to standard error, since standard output is the output.
  dir.write("bad.uugxyz", "2 1\n0 0 0 2\n1 1 nan 1\n");
  Streams bad = run(dir.path(), {"-in", "-"}, dir.path() + "/bad.uugxyz");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, "standard input:3: z coordinate is not a finite number\n");
  Streams toFile = run(dir.path(), {"-in", "-", "-out", "bad.wrl"}, dir.path() + "/bad.uugxyz");
  EXPECT_EQ(toFile.out, "standard input:3: z coordinate is not a finite number\n");
  EXPECT_EQ(toFile.err, "");
}

TEST(CommandLineEndToEnd, ShortHelpAndUnknownFormat) {
  ScratchDir dir;
  Streams help = run(dir.path(), {"-h"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: vantrel -in ", 0), 0u);
  Streams format = run(dir.path(), {"-in", kCube, "-out", "w.wrl", "-format", "obj"});
  EXPECT_EQ(format.status, 1);
  EXPECT_EQ(format.out, "unknown format obj; use " + formatWordList() + ".\n");
  EXPECT_FALSE(fileExists(dir.path() + "/w.wrl"));
}

// Standard error a terminal, standard output a pipe that is read only after
// `stall`, so that the run takes that long: what the terminal shows.
std::string terminalOfSlowRun(const std::vector<std::string>& words, std::chrono::milliseconds stall) {
  int terminal = -1;
  int follower = -1;
  int out[2];
  if (openpty(&terminal, &follower, nullptr, nullptr, nullptr) != 0 || pipe(out) != 0) return "no terminal";
  pid_t child = fork();
  if (child == 0) {
    dup2(out[1], 1);
    dup2(follower, 2);
    for (int fd : {terminal, follower, out[0], out[1]}) close(fd);
    std::vector<char*> argv{const_cast<char*>(kBinary.c_str())};
    for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    execv(kBinary.c_str(), argv.data());
    _exit(127);
  }
  close(follower);
  close(out[1]);
  std::this_thread::sleep_for(stall);
  drain(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  std::string shown;
  char chunk[4096];
  pollfd ready{terminal, POLLIN, 0};
  while (poll(&ready, 1, 100) > 0) {
    ssize_t got = read(terminal, chunk, sizeof chunk);
    if (got <= 0) break;
    shown.append(chunk, static_cast<size_t>(got));
  }
  close(terminal);
  return shown;
}

TEST(CommandLineEndToEnd, ProgressOnATerminalForALongRunAlone) {
  const std::string layout = kExamples + "/random3000.uugxyz";
  const std::vector<std::string> words{"-in", layout, "-out", "-", "-format", "stl"};
  // The writing waits for the reader for over two seconds: the terminal
  // shows the line, cleared again at the end.
  std::string shown = terminalOfSlowRun(words, std::chrono::milliseconds(2600));
  EXPECT_NE(shown.find("vantrel: standard output: "), std::string::npos) << shown;
  EXPECT_NE(shown.find("B/s"), std::string::npos) << shown;
  EXPECT_EQ(shown.substr(shown.size() < 4 ? 0 : shown.size() - 4), "\r\033[K") << shown;
  // -quiet, or a short run, shows nothing.
  std::vector<std::string> quiet = words;
  quiet.push_back("-quiet");
  EXPECT_EQ(terminalOfSlowRun(quiet, std::chrono::milliseconds(2600)), "");
  EXPECT_EQ(terminalOfSlowRun(words, std::chrono::milliseconds(0)), "");
}

}  // namespace
