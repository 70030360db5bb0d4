/*
 * Builds a sphere of radius 1 and a cylinder of radius 1 and height 1 as indexed triangle meshes,
 * each at a fine and a coarse level. The build functions append vertices and triangles to a
 * fixed-size store through MeshBuilder, whose finish() points the store's GltfMesh at the arrays
 * and takes the bounds. The stores are function statics, so the meshes handed out stay valid until
 * the program ends.
 */
#include "gltf/gltf_mesh.h"

#include <cmath>
#include <numbers>

namespace {

// Segments around the axis and rings from pole to pole. Segment counts are
// multiples of four, so that the extremes on x and z are vertices at exactly
// plus and minus one.
constexpr int kFineSegments = 32;
constexpr int kFineRings = 16;
constexpr int kCoarseSegments = 12;
constexpr int kCoarseRings = 6;

// Two poles and rings - 1 circles between them: 32 segments and 16 rings give 2 + 15 * 32 = 482.
constexpr int sphereVertices(int segments, int rings) { return 2 + (rings - 1) * segments; }
// Each segment has a triangle at either pole and two in each of the rings - 2 bands between, 2 *
// (rings - 1) in all: the fine sphere has 3 * 2 * 32 * 15 = 2880 indices.
constexpr int sphereIndices(int segments, int rings) { return 3 * 2 * segments * (rings - 1); }
// Four circles, as each rim is stored once for the side and once for its cap, and the two cap
// centres.
constexpr int cylinderVertices(int segments) { return 4 * segments + 2; }
constexpr int cylinderIndices(int segments) { return 3 * 4 * segments; }

// Room for the fine level, which is also enough for the coarse one.
constexpr int kMaxVertices = sphereVertices(kFineSegments, kFineRings);
constexpr int kMaxIndices = sphereIndices(kFineSegments, kFineRings);
static_assert(cylinderVertices(kFineSegments) <= kMaxVertices);
static_assert(cylinderIndices(kFineSegments) <= kMaxIndices);
static_assert(kMaxVertices <= 65536, "indices are 16-bit");

// mesh points into the arrays of its own store, so a store must stay in place once built; a copy's
// mesh would still refer to the first one.
struct MeshStore {
  float positions[3 * kMaxVertices];
  float normals[3 * kMaxVertices];
  uint16_t indices[kMaxIndices];
  GltfMesh mesh;
};

// The arrays are sized by the count functions above, so a build function that adds more vertices
// or triangles needs those changed with it.
struct MeshBuilder {
  MeshStore& store;
  int vertices = 0;
  int indices = 0;

