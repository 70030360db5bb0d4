// Times vantrel end to end against the floor of the machine, and its own
// work alone. Three programs are timed, each as a child process started the
// same way:
//
//   vantrel   -in LAYOUT -out WORLD        the whole run
//   floor     reads LAYOUT through a 1 MiB buffer and writes a file of the
//             world's size into the same folder with 1 MiB writes: what any
//             converter of this input to this output must at least spend
//   own work  vantrel -in LAYOUT -out /dev/null: parsing, geometry and
//             formatting, with no file to fill
//
// Every timed run starts from the same memory state: the files of the run
// before are removed, a file of the world's size is written into the folder
// (untimed) and removed, and everything is synced. Without that warm write
// the first run after freeing gigabytes of page cache pays for memory the
// virtual machine's host has taken back, and the figures measure the host.
// The three alternate, round after round, in a rotating order, so that drift
// of the machine falls on all of them alike. The ratio is of the medians.
//
//   bench_conversion [--baseline OTHER_VANTREL] VANTREL MAKE_LAYOUT FOLDER [RUNS] [SIZES...]
//
// SIZES are node counts (default 10000 100000 1000000), each with K = 6;
// the layouts are generated into FOLDER when missing. RUNS defaults to 7.
// Prints one table row per size, in the Markdown the README's table uses.
// With --baseline, another build of vantrel (an earlier commit, say) is
// timed in the same rounds and gets its own row against the same floor, so
// that a before and after comparison sees the same state of the machine.
//
// The floor is this program run again with the hidden first word --floor.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.h"

namespace {

constexpr size_t kBlock = kBenchBlock;

// The floor's own process: read the input, write the output's size.
int floorMain(const char* input, const char* output, long long bytes) {
  std::vector<char> buffer(kBlock);
  int in = open(input, O_RDONLY);
  if (in < 0) return 1;
  while (read(in, buffer.data(), buffer.size()) > 0) {
  }
  close(in);
  writeFileOfSize(output, bytes);
  return 0;
}

long long headerEdgeCount(const std::string& layout) {
  // The header's edge count: the generator writes it exactly.
  FILE* f = std::fopen(layout.c_str(), "r");
  char line[256];
  long long nodes = 0, edges = 0;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (line[0] == '%') continue;
    std::sscanf(line, "%lld %lld", &nodes, &edges);
    break;
  }
  std::fclose(f);
  return edges;
}

std::string medianAndMinimum(const Summary& s) {
  char text[48];
  std::snprintf(text, sizeof text, "%.3f s (%.3f)", s.median, s.minimum);
  return text;
}

void printLoad(const char* when) {
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) == 3) {
    std::printf("load average %s: %.2f %.2f %.2f (%ld processors)\n", when, load[0], load[1], load[2],
                sysconf(_SC_NPROCESSORS_ONLN));
  }
}

// One program the bench times, and what it measured.
struct Program {
  explicit Program(std::vector<std::string> words) : command(std::move(words)) {}
  std::vector<std::string> command;
  std::vector<double> seconds, user, system;
  long peakKiB = 0;
};

