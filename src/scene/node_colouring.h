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
// table). A column is numeric when every field that is not empty (blanks
// only) is a decimal number (readDecimalNumber), more than
// kColourCategories of them distinct, and it is neither `community` nor
// `colour`; otherwise categorical:
//   - the kColourCategories largest categories (largest first, ties in
//     order of first appearance) take kCategoryPalette in order, the rest
//     kOtherColour ("other" in the legend);
//   - `colour` is used as given: "#rrggbb" or "rrggbb", any case; a field
//     that is not one gets kOtherColour. A node past the legend's
//     categories keeps its own given colour, as on the page.
// Numeric: the range [low, high] along kNumericMap in 256 steps; a node
// takes step round((v - low) / (high - low) * 255) (half up), step 128 when
// high == low. Step k is the map's colour at k / 255, each channel rounded
// half up. A node whose field is empty has no value: kOtherColour.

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
                                 // first appearance; or the numeric steps in use, lowest first,
                                 // then kOtherColour when a node has no value)
  HeapArray<uint32_t> colourOf;  // per node: index into colours (empty when column == -1)
  // Categorical only: the legend as the page shows it, entries in order.
  std::vector<ColourLegendEntry> legend;
  // Numeric only: the range of the values, and each step's (0 to 255)
  // colour, from colours[0] on (a no-value colour follows them).
  double low = 0, high = 0;
  std::vector<uint8_t> steps;
};

// The colouring each format opens with (the default column, above).
NodeColouring colourNodes(const NodeTable& table);

// The colouring by carried column `column` (-1: none). Flat: a pass over
// the nodes per rule, tables sized by the node count, nothing allocated per
// node.
NodeColouring colourNodesBy(const NodeTable& table, int column);

// A field as a decimal number, the one rule for numbers the page's
// colours.js follows too: blanks (spaces and tabs) at either end, an
// optional sign, digits with an optional point (or a point and digits),
// an optional exponent (e or E, an optional sign, digits). True with a
// finite `value`; false for anything else: an empty field, hexadecimal,
// octal or binary forms, Infinity, NaN, 1e400, digit separators, other
// white space.
bool readDecimalNumber(std::string_view field, double& value);

// The field without the spaces and tabs at its ends.
std::string_view trimBlanks(std::string_view field);

// "#rrggbb" of a colour, lower case.
void formatHexColour(Rgb8 colour, char out[7]);
