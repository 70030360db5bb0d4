/*
 * Decodes a binary STL held in memory and tests it in two stages; an empty string means a pass,
 * other text names the first fault. stlFault checks sizes and raw values and has to pass before
 * stlFacets, which reads at fixed offsets without bounds checks. The decoded facets go to
 * stlShellFault, which tests each facet, then pairs up directed edges, and last takes the sign of
 * stlShellVolume.
 */
#include "support/stl_checks.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <map>

namespace {

constexpr size_t kHeaderBytes = 84;
// Twelve 4-byte floats, the normal and then three corners, with a 2-byte attribute at offset 48.
constexpr size_t kFacetBytes = 50;

uint32_t littleEndian32(const char* at) {
  uint32_t value = 0;
  // Takes the highest byte first, so bytes 2, 1, 0, 0 give 258. Without the unsigned cast a byte
  // of 0x80 or more could be sign-extended and set the bits above it.
  for (int k = 3; k >= 0; --k) value = (value << 8) | static_cast<unsigned char>(at[k]);
  return value;
}

float floatAt(const char* at) { return std::bit_cast<float>(littleEndian32(at)); }

using Point = std::array<float, 3>;

Point cornerOf(const StlFacet& f, int k) { return {f.corner[k][0], f.corner[k][1], f.corner[k][2]}; }

// A point by its exact float bits, as the key of an edge.
std::array<uint32_t, 3> bitsOf(const Point& p) {
  return {std::bit_cast<uint32_t>(p[0]), std::bit_cast<uint32_t>(p[1]), std::bit_cast<uint32_t>(p[2])};
}

// Widens to double before subtracting, so close corners lose no digits to float rounding.
std::array<double, 3> minus(const Point& a, const Point& b) {
  return {double(a[0]) - b[0], double(a[1]) - b[1], double(a[2]) - b[2]};
}

std::array<double, 3> cross(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double length(const std::array<double, 3>& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

}  // namespace

uint32_t stlStatedCount(std::string_view bytes) { return littleEndian32(bytes.data() + 80); }

std::string stlFault(std::string_view bytes) {
  if (bytes.size() < kHeaderBytes) return "shorter than header and count";
  if (bytes.starts_with("solid")) return "the header begins with \"solid\"";
  const uint64_t count = stlStatedCount(bytes);
  // Twelve facets need 84 + 600 = 684 bytes. The equality rejects cut files and trailing bytes
  // alike and keeps the reads below in range.
  if (bytes.size() != kHeaderBytes + kFacetBytes * count) {
    return std::to_string(bytes.size()) + " bytes for " + std::to_string(count) + " facets";
  }
  for (uint64_t f = 0; f < count; ++f) {
    const char* at = bytes.data() + kHeaderBytes + kFacetBytes * f;
    for (int k = 0; k < 12; ++k) {
      if (!std::isfinite(floatAt(at + 4 * k))) return "facet " + std::to_string(f) + ": a number not finite";
    }
    if (at[48] != 0 || at[49] != 0) return "facet " + std::to_string(f) + ": attribute not zero";
  }
  return "";
}

std::vector<StlFacet> stlFacets(std::string_view bytes) {
  std::vector<StlFacet> facets(stlStatedCount(bytes));
  for (size_t f = 0; f < facets.size(); ++f) {
    const char* at = bytes.data() + kHeaderBytes + kFacetBytes * f;
    StlFacet& facet = facets[f];
    for (int k = 0; k < 3; ++k) facet.normal[k] = floatAt(at + 4 * k);
    for (int c = 0; c < 3; ++c) {
      for (int k = 0; k < 3; ++k) facet.corner[c][k] = floatAt(at + 12 + 12 * c + 4 * k);
    }
    facet.attribute =
        static_cast<uint16_t>(static_cast<unsigned char>(at[48]) | static_cast<unsigned char>(at[49]) << 8);
  }
  return facets;
}

double stlShellVolume(const std::vector<StlFacet>& facets, size_t first, size_t count) {
  // Tetrahedra from the shell's first corner, so that the sum does not lose
  // digits far from the origin.
  const Point origin = cornerOf(facets[first], 0);
  double volume = 0;
  for (size_t f = first; f < first + count; ++f) {
    auto a = minus(cornerOf(facets[f], 0), origin);
    auto b = minus(cornerOf(facets[f], 1), origin);
    auto c = minus(cornerOf(facets[f], 2), origin);
    auto bc = cross(b, c);
    // Offsets (1,0,0), (0,1,0), (0,0,1) add 1/6; the reverse winding subtracts it. A facet with
    // the origin as a corner adds nothing.
    volume += (a[0] * bc[0] + a[1] * bc[1] + a[2] * bc[2]) / 6.0;
  }
  return volume;
}

std::string stlShellFault(const std::vector<StlFacet>& facets, size_t first, size_t count) {
  if (count == 0 || first + count > facets.size()) return "no such facets";
  using Edge = std::array<uint32_t, 6>;
  // Counts by direction, since neighbours in a consistently wound shell run their shared edge
  // opposite ways.
  std::map<Edge, int> uses;
  for (size_t f = first; f < first + count; ++f) {
    const std::string name = "facet " + std::to_string(f) + ": ";
    const StlFacet& facet = facets[f];
    // Starting at 1 keeps the step from shrinking towards zero for facets near the origin.
    double largest = 1;
    for (const auto& corner : facet.corner) {
      for (float v : corner) largest = std::max(largest, double(std::fabs(v)));
    }
    const double step = FLT_EPSILON * largest;
    for (int k = 0; k < 3; ++k) {
      Point a = cornerOf(facet, k), b = cornerOf(facet, (k + 1) % 3);
      // With a largest coordinate of 100 the step is about 0.0000119, so an edge shorter than
      // about 0.0119 fails.
      if (length(minus(b, a)) < 1000 * step) return name + "an edge within a thousand float steps";
      auto ka = bitsOf(a), kb = bitsOf(b);
      ++uses[{ka[0], ka[1], ka[2], kb[0], kb[1], kb[2]}];
    }
    auto n = cross(minus(cornerOf(facet, 1), cornerOf(facet, 0)), minus(cornerOf(facet, 2), cornerOf(facet, 0)));
    double area2 = length(n);
    if (!(area2 > 0)) return name + "corners on one line";
    std::array<double, 3> stored{facet.normal[0], facet.normal[1], facet.normal[2]};
    if (std::fabs(length(stored) - 1) > 1e-5) return name + "normal not of unit length";
    // The cosine between the stored normal and the winding's, as n has length area2; 0.999 allows
    // about 2.6 degrees.
    double agreement = (stored[0] * n[0] + stored[1] * n[1] + stored[2] * n[2]) / area2;
    if (agreement < 0.999) return name + "normal does not agree with the winding";
  }
  for (const auto& [edge, used] : uses) {
    if (used != 1) return "an edge used twice in one direction";
    Edge reverse{edge[3], edge[4], edge[5], edge[0], edge[1], edge[2]};
    auto other = uses.find(reverse);
    if (other == uses.end()) return "an open edge";
  }
  // Comes last because the sign tells inside from outside only once the edges have shown the shell
  // closed.
  if (!(stlShellVolume(facets, first, count) > 0)) return "the facets face inwards";
  return "";
}
