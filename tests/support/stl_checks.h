#pragma once

// Checks of a binary STL file from its bytes alone, for the unit and
// end-to-end tests and the whole-run fuzz target.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct StlFacet {
  float normal[3];
  float corner[3][3];
  uint16_t attribute;
};

// "" when `bytes` is a well-formed binary STL file, else the first fault: at
// least the 84 bytes of header and count, a header that does not begin with
// "solid", exactly 84 + 50 * count bytes, every number of every facet
// finite, every attribute word zero.
std::string stlFault(std::string_view bytes);

// The facet count the file states (its bytes 80 to 83, little-endian).
uint32_t stlStatedCount(std::string_view bytes);

// The facets of a file that stlFault passes, in file order.
std::vector<StlFacet> stlFacets(std::string_view bytes);

// "" when facets [first, first + count) form one closed shell whose facets
// all face outwards, else the first fault:
//   every directed edge (corner to next corner, by exact float values) is
//   used by exactly one facet and its reverse by exactly one other, which
//   makes the shell closed and its winding consistent;
//   no facet is degenerate: its shortest edge is at least a thousand float
//   steps at its coordinates, and its stored normal has unit length and
//   points the way its corners wind (counter-clockwise seen from outside);
//   the enclosed volume, signed by the winding, is above zero, so the
//   consistent winding is the outward one.
std::string stlShellFault(const std::vector<StlFacet>& facets, size_t first, size_t count);

// The volume a closed shell encloses, signed by its winding.
double stlShellVolume(const std::vector<StlFacet>& facets, size_t first, size_t count);
