// vantrel-engine: lays out a graph in 3D (engine_layout.h) from the graph
// file that vantrel-layout writes (graph_input.h) into a positions file
// (positions_output.h), and with --communities finds its communities
// (communities.h) into a communities file, after the layout or alone.
//
// Exit status: 0 done, 1 a refused input or a failed write (one line on
// standard error), 2 a wrong command line.
//
// The engine ends with the process that started it: on Linux the kernel
// sends it SIGTERM when its parent dies (which removes its temporary file
// and ends it, positions_output.h), so a layout tool killed outright does
// not leave it running on every core. A parent that names itself in
// VANTREL_ENGINE_PARENT (its process id) is also checked for having died
// before that was set up.

#include <csignal>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/parallel.h"
#include "engine/communities.h"
#include "engine/engine_layout.h"
#include "engine/graph_input.h"
#include "engine/positions_output.h"
#include "engine/progress.h"
#include "version.h"

namespace {

const char kUsage[] =
    "Usage: vantrel-engine [--threads N] [--seed S] [--progress] [--quiet]\n"
    "                      [--communities COMMUNITIES_OUT] GRAPH_IN [POSITIONS_OUT]\n"
    "       vantrel-engine --version | --help\n"
    "\n"
    "Lays out the graph GRAPH_IN in 3D and writes every node's position to\n"
    "POSITIONS_OUT (either may be - for standard input or output).\n"
    "\n"
    "  --communities COMMUNITIES_OUT\n"
    "               also find the graph's communities (by modularity) and\n"
    "               write every node's community to COMMUNITIES_OUT; without\n"
    "               POSITIONS_OUT, find the communities alone\n"
    "  --threads N  the workers to use; 0, the default, for every core\n"
    "  --seed S     the layout's seed, a whole number (default 0); the same\n"
    "               seed gives the same positions whatever the threads\n"
    "  --progress   show the phase, level, iteration and time left on\n"
    "               standard error\n"
    "  --quiet      show no progress\n";

[[noreturn]] void usageError(const std::string& message) {
  std::fprintf(stderr, "vantrel-engine: %s\n", message.c_str());
  std::exit(2);
}

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "vantrel-engine: %s\n", message.c_str());
  std::exit(1);
}

// A signal that ends the engine when the parent goes. The parent may have
// gone before: between its fork and this call (the engine then has another
// parent already).
void endWithParent() {
#ifdef __linux__
  const pid_t parentAtStart = getppid();
  // SIGTERM cleans up; where it is ignored (as the engine was started),
  // SIGKILL, which cannot be.
  struct sigaction term;
  const bool termIgnored = sigaction(SIGTERM, nullptr, &term) == 0 && term.sa_handler == SIG_IGN;
  const int signal = termIgnored ? SIGKILL : SIGTERM;
  if (prctl(PR_SET_PDEATHSIG, signal) != 0) return;
  pid_t expected = parentAtStart;
  if (const char* named = std::getenv("VANTREL_ENGINE_PARENT"); named != nullptr && *named != 0)
    expected = static_cast<pid_t>(std::strtol(named, nullptr, 10));
  if (getppid() != expected) std::raise(signal);
#endif
}

