#pragma once

#include <cstdint>

// The two unit shells every solid of an STL file is made of, each a closed
// triangle mesh whose facets run counter-clockwise seen from outside:
//
//   the sphere: a geodesic sphere of radius one about the origin (each face
//   of an icosahedron cut into nine triangles, the points pushed out onto
//   the sphere): 92 vertices, 180 facets;
//
//   the cylinder: radius one about the z axis, from z = -1 to z = 1: a ring
//   of 12 points at each end, the two end centres, 24 side facets and a fan
//   of 12 facets on each end: 26 vertices, 48 facets.
//
// A writer places a copy by scaling, turning and moving the vertices (the
// cylinder: by its radius across, by half its height along); the unit
// shells' normals, turned the same way, stay right for every placed copy,
// since the sphere is scaled evenly, and the cylinder's side normals lie
// across its axis and its end normals along it. Both are built once per run, into fixed arrays.
//
// The sizes are chosen for float coordinates: on the smallest sphere of a
// scene (radius 0.2) the shortest facet edge is 0.07 units and across an
// edge cylinder (radius 0.1) 0.05 units, over ten thousand times a float's
// step at 20 units from the origin (2^-19, about 2e-6), so no facet of a
// 20-unit scene collapses when its corners are rounded to float. (Along a
// cylinder, the writer keeps the height from going below
// kStlShortestCylinder, stl/stl_world.h.) Every facet's centre lies within
// 3 percent of the radius under the sphere's surface.

constexpr int kSphereVertexCount = 92;
constexpr int kSphereFacetCount = 180;
constexpr int kCylinderSegments = 12;
constexpr int kCylinderVertexCount = 2 * kCylinderSegments + 2;
constexpr int kCylinderFacetCount = 4 * kCylinderSegments;

// One facet: its three corners (vertex indices, counter-clockwise seen from
// outside) and the index of its outward normal.
struct ShellFacet {
  uint8_t corner[3];
  uint8_t normal;
};

constexpr int kShellMostVertices = kSphereVertexCount;
constexpr int kShellMostFacets = kSphereFacetCount;

struct UnitShell {
  int vertexCount;
  int normalCount;
  int facetCount;
  double vertex[kShellMostVertices][3];
  double normal[kShellMostFacets][3];  // unit length
  ShellFacet facet[kShellMostFacets];
};

// The sphere: one normal per facet, the direction of its plane.
void buildUnitSphere(UnitShell& shell);

// The cylinder: vertices 0 to 11 the ring at z = -1, 12 to 23 the ring at
// z = 1 (point i at the angle 2 pi i / 12 from the x axis towards y), 24 and
// 25 the centres at z = -1 and z = 1. Normals 0 to 11 are those of the side
// faces (across the axis, half a step past ring point i), 12 is (0, 0, -1)
// and 13 is (0, 0, 1).
void buildUnitCylinder(UnitShell& shell);
