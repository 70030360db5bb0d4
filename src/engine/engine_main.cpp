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

}  // namespace

int main(int argc, char** argv) {
  uint64_t threads = 0, seed = 0;
  bool progressWanted = false, quiet = false, optionsEnd = false;
  std::vector<std::string> files;
  std::string communitiesOut;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (optionsEnd || word == "-" || word.empty() || word[0] != '-') {
      files.push_back(word);
      continue;
    }
    if (word == "--") {
      optionsEnd = true;
    } else if (word == "--help" || word == "-h") {
      std::fputs(kUsage, stdout);
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    } else if (word == "--version") {
      std::printf("vantrel-engine %s\n", VANTREL_VERSION);
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    } else if (word == "--progress") {
      progressWanted = true;
    } else if (word == "--quiet") {
      quiet = true;
    } else if (word == "--communities" || word.rfind("--communities=", 0) == 0) {
      const size_t equals = word.find('=');
      if (equals != std::string::npos) {
        communitiesOut = word.substr(equals + 1);
      } else if (i + 1 < argc) {
        communitiesOut = argv[++i];
      } else {
        usageError("--communities needs a value");
      }
      if (communitiesOut.empty()) usageError("--communities needs a file name");
    } else if (word == "--threads" || word == "--seed" || word.rfind("--threads=", 0) == 0 ||
               word.rfind("--seed=", 0) == 0) {
      const size_t equals = word.find('=');
      const std::string name = word.substr(0, equals);
      std::string value;
      if (equals != std::string::npos) {
        value = word.substr(equals + 1);
      } else if (i + 1 < argc) {
        value = argv[++i];
      } else {
        usageError(name + " needs a value");
      }
      if (name == "--threads") {
        if (!parseWhole(value.c_str(), 4096, threads)) {
          usageError("--threads takes a whole number from 0 to 4096, not '" + value + "'");
        }
      } else if (!parseWhole(value.c_str(), UINT64_MAX, seed)) {
        usageError("--seed takes a whole number from 0 to 18446744073709551615, not '" + value +
                   "'");
      }
    } else {
      usageError("unknown option '" + word + "' (see vantrel-engine --help)");
    }
  }
  const bool layoutWanted = communitiesOut.empty() || files.size() != 1;
  if (files.size() != 2 && layoutWanted) {
    usageError("takes two files, GRAPH_IN and POSITIONS_OUT (see vantrel-engine --help)");
  }
  removeTemporaryOnSignals();
  endWithParent();
  try {
    Progress progress;
    progress.enabled = progressWanted && !quiet;
    GraphInput input;
    std::string error;
    progress.phase("reading the graph");
    if (!readGraphInput(files[0], input, error)) {
      progress.finish();
      fail(error);
    }
    WorkerPool pool(threads == 0 ? WorkerPool::availableCores() : static_cast<int>(threads));
    if (layoutWanted) {
      std::vector<double> xyz;
      layoutInput(input, seed, xyz, pool, progress);
      for (double v : xyz) {
        if (!std::isfinite(v)) {
          progress.finish();
          fail("the layout came out with a position that is not finite");
        }
      }
      progress.phase("writing the positions");
      if (!writePositions(files[1], xyz, input.nodeCount, error)) {
        progress.finish();
        fail(error);
      }
    }
    if (!communitiesOut.empty()) {
      progress.phase("finding communities");
      Communities found;
      {
        EngineGraph graph = graphFromEdges(input.nodeCount, input.edges, pool);
        input = GraphInput{};
        found = findCommunities(std::move(graph), seed, pool);
      }
      progress.phase("writing the communities");
      if (!writeCommunities(communitiesOut, found.membership, found.count, error)) {
        progress.finish();
        fail(error);
      }
    }
    progress.finish();
  } catch (const std::bad_alloc&) {
    fail("out of memory");
  } catch (const std::system_error& e) {
    // The worker threads start on the pool's first job.
    fail(std::string("cannot start the worker threads: ") + e.what());
  }
  return 0;
}
