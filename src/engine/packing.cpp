#include "engine/packing.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// The cubes in shelves, largest first, in rows of a square of `width`,
// layers upwards: cube i's lowest corner into `corner`, the whole box's
// extent into `extent`.
void shelveCubes(const std::vector<double>& side, const std::vector<uint32_t>& order, double width,
                 std::vector<double>& corner, double extent[3]) {
  double x = 0, y = 0, z = 0, rowHeight = 0, layerDepth = 0;
  for (uint32_t i : order) {
    const double a = side[i];
    if (x > 0 && x + a > width) {
      x = 0;
      y += rowHeight;
      rowHeight = 0;
    }
    if (y > 0 && y + a > width) {
      x = 0;
      y = 0;
      z += layerDepth;
      rowHeight = 0;
      layerDepth = 0;
    }
    corner[size_t{i} * 3] = x;
    corner[size_t{i} * 3 + 1] = y;
    corner[size_t{i} * 3 + 2] = z;
    x += a;
    rowHeight = std::max(rowHeight, a);
    layerDepth = std::max(layerDepth, a);
    extent[0] = std::max(extent[0], x);
    extent[1] = std::max(extent[1], y + a);
    extent[2] = std::max(extent[2], z + a);
  }
}

// Where the box's centre goes: beside the anchored spheres, along x, past
// their reach.
void placeBesideAnchored(const std::vector<PackItem>& anchored, const double extent[3], double gap,
                         double place[3]) {
  double lo[3], hi[3];
  for (int k = 0; k < 3; ++k) {
    lo[k] = anchored[0].centre[k];
    hi[k] = lo[k];
  }
  for (const PackItem& item : anchored) {
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], item.centre[k]);
      hi[k] = std::max(hi[k], item.centre[k]);
    }
  }
  double middle[3], reach = 0;
  for (int k = 0; k < 3; ++k) middle[k] = lo[k] + (hi[k] - lo[k]) / 2;
  for (const PackItem& item : anchored) {
    reach = std::max(reach, std::hypot(item.centre[0] - middle[0], item.centre[1] - middle[1],
                                       item.centre[2] - middle[2]) +
                                item.radius);
  }
  const double halfDiagonal = std::hypot(extent[0], extent[1], extent[2]) / 2;
  // A gap of at least a twentieth of the anchored reach, so that it is
  // not lost to rounding beside very large kept positions.
  place[0] = middle[0] + reach + halfDiagonal + std::max(gap, reach / 20);
  place[1] = middle[1];
  place[2] = middle[2];
}

}  // namespace

std::vector<double> packComponents(const std::vector<PackItem>& free,
                                   const std::vector<PackItem>& anchored, double gap) {
  const size_t count = free.size();
  std::vector<double> offsets(count * 3, 0);
  if (count == 0) return offsets;
  std::vector<double> side(count);
  double largest = 0;
  for (size_t i = 0; i < count; ++i) {
    side[i] = 2 * free[i].radius + gap;
    largest = std::max(largest, side[i]);
  }
  // The cubes' volume in units of the largest, so that large scales do not
  // overflow it.
  double volume = 0;
  for (size_t i = 0; i < count; ++i) {
    const double r = side[i] / largest;
    volume += r * r * r;
  }
  std::vector<uint32_t> order(count);
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return side[a] > side[b]; });
  const double width = largest * std::max(1.0, 1.1 * std::cbrt(volume));
  std::vector<double> corner(count * 3);
  double extent[3] = {0, 0, 0};
  shelveCubes(side, order, width, corner, extent);
  // The box's centre at the origin, or beside the anchored spheres.
  double place[3] = {0, 0, 0};
  if (!anchored.empty()) placeBesideAnchored(anchored, extent, gap, place);
  for (size_t i = 0; i < count; ++i) {
    for (size_t k = 0; k < 3; ++k) {
      const double cubeCentre = corner[i * 3 + k] + side[i] / 2 - extent[k] / 2 + place[k];
      offsets[i * 3 + k] = cubeCentre - free[i].centre[k];
    }
  }
  return offsets;
}
