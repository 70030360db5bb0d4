#pragma once

#include <cstdint>
#include <vector>

// Places components apart so that every one is seen: each free component's
// bounding sphere (centred on the middle of its bounding box, out to its
// farthest node) is put in a cube of its own, `gap` wider than the sphere,
// and the cubes are stacked in rows, rows in layers, layers in a box about
// as deep as it is wide, largest first. Cubes never overlap, so neither do
// the spheres.
//
// Anchored components (those with kept positions) stay where they are; the
// box of free ones is then set beside the sphere that holds them all.
struct PackItem {
  double centre[3];  // the sphere's centre where the component lies now
  double radius;
};

// Returns for each free item the offset to add to its positions. `anchored`:
// the spheres that must not move.
std::vector<double> packComponents(const std::vector<PackItem>& free,
                                   const std::vector<PackItem>& anchored, double gap);
