#include "stl/stl_mesh.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

namespace {

struct Vec {
  double x, y, z;
};

Vec sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec cross(Vec a, Vec b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec unit(Vec a) {
  double length = std::sqrt(dot(a, a));
  return {a.x / length, a.y / length, a.z / length};
}

constexpr int kFrequency = 3;  // each icosahedron edge is cut into three

// The index of the vertex at `point`, added when the shell has none there
// yet: the faces of the icosahedron share the points of their edges.
uint8_t vertexAt(UnitShell& shell, Vec point) {
  for (int i = 0; i < shell.vertexCount; ++i) {
    Vec d = sub(point, {shell.vertex[i][0], shell.vertex[i][1], shell.vertex[i][2]});
    if (dot(d, d) < 1e-18) return static_cast<uint8_t>(i);
  }
  if (shell.vertexCount == kShellMostVertices) std::abort();
  double* v = shell.vertex[shell.vertexCount];
  v[0] = point.x;
  v[1] = point.y;
  v[2] = point.z;
  return static_cast<uint8_t>(shell.vertexCount++);
}

Vec vertexOf(const UnitShell& shell, int i) {
  return {shell.vertex[i][0], shell.vertex[i][1], shell.vertex[i][2]};
}

// Adds the facet (a, b, c) of the sphere, turned to face outwards, with the
// normal of its plane.
void addSphereFacet(UnitShell& shell, uint8_t a, uint8_t b, uint8_t c) {
  Vec pa = vertexOf(shell, a), pb = vertexOf(shell, b), pc = vertexOf(shell, c);
  Vec n = cross(sub(pb, pa), sub(pc, pa));
  Vec middle = {pa.x + pb.x + pc.x, pa.y + pb.y + pc.y, pa.z + pb.z + pc.z};
  if (dot(n, middle) < 0) {
    uint8_t swap = b;
    b = c;
    c = swap;
    n = {-n.x, -n.y, -n.z};
  }
  n = unit(n);
  int f = shell.facetCount++;
  shell.facet[f] = {{a, b, c}, static_cast<uint8_t>(f)};
  shell.normal[f][0] = n.x;
  shell.normal[f][1] = n.y;
  shell.normal[f][2] = n.z;
}

}  // namespace

void buildUnitSphere(UnitShell& shell) {
  shell.vertexCount = 0;
  shell.facetCount = 0;
  // The icosahedron: the cyclic permutations of (0, +-1, +-phi).
  const double phi = std::numbers::phi;
  Vec corner[12];
  int corners = 0;
  for (int s = 0; s < 4; ++s) {
    double a = (s & 1) ? -1.0 : 1.0;
    double b = (s & 2) ? -phi : phi;
    corner[corners++] = unit({0, a, b});
    corner[corners++] = unit({a, b, 0});
    corner[corners++] = unit({b, 0, a});
  }
  // Its faces are the triples of corners that lie one edge apart pairwise.
  Vec e = sub(unit({0, 1, phi}), unit({0, -1, phi}));
  const double edge2 = dot(e, e);
  auto adjacent = [&](int i, int j) {
    Vec d = sub(corner[i], corner[j]);
    return std::fabs(dot(d, d) - edge2) < 1e-9;
  };
  for (int i = 0; i < 12; ++i) {
    for (int j = i + 1; j < 12; ++j) {
      if (!adjacent(i, j)) continue;
      for (int k = j + 1; k < 12; ++k) {
        if (!adjacent(i, k) || !adjacent(j, k)) continue;
        // The face cut into a triangular grid; point (a, b) lies a steps
        // towards j and b steps towards k from corner i.
        Vec A = corner[i], B = corner[j], C = corner[k];
        auto point = [&](int a, int b) {
          double wa = kFrequency - a - b, wb = a, wc = b;
          return vertexAt(shell,
                          unit({wa * A.x + wb * B.x + wc * C.x, wa * A.y + wb * B.y + wc * C.y,
                                wa * A.z + wb * B.z + wc * C.z}));
        };
        for (int a = 0; a < kFrequency; ++a) {
          for (int b = 0; a + b < kFrequency; ++b) {
            addSphereFacet(shell, point(a, b), point(a + 1, b), point(a, b + 1));
            if (a + b + 2 <= kFrequency) {
              addSphereFacet(shell, point(a + 1, b), point(a + 1, b + 1), point(a, b + 1));
            }
          }
        }
      }
    }
  }
  shell.normalCount = shell.facetCount;
  if (shell.vertexCount != kSphereVertexCount || shell.facetCount != kSphereFacetCount)
    std::abort();
}

void buildUnitCylinder(UnitShell& shell) {
  constexpr int n = kCylinderSegments;
  constexpr uint8_t bottomCentre = 2 * n, topCentre = 2 * n + 1;
  constexpr uint8_t down = n, up = n + 1;
  shell.vertexCount = kCylinderVertexCount;
  shell.normalCount = n + 2;
  shell.facetCount = 0;
  for (int i = 0; i < n; ++i) {
    double angle = 2.0 * std::numbers::pi * i / n;
    double c = std::cos(angle), s = std::sin(angle);
    double* bottom = shell.vertex[i];
    double* top = shell.vertex[n + i];
    bottom[0] = top[0] = c;
    bottom[1] = top[1] = s;
    bottom[2] = -1.0;
    top[2] = 1.0;
    double half = 2.0 * std::numbers::pi * (i + 0.5) / n;
    shell.normal[i][0] = std::cos(half);
    shell.normal[i][1] = std::sin(half);
    shell.normal[i][2] = 0.0;
  }
  for (int i = 0; i < 3; ++i) {
    shell.vertex[bottomCentre][i] = shell.vertex[topCentre][i] = 0.0;
    shell.normal[down][i] = shell.normal[up][i] = 0.0;
  }
  shell.vertex[bottomCentre][2] = shell.normal[down][2] = -1.0;
  shell.vertex[topCentre][2] = shell.normal[up][2] = 1.0;
  // Ring point i + 1 lies counter-clockwise of point i seen from +z.
  for (int i = 0; i < n; ++i) {
    uint8_t b0 = static_cast<uint8_t>(i), b1 = static_cast<uint8_t>((i + 1) % n);
    uint8_t t0 = static_cast<uint8_t>(n + i), t1 = static_cast<uint8_t>(n + (i + 1) % n);
    uint8_t side = static_cast<uint8_t>(i);
    shell.facet[shell.facetCount++] = {{b0, b1, t1}, side};
    shell.facet[shell.facetCount++] = {{b0, t1, t0}, side};
    shell.facet[shell.facetCount++] = {{topCentre, t0, t1}, up};
    shell.facet[shell.facetCount++] = {{bottomCentre, b1, b0}, down};
  }
}
