#pragma once

// The two meshes a glTF world shares among all its shapes: a unit sphere
// (radius 1, centred on the origin) and a unit cylinder (radius 1, height 1,
// its axis along y, centred on the origin, closed by two caps). Each shape
// is one of them, moved, turned and scaled by its node or instance.
//
// A mesh is an indexed triangle list with a unit normal per vertex, wound
// counter-clockwise seen from outside (glTF's front faces), in float32 as the
// buffer stores it. The tables are built once, on first use, into static
// storage, and live until the process ends; the caller never frees them.
//
// Two levels of detail: the fine one for worlds with a node per shape,
// smooth at any size on screen; the coarse one for instanced worlds, whose
// hundreds of thousands of shapes each cover a few pixels, and where the
// triangle count of one shape is multiplied by all of them.

#include <cstdint>

struct GltfMesh {
  const float* positions;  // vertexCount x, y, z triples
  const float* normals;    // vertexCount unit x, y, z triples
  int32_t vertexCount;
  const uint16_t* indices;  // three per triangle
  int32_t indexCount;
  float min[3];  // the smallest and largest position on each axis, exactly
  float max[3];  // as stored (the POSITION accessor states them)
};

enum class GltfDetail { fine, coarse };

const GltfMesh& unitSphereMesh(GltfDetail detail);
const GltfMesh& unitCylinderMesh(GltfDetail detail);
