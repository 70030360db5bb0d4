#include "geometry/fit.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "base/parallel.h"
#include "base/run_end.h"

namespace {

using Bounds = LayoutBounds;

Bounds findBounds(const PositionTable& positions, int32_t nodeCount) {
  const double* axes[3] = {positions.x, positions.y, positions.z};
  Bounds bounds;
  for (int axis = 0; axis < 3; ++axis) {
    const double* values = axes[axis];
    double low = values[0];
    double high = values[0];
    for (int32_t i = 1; i < nodeCount; ++i) {
      double v = values[i];
      if (v <= low) low = v;
      if (v >= high) high = v;
    }
    bounds.low[axis] = low;
    bounds.high[axis] = high;
  }
  return bounds;
}

double largestExtent(const Bounds& bounds) {
  double divisor = 0.0;
  for (int axis = 0; axis < 3; ++axis) {
    double axisExtent = bounds.high[axis] - bounds.low[axis];
    if (!(axisExtent <= divisor)) divisor = axisExtent;  // lets a non-finite extent through
  }
  return divisor;
}

}  // namespace

void scaleLayout(PositionTable& positions, int32_t nodeCount, double extent) {
  if (nodeCount <= 0) return;
  Bounds bounds = findBounds(positions, nodeCount);
  double divisor = largestExtent(bounds);
  double* axes[3] = {positions.x, positions.y, positions.z};
  for (int axis = 0; axis < 3; ++axis) {
    double* values = axes[axis];
    double low = bounds.low[axis];
    if (divisor == 0.0) {
      for (int32_t i = 0; i < nodeCount; ++i) values[i] = 0.0;
      continue;
    }
    // The order of the operations is part of the result: subtract, then
    // multiply by the extent, then divide, each rounded on its own.
    for (int32_t i = 0; i < nodeCount; ++i) values[i] = extent * (values[i] - low) / divisor;
  }
}

LayoutBounds centreLayout(PositionTable& positions, int32_t nodeCount) {
  LayoutBounds bounds = {{0, 0, 0}, {0, 0, 0}};
  if (nodeCount <= 0) return bounds;
  double* axes[3] = {positions.x, positions.y, positions.z};
  double means[3];
  double count = static_cast<double>(nodeCount);
  for (int axis = 0; axis < 3; ++axis) {
    double sum = 0.0;
    for (int32_t i = 0; i < nodeCount; ++i) sum += axes[axis][i];
    means[axis] = sum / count;
  }
  for (int axis = 0; axis < 3; ++axis) {
    double mean = means[axis];
    double* values = axes[axis];
    double low = values[0] - mean;
    double high = low;
    for (int32_t i = 0; i < nodeCount; ++i) {
      double v = values[i] - mean;
      values[i] = v;
      if (v < low) low = v;
      if (v > high) high = v;
    }
    bounds.low[axis] = low;
    bounds.high[axis] = high;
  }
  return bounds;
}

bool layoutFitsExtent(const PositionTable& positions, int32_t nodeCount, double extent) {
  if (nodeCount <= 0) return true;
  double divisor = largestExtent(findBounds(positions, nodeCount));
  return std::isfinite(divisor) && std::isfinite(extent * divisor);
}

