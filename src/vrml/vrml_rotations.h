#pragma once

// How a VRML world lays a cylinder along an edge of the scene: the cylinder
// (axis along its local y, centred on its origin) is turned first by
// innerAngle about x, then by outerAngle about (0, axisY, axisZ), and moved
// to the midpoint. Its axis then runs along (dx, dy, dz), towards `to` for
// dy >= 0 and towards `from` for a negative dy. Only the VRML writer pays
// for the atan and asin.

#include <cmath>

#include "scene/scene.h"

struct VrmlEdgeRotations {
  double innerAngle;  // atan(dz / dy), radians
  double outerAngle;  // asin(dx / length), radians
  double axisY, axisZ;
};

// An outer axis this short in both components would lose its direction to
// the six decimals of a world; it is scaled up to length one (in its larger
// component) instead.
constexpr double kShortestPlainAxis = 0.001;

inline VrmlEdgeRotations vrmlEdgeRotations(const SceneEdge& edge) {
  const double dy = edge.dy;
  const double dz = edge.dz;
  VrmlEdgeRotations rotations;
  if (dy == 0.0 && dz == 0.0) {
    // An edge along x alone: the general rule would turn about a zero axis by
    // a not-a-number angle. Its limit for a vanishing positive dy is used
    // instead: no inner turn, and a quarter turn about (0, 0, -1), which lays
    // the cylinder's y axis along x.
    rotations.innerAngle = 0.0;
    rotations.axisY = dz;
    rotations.axisZ = -1.0;
  } else {
    rotations.innerAngle = std::atan(dz / dy);  // one-argument: dz / dy may be an infinity
    const double m = std::fmax(std::fabs(dz), std::fabs(dy));
    if (m < kShortestPlainAxis) {
      rotations.axisY = dz / m;
      rotations.axisZ = -dy / m;
    } else {
      rotations.axisY = dz;
      rotations.axisZ = -dy;
    }
  }
  rotations.outerAngle = std::asin(edge.dx / edge.length);
  return rotations;
}
