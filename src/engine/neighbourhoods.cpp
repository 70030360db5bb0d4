/*
 * Scores how well a layout keeps graph neighbours close, by comparing sampled nodes with all the
 * others. Workers write each sample's share into its own slot, and one thread then adds the slots
 * in index order, so rounding does not vary with the threads. Both passes must derive the same
 * node from a slot's index.
 */
#include "engine/neighbourhoods.h"

#include <algorithm>

#include "engine/parallel_for.h"
#include "engine/seeded_random.h"

namespace {

// Left squared: only the order of distances matters here.
inline double squaredDistance(const double* a, const double* b) {
  const double x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
  return x * x + y * y + z * z;
}

// How many of u's neighbours have fewer than d nodes nearer than them.
// nearer[i]: the nodes whose distance falls between the (i-1)-th and i-th
// nearest neighbour's (distances[] sorted); their running sum is the count
// nearer than each neighbour.
uint32_t keptNeighbours(const EngineGraph& g, const std::vector<double>& xyz, uint32_t u,
                        std::vector<double>& distances, std::vector<uint32_t>& nearer) {
  const double* at = &xyz[size_t{u} * 3];
  distances.clear();
  for (uint64_t e = g.offsets[u]; e < g.offsets[u + 1]; ++e) {
    distances.push_back(squaredDistance(at, &xyz[size_t{g.targets[e]} * 3]));
  }
  const size_t d = distances.size();
  std::sort(distances.begin(), distances.end());
  // The extra last slot takes the nodes at least as far as the farthest neighbour.
  nearer.assign(d + 1, 0);
  // Neighbours pass through here too, but an equal distance lands one slot later, so none counts
  // itself or a tie. With neighbours at 1 and 4 and another node at 2, `nearer` is {0, 2, 1}: the
  // running counts are 0 and 2, and only the first is below d = 2.
  for (uint32_t v = 0; v < g.nodeCount; ++v) {
    if (v == u) continue;
    const double r = squaredDistance(at, &xyz[size_t{v} * 3]);
    // The first neighbour farther than v: v is nearer than it and all after.
    const auto first = std::upper_bound(distances.begin(), distances.end(), r);
    ++nearer[static_cast<size_t>(first - distances.begin())];
  }
  uint32_t kept = 0, closer = 0;
  for (size_t i = 0; i < d; ++i) {
    closer += nearer[i];
    if (closer < d) ++kept;
  }
  return kept;
}

}  // namespace

uint32_t neighbourhoodSample(uint32_t nodes) {
  const uint64_t budget = uint64_t{1} << 26;
  // At 65536 nodes this gives 1024 samples; at 2^20 it gives 64, raised to 256.
  const uint64_t want = nodes > 0 ? budget / nodes : budget;
  return static_cast<uint32_t>(std::clamp<uint64_t>(want, 256, std::max<uint64_t>(nodes, 1)));
}

double sampledNeighbourhoods(const EngineGraph& g, const std::vector<double>& xyz, uint64_t seed,
                             uint32_t samples, WorkerPool& pool) {
  const uint32_t n = g.nodeCount;
  const bool every = samples >= n;
  const uint32_t count = every ? n : samples;
  std::vector<double> share(count, 0.0);
  forBlocks(pool, count, 16, [&](int64_t begin, int64_t end, int64_t) {
    // Scratch space of one block, reused from node to node and not shared between workers.
    std::vector<double> distances;
    std::vector<uint32_t> nearer;
    for (int64_t i = begin; i < end; ++i) {
      // Draws may repeat a node, which then counts once for each draw.
      const uint32_t u = every
                             ? static_cast<uint32_t>(i)
                             : static_cast<uint32_t>(
                                   randomBits(seed, 0x6e65617262ULL, static_cast<uint64_t>(i)) % n);
      const uint64_t d = g.degree(u);
      if (d == 0) continue;
      share[static_cast<size_t>(i)] =
          keptNeighbours(g, xyz, u, distances, nearer) / static_cast<double>(d);
    }
  });
  double sum = 0;
  uint32_t counted = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // Must match the draw above, or a share would be skipped or counted by another node's degree.
    const uint32_t u = every ? i : static_cast<uint32_t>(randomBits(seed, 0x6e65617262ULL, i) % n);
    if (g.degree(u) == 0) continue;
    sum += share[i];
    ++counted;
  }
  // With no edges at the sampled nodes nothing can be lost, so the score is 1.
  return counted > 0 ? sum / counted : 1;
}
