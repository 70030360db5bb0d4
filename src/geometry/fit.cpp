#include "geometry/fit.h"

#include <cmath>
#include <string>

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

LayoutBounds fitToScene(LayoutGraph& graph, std::string_view inputName) {
  PositionTable positions = graph.positions();
  if (!layoutFitsExtent(positions, graph.nodeCount(), kSceneExtent)) {
    failRun(std::string(inputName) +
            ": coordinates lie too far apart to be fitted into the scene\n");
  }
  scaleLayout(positions, graph.nodeCount(), kSceneExtent);
  return centreLayout(positions, graph.nodeCount());
}