namespace {

// The fit on a pool's workers, with the same results to the bit: the
// bounds are found per range of nodes and joined in range order with the
// comparisons of the one-thread loops (so that of two equal values, +0 and
// -0, the same one is kept), the scaling and moving are the same operation
// on every value, and each axis's sum is still one loop in index order, the
// three axes on three threads.
constexpr int32_t kNodesPerFitRange = 65536;

struct FitRanges {
  int32_t nodeCount;
  int64_t count() const { return (int64_t{nodeCount} + kNodesPerFitRange - 1) / kNodesPerFitRange; }
  int32_t first(int64_t r) const { return static_cast<int32_t>(r * kNodesPerFitRange); }
  int32_t last(int64_t r) const {
    return static_cast<int32_t>(std::min<int64_t>((r + 1) * kNodesPerFitRange, nodeCount));
  }
};

// Calls task(item) for items 0 .. count - 1, each once, on whichever
// threads of the pool take them.
template <typename Task>
void forEachItem(WorkerPool& pool, int64_t count, Task& task) {
  std::atomic<int64_t> next{0};
  auto job = [&](int) {
    for (int64_t item; (item = next.fetch_add(1, std::memory_order_relaxed)) < count;) task(item);
  };
  pool.run(job);
}

LayoutBounds fitOnWorkers(WorkerPool& pool, PositionTable positions, int32_t nodeCount,
                          std::string_view inputName) {
  double* axes[3] = {positions.x, positions.y, positions.z};
  const FitRanges ranges{nodeCount};
  const int64_t rangeCount = ranges.count();
  const auto items = static_cast<size_t>(3 * rangeCount);
  std::vector<double> lows(items), highs(items);

  // The bounds as findBounds has them: the last of equal values kept.
  auto findRange = [&](int64_t item) {
    const double* values = axes[item / rangeCount];
    const int64_t r = item % rangeCount;
    double low = values[ranges.first(r)];
    double high = low;
    for (int32_t i = ranges.first(r) + 1; i < ranges.last(r); ++i) {
      double v = values[i];
      if (v <= low) low = v;
      if (v >= high) high = v;
    }
    lows[static_cast<size_t>(item)] = low;
    highs[static_cast<size_t>(item)] = high;
  };
  forEachItem(pool, 3 * rangeCount, findRange);
  Bounds found;
  for (int axis = 0; axis < 3; ++axis) {
    const size_t at = static_cast<size_t>(axis * rangeCount);
    double low = lows[at];
    double high = highs[at];
    for (size_t r = 1; r < static_cast<size_t>(rangeCount); ++r) {
      if (lows[at + r] <= low) low = lows[at + r];
      if (highs[at + r] >= high) high = highs[at + r];
    }
    found.low[axis] = low;
    found.high[axis] = high;
  }
  const double divisor = largestExtent(found);
  if (!(std::isfinite(divisor) && std::isfinite(kSceneExtent * divisor))) {
    failRun(std::string(inputName) +
            ": coordinates lie too far apart to be fitted into the scene\n");
  }

  auto scaleRange = [&](int64_t item) {
    const int axis = static_cast<int>(item / rangeCount);
    const int64_t r = item % rangeCount;
    double* values = axes[axis];
    const double low = found.low[axis];
    for (int32_t i = ranges.first(r); i < ranges.last(r); ++i) {
      values[i] = divisor == 0.0 ? 0.0 : kSceneExtent * (values[i] - low) / divisor;
    }
  };
  forEachItem(pool, 3 * rangeCount, scaleRange);

  double means[3];
  const double count = static_cast<double>(nodeCount);
  auto sumAxis = [&](int64_t axis) {
    const double* values = axes[axis];
    double sum = 0.0;
    for (int32_t i = 0; i < nodeCount; ++i) sum += values[i];
    means[axis] = sum / count;
  };
  forEachItem(pool, 3, sumAxis);

  // The bounds as centreLayout has them: the first of equal values kept.
  auto moveRange = [&](int64_t item) {
    const int axis = static_cast<int>(item / rangeCount);
    const int64_t r = item % rangeCount;
    double* values = axes[axis];
    const double mean = means[axis];
    double low = values[ranges.first(r)] - mean;
    double high = low;
    for (int32_t i = ranges.first(r); i < ranges.last(r); ++i) {
      double v = values[i] - mean;
      values[i] = v;
      if (v < low) low = v;
      if (v > high) high = v;
    }
    lows[static_cast<size_t>(item)] = low;
    highs[static_cast<size_t>(item)] = high;
  };
  forEachItem(pool, 3 * rangeCount, moveRange);
  LayoutBounds bounds;
  for (int axis = 0; axis < 3; ++axis) {
    const size_t at = static_cast<size_t>(axis * rangeCount);
    double low = lows[at];
    double high = highs[at];
    for (size_t r = 1; r < static_cast<size_t>(rangeCount); ++r) {
      if (lows[at + r] < low) low = lows[at + r];
      if (highs[at + r] > high) high = highs[at + r];
    }
    bounds.low[axis] = low;
    bounds.high[axis] = high;
  }
  return bounds;
}

}  // namespace

LayoutBounds fitToScene(LayoutGraph& graph, std::string_view inputName, WorkerPool* pool) {
  PositionTable positions = graph.positions();
  if (pool != nullptr && pool->workers() > 1 && graph.nodeCount() > kNodesPerFitRange) {
    return fitOnWorkers(*pool, positions, graph.nodeCount(), inputName);
  }
  if (!layoutFitsExtent(positions, graph.nodeCount(), kSceneExtent)) {
    failRun(std::string(inputName) +
            ": coordinates lie too far apart to be fitted into the scene\n");
  }
  scaleLayout(positions, graph.nodeCount(), kSceneExtent);
  return centreLayout(positions, graph.nodeCount());
}