// The figures of one converter: its whole runs and its own-work runs.
struct Converter {
  std::string name;
  size_t whole;
  size_t ownWork;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--floor") return floorMain(argv[2], argv[3], std::atoll(argv[4]));
  std::string baseline;
  if (argc > 2 && std::string(argv[1]) == "--baseline") {
    baseline = argv[2];
    argc -= 2;
    argv += 2;
  }
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: bench_conversion [--baseline OTHER_VANTREL] VANTREL MAKE_LAYOUT FOLDER [RUNS] [SIZES...]\n");
    return 2;
  }
  std::string self = "/proc/self/exe";
  char selfPath[4096];
  ssize_t selfLength = readlink(self.c_str(), selfPath, sizeof selfPath - 1);
  if (selfLength <= 0) return 1;
  self.assign(selfPath, static_cast<size_t>(selfLength));

  std::string vantrel = argv[1], makeLayout = argv[2], folder = argv[3];
  int runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 7;
  std::vector<long long> sizes;
  for (int i = 5; i < argc; ++i) sizes.push_back(std::atoll(argv[i]));
  if (sizes.empty()) sizes = {10000, 100000, 1000000};
  mkdir(folder.c_str(), 0755);

  printLoad("at start");
  std::printf("%d interleaved runs of each; times are median (minimum); user and sys are the whole run's medians\n",
              runs);
  if (!baseline.empty()) std::printf("baseline: %s\n", baseline.c_str());
  std::printf(
      "\n| nodes | edges | input | output | %s | floor | ratio | own work (-out /dev/null) | user | sys "
      "| ns/edge | output MB/s | peak memory |\n",
      baseline.empty() ? "vantrel" : "converter");
  std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
  std::fflush(stdout);
  for (long long nodes : sizes) {
    std::string layout = folder + "/bench" + std::to_string(nodes) + ".uugxyz";
    std::string world = folder + "/bench" + std::to_string(nodes) + ".wrl";
    std::string floorFile = folder + "/floor.tmp";
    std::string warmFile = folder + "/warm.tmp";
    if (fileSize(layout) < 0) runProgram({makeLayout, std::to_string(nodes), "6", "1", layout});
    long long edges = headerEdgeCount(layout);
    // One run first to read the layout into the cache and learn the size.
    runProgram({vantrel, "-in", layout, "-out", world});
    long long inBytes = fileSize(layout), outBytes = fileSize(world);

    std::vector<Program> programs;
    std::vector<Converter> converters;
    auto addConverter = [&](const std::string& name, const std::string& binary) {
      converters.push_back({name, programs.size(), programs.size() + 1});
      programs.emplace_back(std::vector<std::string>{binary, "-in", layout, "-out", world});
      programs.emplace_back(std::vector<std::string>{binary, "-in", layout, "-out", "/dev/null"});
    };
    addConverter("", vantrel);
    if (!baseline.empty()) addConverter("baseline ", baseline);
    const size_t floorProgram = programs.size();
    programs.emplace_back(std::vector<std::string>{self, "--floor", layout, floorFile, std::to_string(outBytes)});

    for (int r = 0; r < runs; ++r) {
      for (size_t k = 0; k < programs.size(); ++k) {
        Program& program = programs[(static_cast<size_t>(r) + k) % programs.size()];
        unlink(world.c_str());
        unlink(floorFile.c_str());
        sync();
        writeFileOfSize(warmFile, outBytes);
        unlink(warmFile.c_str());
        sync();
        Timing t = runProgram(program.command);
        program.seconds.push_back(t.seconds);
        program.user.push_back(t.userSeconds);
        program.system.push_back(t.systemSeconds);
        program.peakKiB = std::max(program.peakKiB, t.peakKiB);
      }
    }
    unlink(floorFile.c_str());
    unlink(world.c_str());

    Summary floor = summarise(programs[floorProgram].seconds);
    for (const Converter& c : converters) {
      const Program& whole = programs[c.whole];
      Summary converter = summarise(whole.seconds);
      Summary ownWork = summarise(programs[c.ownWork].seconds);
      std::printf("| %s%s | %s | %s | %s | %s | %s | %.2f | %s | %.3f s | %.3f s | %.0f | %.0f | %.1f MB |\n",
                  c.name.c_str(), grouped(nodes).c_str(), grouped(edges).c_str(), megabytes(inBytes, 1).c_str(),
                  megabytes(outBytes, 1).c_str(), medianAndMinimum(converter).c_str(), medianAndMinimum(floor).c_str(),
                  converter.median / floor.median, medianAndMinimum(ownWork).c_str(), summarise(whole.user).median,
                  summarise(whole.system).median, converter.median * 1e9 / static_cast<double>(edges),
                  static_cast<double>(outBytes) / 1e6 / converter.median, static_cast<double>(whole.peakKiB) / 1024.0);
    }
    std::fflush(stdout);
  }
  printLoad("at end");
  return 0;
}
