#pragma once

// The instance data that a page embeds: every sphere and every cylinder of
// the scene in a few bytes, in the order of the scene walk, all spheres
// first. Little-endian:
//
//   sphere    u64 centre (a packed point), f32 radius              12 bytes
//   cylinder  u64 one end, u64 the other end (packed points),
//             u32 the edge's node `from`, u32 its node `to`         24 bytes
//
// A cylinder's ends are the centres of its two caps: the midpoint of the edge
// plus and minus half its height along the edge's direction, as the scene
// gives them. The page builds each cylinder between its two ends and each
// sphere from its centre and radius; it applies no rule of its own. The node
// indices say which spheres an edge joins (for picking a node's neighbours).
//
// A cylinder shorter than the grid's step may have both ends on one point,
// and no direction left to draw it by. Such a cylinder is packed another
// way, marked by bit 63 of its first word (a packed point leaves it clear):
// the first word is its midpoint, and the second holds its height as an f32
// in bits 0-31 and the edge's direction in bits 32-63 (packPageDirection).
//
// A packed point holds x in bits 0-20, y in bits 21-41 and z in bits 42-62:
// each is a step number q from 0 to kPageSteps on the axis' grid, standing
// for min + q * span / kPageSteps. The grid spans the sphere centres, so on
// the scene's 20 units a step is under 1e-5 and a point is placed within
// half a step (the six decimals of a world are 5e-7).

#include <cmath>
#include <cstdint>

inline constexpr int kPagePointBits = 21;
inline constexpr uint32_t kPageSteps = (uint32_t{1} << kPagePointBits) - 1;

// One axis of the grid: where it starts and how far it reaches.
struct PageAxis {
  double min;
  double span;   // max - min, 0 when every centre shares this coordinate
  double scale;  // kPageSteps / span, 0 for a span of 0
};

struct PageGrid {
  PageAxis x, y, z;
};

inline PageAxis pageAxisOf(double min, double max) {
  PageAxis axis;
  axis.min = min;
  axis.span = max - min;
  axis.scale = axis.span > 0.0 ? kPageSteps / axis.span : 0.0;
  return axis;
}

// The step nearest to `value`; values off the grid (a cylinder end a rounding
// outside the centres, say) go to its nearest end.
inline uint32_t pageStepOf(const PageAxis& axis, double value) {
  double q = std::floor((value - axis.min) * axis.scale + 0.5);
  if (!(q > 0.0)) return 0;
  if (q > kPageSteps) return kPageSteps;
  return static_cast<uint32_t>(q);
}

inline uint64_t packPagePoint(const PageGrid& grid, double x, double y, double z) {
  return uint64_t{pageStepOf(grid.x, x)} | (uint64_t{pageStepOf(grid.y, y)} << kPagePointBits) |
         (uint64_t{pageStepOf(grid.z, z)} << (2 * kPagePointBits));
}

inline constexpr uint64_t kPageShortCylinder = uint64_t{1} << 63;

// A direction in 32 bits: the unit vector (dx, dy, dz) / |d| folded onto an
// octahedron, each of its two coordinates as 16 bits from -1 (0) to 1
// (65535): within 1e-4 radians. The page unfolds it.
inline uint32_t packPageDirection(double dx, double dy, double dz) {
  const double sum = std::fabs(dx) + std::fabs(dy) + std::fabs(dz);
  double u = sum > 0.0 ? dx / sum : 0.0;
  double v = sum > 0.0 ? dy / sum : 1.0;
  if (dz < 0.0) {
    const double fu = (1.0 - std::fabs(v)) * (u >= 0.0 ? 1.0 : -1.0);
    const double fv = (1.0 - std::fabs(u)) * (v >= 0.0 ? 1.0 : -1.0);
    u = fu;
    v = fv;
  }
  const auto sixteen = [](double c) {
    return static_cast<uint32_t>(std::floor((c + 1.0) * 0.5 * 65535.0 + 0.5));
  };
  return sixteen(u) | (sixteen(v) << 16);
}

// The coordinate a step stands for, as the page computes it.
inline double pageCoordinateOf(const PageAxis& axis, uint32_t step) {
  return axis.min + step * (axis.span / kPageSteps);
}