bool parseWhole(const char* text, uint64_t most, uint64_t& value) {
  if (*text < '0' || *text > '9') return false;
  uint64_t v = 0;
  for (const char* p = text; *p != 0; ++p) {
    if (*p < '0' || *p > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(*p - '0');
    if (v > (most - digit) / 10) return false;
    v = v * 10 + digit;
  }
  value = v;
  return true;
}

// The command line's choices.
struct EngineOptions {
  uint64_t threads = 0, seed = 0;
  bool progressWanted = false, quiet = false;
  std::vector<std::string> files;
  std::string communitiesOut;
};

// --help and --version end the run once their text is out; a text that
// cannot be written is a failure.
[[noreturn]] void endAfterPrinting() {
  std::exit(std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1);
}

// The value of option NAME: after its "=" in `word`, or the next word.
std::string optionValue(const std::string& word, const std::string& name, int& i, int argc,
                        char** argv) {
  const size_t equals = word.find('=');
  if (equals != std::string::npos) return word.substr(equals + 1);
  if (i + 1 < argc) return argv[++i];
  usageError(name + " needs a value");
}

bool isOption(const std::string& word, const char* name) {
  return word == name || word.rfind(std::string(name) + "=", 0) == 0;
}

void readNumbers(const std::string& word, int& i, int argc, char** argv, EngineOptions& options) {
  const std::string name = word.substr(0, word.find('='));
  const std::string value = optionValue(word, name, i, argc, argv);
  if (name == "--threads") {
    if (!parseWhole(value.c_str(), 4096, options.threads))
      usageError("--threads takes a whole number from 0 to 4096, not '" + value + "'");
  } else if (!parseWhole(value.c_str(), UINT64_MAX, options.seed)) {
    usageError("--seed takes a whole number from 0 to 18446744073709551615, not '" + value + "'");
  }
}

// One option word (and its value); false after "--", which ends them.
bool readOption(const std::string& word, int& i, int argc, char** argv, EngineOptions& options) {
  if (word == "--") return false;
  if (word == "--help" || word == "-h") {
    std::fputs(kUsage, stdout);
    endAfterPrinting();
  }
  if (word == "--version") {
    std::printf("vantrel-engine %s\n", VANTREL_VERSION);
    endAfterPrinting();
  }
  if (word == "--progress") {
    options.progressWanted = true;
  } else if (word == "--quiet") {
    options.quiet = true;
  } else if (isOption(word, "--communities")) {
    options.communitiesOut = optionValue(word, "--communities", i, argc, argv);
    if (options.communitiesOut.empty()) usageError("--communities needs a file name");
  } else if (isOption(word, "--threads") || isOption(word, "--seed")) {
    readNumbers(word, i, argc, argv, options);
  } else {
    usageError("unknown option '" + word + "' (see vantrel-engine --help)");
  }
  return true;
}

EngineOptions readCommandLine(int argc, char** argv) {
  EngineOptions options;
  bool optionsEnd = false;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (optionsEnd || word == "-" || word.empty() || word[0] != '-')
      options.files.push_back(word);
    else
      optionsEnd = !readOption(word, i, argc, argv, options);
  }
  return options;
}

// A failure once the progress line may be showing: the line is ended first.
[[noreturn]] void failAfter(Progress& progress, const std::string& message) {
  progress.finish();
  fail(message);
}

void layOutAndWrite(const GraphInput& input, const EngineOptions& options, WorkerPool& pool,
                    Progress& progress) {
  std::vector<double> xyz;
  layoutInput(input, options.seed, xyz, pool, progress);
  for (double v : xyz) {
    if (!std::isfinite(v))
      failAfter(progress, "the layout came out with a position that is not finite");
  }
  progress.phase("writing the positions");
  std::string error;
  if (!writePositions(options.files[1], xyz, input.nodeCount, error)) failAfter(progress, error);
}

// The input is freed once the graph is made from it: the communities'
// search needs the memory more.
void findAndWriteCommunities(GraphInput& input, const EngineOptions& options, WorkerPool& pool,
                             Progress& progress) {
  progress.phase("finding communities");
  Communities found;
  {
    EngineGraph graph = graphFromEdges(input.nodeCount, input.edges, pool);
    input = GraphInput{};
    found = findCommunities(std::move(graph), options.seed, pool);
  }
  progress.phase("writing the communities");
  std::string error;
  if (!writeCommunities(options.communitiesOut, found.membership, found.count, error))
    failAfter(progress, error);
}

void run(const EngineOptions& options, bool layoutWanted) {
  Progress progress;
  progress.enabled = options.progressWanted && !options.quiet;
  GraphInput input;
  std::string error;
  progress.phase("reading the graph");
  if (!readGraphInput(options.files[0], input, error)) failAfter(progress, error);
  WorkerPool pool(options.threads == 0 ? WorkerPool::availableCores()
                                       : static_cast<int>(options.threads));
  if (layoutWanted) layOutAndWrite(input, options, pool, progress);
  if (!options.communitiesOut.empty()) findAndWriteCommunities(input, options, pool, progress);
  progress.finish();
}

}  // namespace

int main(int argc, char** argv) {
  const EngineOptions options = readCommandLine(argc, argv);
  const bool layoutWanted = options.communitiesOut.empty() || options.files.size() != 1;
  if (options.files.size() != 2 && layoutWanted) {
    usageError("takes two files, GRAPH_IN and POSITIONS_OUT (see vantrel-engine --help)");
  }
  removeTemporaryOnSignals();
  endWithParent();
  try {
    run(options, layoutWanted);
  } catch (const std::bad_alloc&) {
    fail("out of memory");
  } catch (const std::system_error& e) {
    // The worker threads start on the pool's first job.
    fail(std::string("cannot start the worker threads: ") + e.what());
  }
  return 0;
}
