#include "geometry/fit.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/parallel.h"
#include "base/run_end.h"

namespace {

using Bounds = LayoutBounds;

// The loops of the fit over the values first .. last - 1 of one axis, shared
// by the one-thread fit and the workers' ranges, so that both do the same
// operations in the same order.

// The least and greatest value; of equal values (+0 and -0) the last stays.
void axisBounds(const double* values, int32_t first, int32_t last, double& low, double& high) {
  low = values[first];
  high = values[first];
  for (int32_t i = first + 1; i < last; ++i) {
    double v = values[i];
    if (v <= low) low = v;
    if (v >= high) high = v;
  }
}

// The order of the operations is part of the result: subtract, then
// multiply by the extent, then divide, each rounded on its own.
void scaleAxis(double* values, int32_t first, int32_t last, double low, double extent,
               double divisor) {
  if (divisor == 0.0) {
    for (int32_t i = first; i < last; ++i) values[i] = 0.0;
    return;
  }
  for (int32_t i = first; i < last; ++i) values[i] = extent * (values[i] - low) / divisor;
}

// The mean of values 0 .. count - 1, summed in index order.
double axisMean(const double* values, int32_t count) {
  double sum = 0.0;
  for (int32_t i = 0; i < count; ++i) sum += values[i];
  return sum / static_cast<double>(count);
}

// Moves every value by -mean; the bounds of the moved values, of equal ones
// the first staying.
void moveAxis(double* values, int32_t first, int32_t last, double mean, double& low, double& high) {
  low = values[first] - mean;
  high = low;
  for (int32_t i = first; i < last; ++i) {
    double v = values[i] - mean;
    values[i] = v;
    if (v < low) low = v;
    if (v > high) high = v;
  }
}

Bounds findBounds(const PositionTable& positions, int32_t nodeCount) {
  const double* axes[3] = {positions.x, positions.y, positions.z};
  Bounds bounds;
  for (int axis = 0; axis < 3; ++axis)
    axisBounds(axes[axis], 0, nodeCount, bounds.low[axis], bounds.high[axis]);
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

bool divisorFits(double divisor, double extent) {
  return std::isfinite(divisor) && std::isfinite(extent * divisor);
}

[[noreturn]] void refuseTooFarApart(std::string_view inputName) {
  failRun(std::string(inputName) + ": coordinates lie too far apart to be fitted into the scene\n");
}

}  // namespace

void scaleLayout(PositionTable& positions, int32_t nodeCount, double extent) {
  if (nodeCount <= 0) return;
  Bounds bounds = findBounds(positions, nodeCount);
  double divisor = largestExtent(bounds);
  double* axes[3] = {positions.x, positions.y, positions.z};
  for (int axis = 0; axis < 3; ++axis)
    scaleAxis(axes[axis], 0, nodeCount, bounds.low[axis], extent, divisor);
}

LayoutBounds centreLayout(PositionTable& positions, int32_t nodeCount) {
  LayoutBounds bounds = {{0, 0, 0}, {0, 0, 0}};
  if (nodeCount <= 0) return bounds;
  double* axes[3] = {positions.x, positions.y, positions.z};
  double means[3];
  for (int axis = 0; axis < 3; ++axis) means[axis] = axisMean(axes[axis], nodeCount);
  for (int axis = 0; axis < 3; ++axis)
    moveAxis(axes[axis], 0, nodeCount, means[axis], bounds.low[axis], bounds.high[axis]);
  return bounds;
}

bool layoutFitsExtent(const PositionTable& positions, int32_t nodeCount, double extent) {
  if (nodeCount <= 0) return true;
  return divisorFits(largestExtent(findBounds(positions, nodeCount)), extent);
}

namespace {

// The fit on a pool's workers, with the same results to the bit: the
// bounds are found per range of nodes and joined in range order with the
// comparisons of the one-thread loops (so that of two equal values, +0 and
// -0, the same one is kept), the scaling and moving are the same operation
// on every value, and each axis's sum is still one loop in index order, the
// three axes on three threads.
constexpr int32_t kNodesPerFitRange = 65536;

// Every axis's ranges, each item one axis's range: the item's axis, and its
// first and last node.
struct FitItems {
  int32_t nodeCount;
  int64_t rangeCount;
  explicit FitItems(int32_t nodes)
      : nodeCount(nodes),
        rangeCount((int64_t{nodes} + kNodesPerFitRange - 1) / kNodesPerFitRange) {}
  int64_t count() const { return 3 * rangeCount; }
  int axis(int64_t item) const { return static_cast<int>(item / rangeCount); }
  int32_t first(int64_t item) const {
    return static_cast<int32_t>(item % rangeCount * kNodesPerFitRange);
  }
  int32_t last(int64_t item) const {
    return static_cast<int32_t>(
        std::min<int64_t>((item % rangeCount + 1) * kNodesPerFitRange, nodeCount));
  }
};

// The ranges' bounds joined in range order: with the comparisons of
// axisBounds when `keepLast`, of moveAxis otherwise.
Bounds joinRanges(const FitItems& items, const std::vector<double>& lows,
                  const std::vector<double>& highs, bool keepLast) {
  Bounds bounds;
  for (int axis = 0; axis < 3; ++axis) {
    const auto at = static_cast<size_t>(axis * items.rangeCount);
    double low = lows[at];
    double high = highs[at];
    for (size_t r = 1; r < static_cast<size_t>(items.rangeCount); ++r) {
      const double l = lows[at + r], h = highs[at + r];
      if (keepLast ? l <= low : l < low) low = l;
      if (keepLast ? h >= high : h > high) high = h;
    }
    bounds.low[axis] = low;
    bounds.high[axis] = high;
  }
  return bounds;
}

LayoutBounds fitOnWorkers(WorkerPool& pool, PositionTable positions, int32_t nodeCount,
                          std::string_view inputName) {
  double* axes[3] = {positions.x, positions.y, positions.z};
  const FitItems items(nodeCount);
  std::vector<double> lows(static_cast<size_t>(items.count()));
  std::vector<double> highs(lows.size());

  auto findRange = [&](int64_t item, int) {
    axisBounds(axes[items.axis(item)], items.first(item), items.last(item),
               lows[static_cast<size_t>(item)], highs[static_cast<size_t>(item)]);
  };
  pool.forEach(items.count(), findRange);
  const Bounds found = joinRanges(items, lows, highs, true);
  const double divisor = largestExtent(found);
  if (!divisorFits(divisor, kSceneExtent)) refuseTooFarApart(inputName);

  auto scaleRange = [&](int64_t item, int) {
    const int axis = items.axis(item);
    scaleAxis(axes[axis], items.first(item), items.last(item), found.low[axis], kSceneExtent,
              divisor);
  };
  pool.forEach(items.count(), scaleRange);

  double means[3];
  auto meanOfAxis = [&](int64_t axis, int) { means[axis] = axisMean(axes[axis], nodeCount); };
  pool.forEach(3, meanOfAxis);

  auto moveRange = [&](int64_t item, int) {
    const int axis = items.axis(item);
    moveAxis(axes[axis], items.first(item), items.last(item), means[axis],
             lows[static_cast<size_t>(item)], highs[static_cast<size_t>(item)]);
  };
  pool.forEach(items.count(), moveRange);
  return joinRanges(items, lows, highs, false);
}

}  // namespace

LayoutBounds fitToScene(LayoutGraph& graph, std::string_view inputName, WorkerPool* pool) {
  PositionTable positions = graph.positions();
  if (pool != nullptr && pool->workers() > 1 && graph.nodeCount() > kNodesPerFitRange) {
    return fitOnWorkers(*pool, positions, graph.nodeCount(), inputName);
  }
  if (!layoutFitsExtent(positions, graph.nodeCount(), kSceneExtent)) refuseTooFarApart(inputName);
  scaleLayout(positions, graph.nodeCount(), kSceneExtent);
  return centreLayout(positions, graph.nodeCount());
}
