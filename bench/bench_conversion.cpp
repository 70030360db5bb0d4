// Times vantrel end to end against the floor of the machine: reading the
// input file and writing a file of the output's size into the same folder.
// The two are run alternately, the same number of times, so that drift of
// the machine falls on both. Prints one row per layout size.
//
//   bench_conversion VANTREL MAKE_LAYOUT FOLDER [RUNS] [SIZES...]
//
// SIZES are node counts (default 10000 100000 1000000), each with K = 6.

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
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Timing {
  double seconds;
  long peakKiB;
};

// Runs a program and waits for it; the child's own peak resident size comes
// from wait4.
Timing runProgram(const std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  Clock::time_point start = Clock::now();
  pid_t child = fork();
  if (child == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  wait4(child, &status, 0, &usage);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench: %s failed\n", words[0].c_str());
    std::exit(1);
  }
  return {seconds, usage.ru_maxrss};
}

// The floor: read the input through a large buffer, then write `outputBytes`
// to a new file in the same folder, with the same large writes.
double runFloor(const std::string& input, const std::string& output, long long outputBytes) {
  static std::vector<char> buffer(size_t{1} << 20, ' ');
  Clock::time_point start = Clock::now();
  int in = open(input.c_str(), O_RDONLY);
  while (read(in, buffer.data(), buffer.size()) > 0) {
  }
  close(in);
  int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  for (long long left = outputBytes; left > 0;) {
    size_t part = static_cast<size_t>(std::min<long long>(left, static_cast<long long>(buffer.size())));
    if (write(out, buffer.data(), part) != static_cast<ssize_t>(part)) {
      std::fprintf(stderr, "bench: cannot write %s\n", output.c_str());
      std::exit(1);
    }
    left -= static_cast<long long>(part);
  }
  close(out);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

long long fileSize(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

long long countEdges(const std::string& layout) {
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: bench_conversion VANTREL MAKE_LAYOUT FOLDER [RUNS] [SIZES...]\n");
    return 2;
  }
  std::string vantrel = argv[1], makeLayout = argv[2], folder = argv[3];
  int runs = argc > 4 ? std::atoi(argv[4]) : 5;
  std::vector<long long> sizes;
  for (int i = 5; i < argc; ++i) sizes.push_back(std::atoll(argv[i]));
  if (sizes.empty()) sizes = {10000, 100000, 1000000};
  mkdir(folder.c_str(), 0755);

  std::printf("%9s %10s %12s | %-24s | %-24s | %5s | %7s %7s | %7s | %7s\n", "nodes", "in bytes", "out bytes",
              "vantrel s median (range)", "floor s median (range)", "ratio", "ns/node", "ns/edge", "out MB/s",
              "peak MB");
  for (long long nodes : sizes) {
    std::string layout = folder + "/bench" + std::to_string(nodes) + ".uugxyz";
    std::string world = folder + "/bench" + std::to_string(nodes) + ".wrl";
    std::string floorFile = folder + "/floor.tmp";
    if (fileSize(layout) < 0) runProgram({makeLayout, std::to_string(nodes), "6", "1", layout});
    long long edges = countEdges(layout);
    // One run first to warm the cache and learn the output's size.
    runProgram({vantrel, "-in", layout, "-out", world});
    long long inBytes = fileSize(layout), outBytes = fileSize(world);
    std::vector<double> converter, floor;
    long peakKiB = 0;
    for (int r = 0; r < runs; ++r) {
      // Each timed run starts with no dirty pages waiting to be written, so
      // that write-back left by the run before does not fall on this one.
      unlink(world.c_str());
      sync();
      Timing t = runProgram({vantrel, "-in", layout, "-out", world});
      converter.push_back(t.seconds);
      peakKiB = std::max(peakKiB, t.peakKiB);
      unlink(floorFile.c_str());
      sync();
      floor.push_back(runFloor(layout, floorFile, outBytes));
    }
    unlink(floorFile.c_str());
    unlink(world.c_str());
    double c = median(converter), f = median(floor);
    char cText[64], fText[64];
    std::snprintf(cText, sizeof cText, "%.3f (%.3f-%.3f)", c, *std::min_element(converter.begin(), converter.end()),
                  *std::max_element(converter.begin(), converter.end()));
    std::snprintf(fText, sizeof fText, "%.3f (%.3f-%.3f)", f, *std::min_element(floor.begin(), floor.end()),
                  *std::max_element(floor.begin(), floor.end()));
    std::printf("%9lld %10lld %12lld | %-24s | %-24s | %5.2f | %7.1f %7.1f | %7.0f | %7.1f\n", nodes, inBytes,
                outBytes, cText, fText, c / f, c * 1e9 / static_cast<double>(nodes),
                c * 1e9 / static_cast<double>(edges), static_cast<double>(outBytes) / 1e6 / c,
                static_cast<double>(peakKiB) / 1024.0);
    std::fflush(stdout);
  }
  return 0;
}
