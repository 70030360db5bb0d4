/*
 * Runs and times child processes, writes filler files, and turns raw figures into a median, a
 * minimum and table text. The benchmark mains alternate writeFileOfSize and runProgram, collect
 * the returned times, and hand them to summarise before printing. A failed run or write ends the
 * whole process, so callers have no error result to check from those two.
 */
#include "bench_support.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kBlock = kBenchBlock;

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

}  // namespace

Timing runProgram(const std::vector<std::string>& words) {
  std::vector<char*> argv;
  // The pointers borrow from words, which must stay alive until execv; the cast is needed because
  // execv takes non-const pointers.
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  Clock::time_point start = Clock::now();
  pid_t child = fork();
  if (child == 0) {
    // The child's standard output is dropped so it cannot mix with the printed table; its error
    // output still shows.
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit leaves stdio buffers copied from the parent unflushed,
    // and the nonzero status makes the parent stop.
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  wait4(child, &status, 0, &usage);
  double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench: %s failed\n", words[0].c_str());
    std::exit(1);
  }
  return {elapsed, seconds(usage.ru_utime), seconds(usage.ru_stime), usage.ru_maxrss};
}

void writeFileOfSize(const std::string& path, long long bytes) {
  std::vector<char> buffer(kBlock, ' ');
  int out = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0) {
    std::fprintf(stderr, "bench: cannot create %s\n", path.c_str());
    std::exit(1);
  }
  // The last block may be short: 2.5 MiB goes out as 1, 1 and 0.5 MiB.
  for (long long left = bytes; left > 0;) {
    size_t part = static_cast<size_t>(std::min<long long>(left, static_cast<long long>(kBlock)));
    if (write(out, buffer.data(), part) != static_cast<ssize_t>(part)) {
      std::fprintf(stderr, "bench: cannot write %s\n", path.c_str());
      std::exit(1);
    }
    left -= static_cast<long long>(part);
  }
  if (close(out) != 0) std::exit(1);
}

long long fileSize(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

Summary summarise(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  // Needs at least one value. With four sorted values the median is the mean of v[1] and v[2].
  return {n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, v.front()};
}

std::string grouped(long long v) {
  std::string digits = std::to_string(v), text;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where a multiple of three digits remains: 1234567 gets one before the 2 and
    // one before the 5.
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

std::string megabytes(long long bytes, int gigabyteDecimals) {
  char text[32];
  double mb = static_cast<double>(bytes) / 1e6;
  if (mb >= 1000) {
    std::snprintf(text, sizeof text, "%.*f GB", gigabyteDecimals, mb / 1000);
  } else {
    std::snprintf(text, sizeof text, mb >= 10 ? "%.0f MB" : "%.1f MB", mb);
  }
  return text;
}
