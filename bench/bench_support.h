#pragma once

// What the benchmark programs share: running a program as a child and
// reading its times and peak memory, writing a file of a given size, and
// the figures' text.

#include <cstddef>
#include <string>
#include <vector>

// Every file the benchmarks write or read goes in blocks of this size.
constexpr size_t kBenchBlock = size_t{1} << 20;

struct Timing {
  double seconds;
  double userSeconds;
  double systemSeconds;
  long peakKiB;
};

// Runs a program and waits for it; the child's own times and peak resident
// size come from wait4. A program that cannot be run, or fails, ends the
// bench.
Timing runProgram(const std::vector<std::string>& words);

// Writes `bytes` to a new file at `path` in kBenchBlock writes.
void writeFileOfSize(const std::string& path, long long bytes);

// -1 when there is no such file.
long long fileSize(const std::string& path);

struct Summary {
  double median;
  double minimum;
};

Summary summarise(std::vector<double> v);

// "1,000,000"
std::string grouped(long long v);

// "71 MB", "2.3 GB" (with `gigabyteDecimals` after the point).
std::string megabytes(long long bytes, int gigabyteDecimals);
