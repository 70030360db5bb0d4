// Times vantrel in every output format and at several thread counts against
// the floor of each format's own bytes. For each layout size and format, in
// one interleaved run (the programs take turns, round after round, in a
// rotating order, so that drift of the machine falls on all alike):
//
//   vantrel -threads N   for every N asked for ("all" is the default: no
//                        -threads word, so the run picks the cores it may use)
//   baseline             another build (today's main, say), at the same
//                        thread counts
//   floor                reads LAYOUT through a 1 MiB buffer and writes a file
//                        of the world's size with 1 MiB writes: what any
//                        converter of this input to this output must spend
//   parallel floor       the same bytes read and written by as many threads
//                        as the process may use, each its share of 1 MiB
//                        blocks (pread and pwrite at their offsets)
//
// Every timed run starts warm and alike: the files of the run before are
// removed, a file of the world's size is written (untimed) and removed, and
// everything is synced (see bench_conversion.cpp for why).
//
//   bench_threads VANTREL MAKE_LAYOUT FOLDER [--baseline OTHER] [--runs R]
//                 [--sizes N...] [--formats wrl glb ...] [--threads 1 2 all ...]
//
// Prints one Markdown table per size: a row per format and program, with the
// median time (minimum in brackets), the ratio to the single-writer floor,
// and the peak resident memory (the largest of the runs).

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench_support.h"

namespace {

constexpr size_t kBlock = kBenchBlock;

int cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

// The floors' own process. With `threads` > 1 the input is read and the
// output written by that many threads, block k by thread k % threads.
int floorMain(const char* input, const char* output, long long bytes, int threads) {
  if (threads <= 1) {
    std::vector<char> buffer(kBlock);
    int in = open(input, O_RDONLY);
    if (in < 0) return 1;
    while (read(in, buffer.data(), buffer.size()) > 0) {
    }
    close(in);
    writeFileOfSize(output, bytes);
    return 0;
  }
  int in = open(input, O_RDONLY);
  int out = open(output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0) return 1;
  struct stat info;
  fstat(in, &info);
  const long long inBytes = info.st_size;
  std::vector<std::thread> workers;
  bool failed = false;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      std::vector<char> buffer(kBlock, ' ');
      for (long long at = static_cast<long long>(t) * static_cast<long long>(kBlock); at < inBytes;
           at += static_cast<long long>(threads) * static_cast<long long>(kBlock)) {
        if (pread(in, buffer.data(), kBlock, at) < 0) failed = true;
      }
      std::memset(buffer.data(), ' ', kBlock);
      for (long long at = static_cast<long long>(t) * static_cast<long long>(kBlock); at < bytes;
           at += static_cast<long long>(threads) * static_cast<long long>(kBlock)) {
        size_t part = static_cast<size_t>(std::min<long long>(bytes - at, static_cast<long long>(kBlock)));
        if (pwrite(out, buffer.data(), part, at) != static_cast<ssize_t>(part)) failed = true;
      }
    });
  }
  for (std::thread& w : workers) w.join();
  close(in);
  if (close(out) != 0 || failed) return 1;
  return 0;
}

void printLoad(const char* when) {
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) == 3) {
    std::printf("load average %s: %.2f %.2f %.2f; %d cores for this process\n", when, load[0], load[1], load[2],
                cores());
  }
}

