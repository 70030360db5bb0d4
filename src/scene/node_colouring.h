#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/heap_array.h"
#include "nodes/node_table.h"

// The colour each node opens with, in every format, from the node table of
// -nodes: the same rules as the page's colouring (its viewer's colours.js),
// so that a world, a glTF scene and a page of one run show one picture.
//
// The default column is `colour` if the run carries it, else `community`,
// else none (the one colour of kSceneStyle, and every output as without a
// table). A column is numeric when every field reads as a finite number
// (readPageNumber) and it holds more than kColourCategories distinct
// values, and is neither `community` nor `colour`; otherwise categorical:
//   - the kColourCategories largest categories (largest first, ties in
//     order of first appearance) take kCategoryPalette in order, the rest
//     kOtherColour ("other" in the legend);
//   - `colour` is used as given: "#rrggbb" or "rrggbb", any case; a field
//     that is not one gets kOtherColour. A node past the legend's
//     categories keeps its own given colour, as on the page.
// Numeric: the range [low, high] along kNumericMap in 256 steps; a node
// takes step round((v - low) / (high - low) * 255) (half up), step 128 when
// high == low. Step k is the map's colour at k / 255, each channel rounded
// half up.

inline constexpr int kColourCategories = 20;

struct Rgb8 {
  uint8_t r, g, b;
};

inline bool operator==(Rgb8 a, Rgb8 b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// One entry of a categorical legend: the field's text (a view into the
// table; empty for "other", whose `other` flag is set), its node count and
// its index into NodeColouring::colours.
struct ColourLegendEntry {
  std::string_view value;
  uint32_t count = 0;
  uint32_t colour = 0;
  bool other = false;
};

struct NodeColouring {
  int column = -1;               // the carried column coloured by; -1: none
  bool numeric = false;          // numeric steps, else categories
  std::vector<Rgb8> colours;     // the distinct colours used, in legend order (categories, then
                                 // 'other', then further given colours of `colour` in order of
                                 // first appearance; or the numeric steps in use, lowest first)
  HeapArray<uint32_t> colourOf;  // per node: index into colours (empty when column == -1)
  // Categorical only: the legend as the page shows it, entries in order.
  std::vector<ColourLegendEntry> legend;
  // Numeric only: the range, and each colour's step (0 to 255).
  double low = 0, high = 0;
  std::vector<uint8_t> steps;
};

// The colouring each format opens with (the default column, above).
NodeColouring colourNodes(const NodeTable& table);

// The colouring by carried column `column` (-1: none). Flat: a pass over
// the nodes per rule, tables sized by the node count, nothing allocated per
// node.
NodeColouring colourNodesBy(const NodeTable& table, int column);

// A field as the page's Number() reads it, after trimming ECMAScript white
// space (and line ends): true with `value` for a finite number (decimal with
// optional sign and exponent, or 0x, 0o, 0b integers); false for anything
// else, an empty field and Infinity included. A 0o or 0b integer wider than
// 64 bits may differ from the page's in its last bit (the page rounds it
// once; here the digits past 64 bits are added as a double).
bool readPageNumber(std::string_view field, double& value);

// "#rrggbb" of a colour, lower case.
void formatHexColour(Rgb8 colour, char out[7]);
