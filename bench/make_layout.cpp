// Writes a random layout: N nodes at random positions in a 100-unit cube,
// each joined to about K others, every edge on the lines of both ends.
// Deterministic for a given seed.
//
//   make_layout NODES K SEED OUTPUT

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: make_layout NODES K SEED OUTPUT\n");
    return 2;
  }
  const int64_t nodes = std::atoll(argv[1]);
  const int64_t k = std::atoll(argv[2]);
  std::mt19937_64 random(std::strtoull(argv[3], nullptr, 10));
  if (nodes < 2 || k < 2 || nodes > INT32_MAX) {
    std::fprintf(stderr, "make_layout: need at least 2 nodes and K >= 2\n");
    return 2;
  }
  // Each node starts K/2 edges to random other nodes: about K per node.
  const int64_t edgeCount = nodes * (k / 2);
  std::vector<int32_t> from(static_cast<size_t>(edgeCount)), to(static_cast<size_t>(edgeCount));
  std::vector<int64_t> degree(static_cast<size_t>(nodes) + 1, 0);
  std::uniform_int_distribution<int64_t> other(0, nodes - 2);
  for (int64_t e = 0; e < edgeCount; ++e) {
    int64_t a = e / (k / 2);
    int64_t b = other(random);
    if (b >= a) ++b;
    from[static_cast<size_t>(e)] = static_cast<int32_t>(a);
    to[static_cast<size_t>(e)] = static_cast<int32_t>(b);
    ++degree[static_cast<size_t>(a) + 1];
    ++degree[static_cast<size_t>(b) + 1];
  }
  for (size_t i = 1; i < degree.size(); ++i) degree[i] += degree[i - 1];
  std::vector<int32_t> lists(static_cast<size_t>(2 * edgeCount));
  std::vector<int64_t> fill(degree.begin(), degree.end() - 1);
  for (int64_t e = 0; e < edgeCount; ++e) {
    lists[static_cast<size_t>(fill[static_cast<size_t>(from[static_cast<size_t>(e)])]++)] = to[static_cast<size_t>(e)];
    lists[static_cast<size_t>(fill[static_cast<size_t>(to[static_cast<size_t>(e)])]++)] = from[static_cast<size_t>(e)];
  }

  FILE* out = std::fopen(argv[4], "w");
  if (out == nullptr) {
    std::perror(argv[4]);
    return 1;
  }
  std::uniform_real_distribution<double> position(0.0, 100.0);
  std::fprintf(out, "%% random layout: %" PRId64 " nodes, about %" PRId64 " neighbours each\n", nodes, k);
  std::fprintf(out, "%" PRId64 " %" PRId64 "\n", nodes, edgeCount);
  for (int64_t i = 0; i < nodes; ++i) {
    double x = position(random), y = position(random), z = position(random);
    std::fprintf(out, "%.6f %.6f %.6f", x, y, z);
    for (int64_t s = degree[static_cast<size_t>(i)]; s < degree[static_cast<size_t>(i) + 1]; ++s) {
      std::fprintf(out, " %d", lists[static_cast<size_t>(s)] + 1);
    }
    std::fputc('\n', out);
  }
  if (std::fclose(out) != 0) {
    std::perror(argv[4]);
    return 1;
  }
  return 0;
}
