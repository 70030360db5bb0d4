#pragma once

// Where a glTF world puts each shape of the scene: the translation, rotation
// (a unit quaternion x, y, z, w) and scale that carry a unit mesh
// (gltf/gltf_mesh.h) onto the sphere or cylinder of the VRML world, in
// float32 as glTF stores them.

#include <cmath>

#include "scene/scene.h"

struct GltfSphereShape {
  float translation[3];
  float scale;  // the same on all three axes: the radius
};

struct GltfEdgeShape {
  float translation[3];
  float rotation[4];
  float scale[3];  // radius, height, radius
};

inline GltfSphereShape gltfSphereShape(const SceneSphere& sphere) {
  return {
      {static_cast<float>(sphere.x), static_cast<float>(sphere.y), static_cast<float>(sphere.z)},
      static_cast<float>(sphere.radius)};
}

// The cylinder's axis (local y) is turned straight onto the edge direction,
// by the shortest turn, about (0, 1, 0) x d. Like the VRML world's two rotations
// it points towards `to` for dy >= 0 and towards `from` for a negative dy;
// that choice also keeps the turn away from half a revolution, where the
// quaternion's axis would be lost: w is at least 1 / sqrt(2) before it is
// normalised. The ends come out where the VRML world has them. The radius
// is kSceneStyle.edgeRadius times `factor`, the edge's width
// (scene/edge_styling.h).
inline GltfEdgeShape gltfEdgeShape(const SceneEdge& edge, double factor = 1.0) {
  const double sign = edge.dy >= 0.0 ? 1.0 : -1.0;
  // 0 + and 0 - keep a zero component from being written as -0.
  const double qx = 0.0 + sign * edge.dz;
  const double qz = 0.0 - sign * edge.dx;
  const double qw = edge.length + std::fabs(edge.dy);
  const double norm = std::sqrt(qx * qx + qz * qz + qw * qw);
  const float radius = static_cast<float>(kSceneStyle.edgeRadius * factor);
  return {
      {static_cast<float>(edge.midX), static_cast<float>(edge.midY), static_cast<float>(edge.midZ)},
      {static_cast<float>(qx / norm), 0.0f, static_cast<float>(qz / norm),
       static_cast<float>(qw / norm)},
      {radius, static_cast<float>(edge.height), radius}};
}
