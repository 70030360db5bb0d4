// Micro-benchmarks of the hot loops: number formatting, number scanning and
// base64.

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "layout/number_scan.h"
#include "output/base64.h"
#include "vrml/fixed_format.h"

namespace {

// Values like those of a world: coordinates, lengths and angles.
const std::vector<double>& sceneValues() {
  // Built once, on the first call, from a fixed seed, so all three formatters work on the same
  // numbers in every run.
  static const std::vector<double> values = [] {
    std::mt19937_64 random(1);
    std::uniform_real_distribution<double> scene(-20.0, 20.0);
    std::vector<double> v(4096);
    for (double& x : v) x = scene(random);
    return v;
  }();
  return values;
}

void formatOurs(benchmark::State& state) {
  char text[kMaxFixedLength];
  size_t i = 0;
  for (auto _ : state) {
    // The mask wraps the index round the 4096 values; it works only while the table's size is a
    // power of two and the mask is one less.
    char* end = formatFixed6(sceneValues()[i++ & 4095], text);
    benchmark::DoNotOptimize(end);
  }
}
BENCHMARK(formatOurs);

void formatToChars(benchmark::State& state) {
  char text[kMaxFixedLength];
  size_t i = 0;
  for (auto _ : state) {
    // Fixed notation with 6 decimals matches what %f prints by default, so the work is comparable.
    auto result = std::to_chars(text, text + sizeof text, sceneValues()[i++ & 4095], std::chars_format::fixed, 6);
    benchmark::DoNotOptimize(result.ptr);
  }
}
BENCHMARK(formatToChars);

void formatSnprintf(benchmark::State& state) {
  char text[kMaxFixedLength];
  size_t i = 0;
  for (auto _ : state) {
    // Unlike to_chars, this also parses a format string and writes a terminating zero.
    int n = std::snprintf(text, sizeof text, "%f", sceneValues()[i++ & 4095]);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(formatSnprintf);

// Coordinate and id words as a layout generator writes them.
const std::vector<std::string>& words(bool coordinates) {
  static const std::vector<std::string> coords = [] {
    std::mt19937_64 random(2);
    std::uniform_real_distribution<double> position(0.0, 100.0);
    std::vector<std::string> v;
    char text[64];
    // snprintf returns the text's length, and both arguments are evaluated before the string is
    // built, so it copies the finished text.
    for (int i = 0; i < 4096; ++i)
      v.emplace_back(text, static_cast<size_t>(std::snprintf(text, sizeof text, "%.6f", position(random))));
    return v;
  }();
  static const std::vector<std::string> ids = [] {
    std::mt19937_64 random(3);
    std::vector<std::string> v;
    // The remainder is 0 to 999999, so ids run from 1 to 1000000.
    for (int i = 0; i < 4096; ++i) v.push_back(std::to_string(random() % 1000000 + 1));
    return v;
  }();
  return coordinates ? coords : ids;
}

void scanCoordinates(benchmark::State& state) {
  // Fetching the table before the loop keeps its construction out of the timing.
  const std::vector<std::string>& w = words(true);
  size_t i = 0;
  double value = 0;
  for (auto _ : state) {
    const std::string& s = w[i++ & 4095];
    benchmark::DoNotOptimize(scanCoordinate(s.data(), s.data() + s.size(), value));
  }
}
BENCHMARK(scanCoordinates);

void scanIds(benchmark::State& state) {
  const std::vector<std::string>& w = words(false);
  size_t i = 0;
  int32_t value = 0;
  for (auto _ : state) {
    const std::string& s = w[i++ & 4095];
    // The end pointer bounds the scan to this word; value is overwritten from one iteration to the
    // next and never read here.
    benchmark::DoNotOptimize(scanInt32(s.data(), s.data() + s.size(), value));
  }
}
BENCHMARK(scanIds);

// One chunk of packed records as a page or a glTF text encodes it.
void encodeBase64Chunk(benchmark::State& state) {
  // 65535 is 3 * 21845, so the chunk splits into whole three-byte groups and base64 needs no
  // padding.
  std::vector<unsigned char> bytes(65535);
  std::mt19937 random(2);
  for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
  // Sized once up front, so the loop times encoding without allocation.
  std::vector<char> text(base64Length(bytes.size()));
  for (auto _ : state) {
    char* end = encodeBase64(bytes.data(), bytes.size(), text.data());
    benchmark::DoNotOptimize(end);
    // Makes the compiler treat memory as observed, so the encoded characters must really be stored
    // in each pass.
    benchmark::ClobberMemory();
  }
  // Throughput counts the bytes read, not the longer base64 text written.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(encodeBase64Chunk);

}  // namespace

BENCHMARK_MAIN();