struct Program {
  Program(std::string n, std::vector<std::string> words) : name(std::move(n)), command(std::move(words)) {}
  std::string name;
  std::vector<std::string> command;
  std::vector<double> seconds;
  long peakKiB = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::string(argv[1]) == "--floor") {
    return floorMain(argv[2], argv[3], std::atoll(argv[4]), std::atoi(argv[5]));
  }
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: bench_threads VANTREL MAKE_LAYOUT FOLDER [--baseline OTHER] [--runs R] "
                 "[--sizes N...] [--formats F...] [--threads N|all ...]\n");
    return 2;
  }
  char selfPath[4096];
  ssize_t selfLength = readlink("/proc/self/exe", selfPath, sizeof selfPath - 1);
  if (selfLength <= 0) return 1;
  const std::string self(selfPath, static_cast<size_t>(selfLength));
  const std::string vantrel = argv[1], makeLayout = argv[2], folder = argv[3];
  std::string baseline;
  int runs = 5;
  std::vector<long long> sizes;
  std::vector<std::string> formats, threads;
  std::vector<std::string>* list = nullptr;
  std::vector<long long>* sizeList = nullptr;
  for (int i = 4; i < argc; ++i) {
    std::string word = argv[i];
    if (word == "--baseline" && i + 1 < argc) {
      baseline = argv[++i];
    } else if (word == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (word == "--sizes") {
      sizeList = &sizes;
      list = nullptr;
    } else if (word == "--formats") {
      list = &formats;
      sizeList = nullptr;
    } else if (word == "--threads") {
      list = &threads;
      sizeList = nullptr;
    } else if (sizeList != nullptr) {
      sizeList->push_back(std::atoll(word.c_str()));
    } else if (list != nullptr) {
      list->push_back(word);
    }
  }
  if (sizes.empty()) sizes = {10000, 100000, 1000000};
  if (formats.empty()) formats = {"wrl", "glb", "gltf", "stl", "html"};
  if (threads.empty()) threads = {"1", "2", "4", "8", "all"};
  mkdir(folder.c_str(), 0755);

  printLoad("at start");
  std::printf(
      "%d interleaved runs of each program; times are median (minimum); ratio = median / median "
      "of the single-writer floor\n",
      runs);
  if (!baseline.empty()) std::printf("baseline: %s\n", baseline.c_str());
  std::fflush(stdout);
  const std::string parallelThreads = std::to_string(cores());
  for (long long nodes : sizes) {
    std::string layout = folder + "/bench" + std::to_string(nodes) + ".uugxyz";
    if (fileSize(layout) < 0) runProgram({makeLayout, std::to_string(nodes), "6", "1", layout});
    std::printf("\n### %s nodes, %s of layout\n\n", grouped(nodes).c_str(), megabytes(fileSize(layout), 2).c_str());
    std::printf("| format | output | program | time | ratio to floor | peak memory |\n|---|---|---|---|---|---|\n");
    for (const std::string& format : formats) {
      std::string world = folder + "/bench" + std::to_string(nodes) + "." + format;
      std::string floorFile = folder + "/floor.tmp";
      std::string warmFile = folder + "/warm.tmp";
      runProgram({vantrel, "-in", layout, "-out", world});
      const long long outBytes = fileSize(world);

      std::vector<Program> programs;
      for (const std::string& n : threads) {
        Program p{"vantrel -threads " + n, {vantrel, "-in", layout, "-out", world}};
        if (n == "all") {
          p.name = "vantrel (default: " + parallelThreads + " cores)";
        } else {
          p.command.push_back("-threads");
          p.command.push_back(n);
        }
        programs.push_back(p);
      }
      // The baseline at the same thread counts, so that before and after
      // meet the same state of the machine at each.
      if (!baseline.empty()) {
        for (const std::string& n : threads) {
          Program p{"baseline -threads " + n, {baseline, "-in", layout, "-out", world}};
          if (n == "all") {
            p.name = "baseline (default: " + parallelThreads + " cores)";
          } else {
            p.command.push_back("-threads");
            p.command.push_back(n);
          }
          programs.push_back(p);
        }
      }
      const size_t floorIndex = programs.size();
      programs.emplace_back("floor (one writer)", std::vector<std::string>{self, "--floor", layout, floorFile,
                                                                           std::to_string(outBytes), "1"});
      programs.emplace_back(
          "floor (" + parallelThreads + " writers)",
          std::vector<std::string>{self, "--floor", layout, floorFile, std::to_string(outBytes), parallelThreads});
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
          program.peakKiB = std::max(program.peakKiB, t.peakKiB);
        }
      }
      unlink(floorFile.c_str());
      unlink(world.c_str());
      const double floor = summarise(programs[floorIndex].seconds).median;
      for (const Program& p : programs) {
        Summary s = summarise(p.seconds);
        std::printf("| .%s | %s | %s | %.3f s (%.3f) | %.2f | %.1f MB |\n", format.c_str(),
                    megabytes(outBytes, 2).c_str(), p.name.c_str(), s.median, s.minimum, s.median / floor,
                    static_cast<double>(p.peakKiB) / 1024.0);
      }
      std::fflush(stdout);
    }
  }
  printLoad("at end");
  return 0;
}