  uint16_t vertex(double x, double y, double z, double nx, double ny, double nz) {
    float* p = store.positions + 3 * vertices;
    float* n = store.normals + 3 * vertices;
    p[0] = static_cast<float>(x);
    p[1] = static_cast<float>(y);
    p[2] = static_cast<float>(z);
    n[0] = static_cast<float>(nx);
    n[1] = static_cast<float>(ny);
    n[2] = static_cast<float>(nz);
    return static_cast<uint16_t>(vertices++);
  }
  // The corners go counter-clockwise as seen from outside, which is how glTF tells the front of a
  // triangle.
  void triangle(int a, int b, int c) {
    store.indices[indices++] = static_cast<uint16_t>(a);
    store.indices[indices++] = static_cast<uint16_t>(b);
    store.indices[indices++] = static_cast<uint16_t>(c);
  }
  const GltfMesh& finish() {
    GltfMesh& mesh = store.mesh;
    mesh.positions = store.positions;
    mesh.normals = store.normals;
    mesh.vertexCount = vertices;
    mesh.indices = store.indices;
    mesh.indexCount = indices;
    // The bounds come from the stored floats, not from the doubles before rounding, so they match
    // the written data exactly. At least one vertex must exist.
    for (int axis = 0; axis < 3; ++axis) {
      mesh.min[axis] = mesh.max[axis] = store.positions[axis];
      for (int v = 1; v < vertices; ++v) {
        float value = store.positions[3 * v + axis];
        if (value < mesh.min[axis]) mesh.min[axis] = value;
        if (value > mesh.max[axis]) mesh.max[axis] = value;
      }
    }
    return mesh;
  }
};

// The angle of segment s around y. Seen from +y, x turns towards -z as the
// angle grows, so that (cos, -sin) runs counter-clockwise from above.
double segmentAngle(int s, int segments) { return 2.0 * std::numbers::pi * s / segments; }

const GltfMesh& buildSphere(MeshStore& store, int segments, int rings) {
  MeshBuilder b{store};
  const int north = b.vertex(0, 1, 0, 0, 1, 0);
  for (int r = 1; r < rings; ++r) {
    double polar = std::numbers::pi * r / rings;
    double y = std::cos(polar);
    double radius = std::sin(polar);
    for (int s = 0; s < segments; ++s) {
      double angle = segmentAngle(s, segments);
      double x = radius * std::cos(angle);
      double z = -radius * std::sin(angle);
      // On a sphere of radius 1 about the origin, the normal equals the position.
      b.vertex(x, y, z, x, y, z);
    }
  }
  const int south = b.vertex(0, -1, 0, 0, -1, 0);
  // Vertex 0 is the north pole, so circle r starts at 1 + (r - 1) * segments. The remainder closes
  // the circle: with 12 segments, ring(2, 12) is ring(2, 0), vertex 13.
  auto ring = [&](int r, int s) { return 1 + (r - 1) * segments + s % segments; };
  for (int s = 0; s < segments; ++s) {
    b.triangle(north, ring(1, s), ring(1, s + 1));
    // Each four-sided patch between two circles is split into two triangles. The loop stops at the
    // last circle, which joins the south pole instead.
    for (int r = 1; r + 1 < rings; ++r) {
      b.triangle(ring(r, s), ring(r + 1, s), ring(r + 1, s + 1));
      b.triangle(ring(r, s), ring(r + 1, s + 1), ring(r, s + 1));
    }
    b.triangle(ring(rings - 1, s), south, ring(rings - 1, s + 1));
  }
  return b.finish();
}

const GltfMesh& buildCylinder(MeshStore& store, int segments) {
  MeshBuilder b{store};
  // The side, with normals pointing away from the axis: a bottom and a top
  // vertex per segment.
  const int side = b.vertices;
  for (int s = 0; s < segments; ++s) {
    double angle = segmentAngle(s, segments);
    double x = std::cos(angle);
    double z = -std::sin(angle);
    b.vertex(x, -0.5, z, x, 0, z);
    b.vertex(x, 0.5, z, x, 0, z);
  }
  // The caps, each a fan around its centre, with normals along the axis.
  const int topCentre = b.vertex(0, 0.5, 0, 0, 1, 0);
  // The rim gets vertices of its own, because a vertex has one normal: shared with the side, the
  // sharp edge would be shaded as if it were round.
  const int top = b.vertices;
  for (int s = 0; s < segments; ++s) {
    double angle = segmentAngle(s, segments);
    b.vertex(std::cos(angle), 0.5, -std::sin(angle), 0, 1, 0);
  }
  const int bottomCentre = b.vertex(0, -0.5, 0, 0, -1, 0);
  const int bottom = b.vertices;
  for (int s = 0; s < segments; ++s) {
    double angle = segmentAngle(s, segments);
    b.vertex(std::cos(angle), -0.5, -std::sin(angle), 0, -1, 0);
  }
  for (int s = 0; s < segments; ++s) {
    int next = (s + 1) % segments;
    // Bottom and top vertices alternate along the side, so segment 3 has side + 6 and side + 7.
    int lower = side + 2 * s, upper = lower + 1;
    int nextLower = side + 2 * next, nextUpper = nextLower + 1;
    b.triangle(lower, nextLower, nextUpper);
    b.triangle(lower, nextUpper, upper);
    b.triangle(topCentre, top + s, top + next);
    // next comes before s here, as the circle runs clockwise when seen from below.
    b.triangle(bottomCentre, bottom + next, bottom + s);
  }
  return b.finish();
}

}  // namespace

const GltfMesh& unitSphereMesh(GltfDetail detail) {
  // The first call builds both levels, whichever is asked for. C++ initialises function statics
  // once, even when several threads arrive together.
  static MeshStore fine, coarse;
  static const GltfMesh& fineMesh = buildSphere(fine, kFineSegments, kFineRings);
  static const GltfMesh& coarseMesh = buildSphere(coarse, kCoarseSegments, kCoarseRings);
  return detail == GltfDetail::fine ? fineMesh : coarseMesh;
}

const GltfMesh& unitCylinderMesh(GltfDetail detail) {
  static MeshStore fine, coarse;
  static const GltfMesh& fineMesh = buildCylinder(fine, kFineSegments);
  static const GltfMesh& coarseMesh = buildCylinder(coarse, kCoarseSegments);
  return detail == GltfDetail::fine ? fineMesh : coarseMesh;
}
