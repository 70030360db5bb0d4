/*
 * Gives each row of a table an index into a short list of distinct colours, taken from one column.
 * colourNodesBy first tries the column as numbers (readNumbers, then colourSteps) and otherwise
 * groups equal texts into categories (colourCategories). Both ways use NodeColouring::colourOf
 * twice: it first holds a step or category number per row, and a last pass replaces that with the
 * colour index. readDecimalNumber and trimBlanks, which decide what counts as a number or as
 * empty, are also used by the edge widths.
 */
#include "scene/node_colouring.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "scene/scene_palette.h"

namespace {

constexpr uint32_t kNone = UINT32_MAX;

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "#rrggbb" or "rrggbb" in any case, as the page's /^#?([0-9a-f]{6})$/i.
bool readHexColour(std::string_view text, Rgb8& colour) {
  // Only one '#' is taken off, so "##a0b0c0" is left with seven characters and fails.
  if (!text.empty() && text[0] == '#') text.remove_prefix(1);
  if (text.size() != 6) return false;
  int channel[3];
  for (int k = 0; k < 3; ++k) {
    int high = hexDigit(text[static_cast<size_t>(2 * k)]);
    int low = hexDigit(text[static_cast<size_t>(2 * k + 1)]);
    // `colour` is written only once all six digits are good; callers rely on it keeping their
    // fallback on failure.
    if (high < 0 || low < 0) return false;
    channel[k] = high * 16 + low;
  }
  colour = {static_cast<uint8_t>(channel[0]), static_cast<uint8_t>(channel[1]),
            static_cast<uint8_t>(channel[2])};
  return true;
}

Rgb8 paletteColour(std::string_view hex) {
  Rgb8 colour{0, 0, 0};
  readHexColour(hex, colour);
  return colour;
}

// Math.round: the nearest integer, halves up.
double roundHalfUp(double x) {
  // Comparing the fraction avoids the rounding error of adding 0.5 first. Unlike std::round,
  // halves go up for negatives too: -2.5 gives -2.
  double whole = std::floor(x);
  return x - whole >= 0.5 ? whole + 1 : whole;
}

// The colour map at t in [0, 1], as the page's mapColour.
Rgb8 mapColour(double t) {
  constexpr int stops = static_cast<int>(std::size(kNumericMap));
  double x = std::min(std::max(t, 0.0), 1.0) * (stops - 1);
  // At t = 1, x is the last stop, which has no successor; holding k one lower gives f = 1 and so
  // exactly the last stop's colour. With 5 stops, t = 0.3 gives x = 1.2, so a fifth of the way
  // from stop 1 to stop 2.
  int k = std::min(static_cast<int>(std::floor(x)), stops - 2);
  double f = x - k;
  Rgb8 a = paletteColour(kNumericMap[k]), b = paletteColour(kNumericMap[k + 1]);
  auto mix = [f](uint8_t from, uint8_t to) {
    return static_cast<uint8_t>(roundHalfUp(from + (to - from) * f));
  };
  return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
}

uint64_t hashBytes(std::string_view text) {
  uint64_t hash = 1469598103934665603ull;  // FNV-1a
  for (char c : text) {
    // Where char is signed, a byte above 127 would otherwise be sign-extended and flip the upper
    // bits as well.
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  // The slot is taken from the low bits, so some of the high ones are folded into them.
  return hash ^ (hash >> 29);
}

// A power of two, so that size - 1 works as a mask, and at least twice `count`, so that a probe
// always meets an empty slot and ends. A count of 20 gives 64.
size_t tableSizeFor(size_t count) {
  size_t size = 16;
  while (size < count * 2) size *= 2;
  return size;
}

// The distinct colours in order of first use, each with its index.
struct ColourList {
  std::vector<Rgb8>& colours;
  std::vector<uint32_t> slots;
  // `most` must be no less than the number of distinct colours that will be added, as the slots
  // never grow.
  ColourList(std::vector<Rgb8>& list, size_t most)
      : colours(list), slots(tableSizeFor(most), kNone) {}
  uint32_t indexOf(Rgb8 colour) {
    uint32_t key = uint32_t{colour.r} << 16 | uint32_t{colour.g} << 8 | colour.b;
    size_t mask = slots.size() - 1;
    // Linear probing from a multiplicative hash; the product wraps at 32 bits by design.
    for (size_t at = (key * 2654435761u) & mask;; at = (at + 1) & mask) {
      if (slots[at] == kNone) {
        slots[at] = static_cast<uint32_t>(colours.size());
        colours.push_back(colour);
        return slots[at];
      }
      if (colours[slots[at]] == colour) return slots[at];
    }
  }
};

// Each node's category (in colouring.colourOf), categories numbered in
// order of first appearance; returns each category's first node and count.
struct Categories {
  std::vector<int32_t> first;
  std::vector<uint32_t> count;
};

Categories findCategories(const NodeTable& table, int column, HeapArray<uint32_t>& categoryOf) {
  Categories found;
  std::vector<uint32_t> slots(tableSizeFor(static_cast<size_t>(table.rowCount)), kNone);
  const size_t mask = slots.size() - 1;
  for (int32_t i = 0; i < table.rowCount; ++i) {
    std::string_view value = table.field(i, column);
    size_t at = hashBytes(value) & mask;
    // A slot holds only a category number; its text is read back from the category's first row, so
    // no text is copied. The hash merely picks where to start, and the full comparison keeps
    // colliding texts apart.
    while (slots[at] != kNone && table.field(found.first[slots[at]], column) != value)
      at = (at + 1) & mask;
    if (slots[at] == kNone) {
      slots[at] = static_cast<uint32_t>(found.first.size());
      found.first.push_back(i);
      found.count.push_back(0);
    }
    ++found.count[slots[at]];
    categoryOf[static_cast<size_t>(i)] = slots[at];
  }
  return found;
}

void colourCategories(const NodeTable& table, int column, NodeColouring& colouring) {
  const size_t n = static_cast<size_t>(table.rowCount);
  Categories found = findCategories(table, column, colouring.colourOf);
  const size_t total = found.first.size();
  const bool given = table.columns[static_cast<size_t>(column)] == "colour";
  // Largest first, ties in order of first appearance (the page's stable sort).
  std::vector<uint32_t> order(total);
  for (size_t k = 0; k < total; ++k) order[k] = static_cast<uint32_t>(k);
  const size_t shown = std::min(total, size_t{kColourCategories});
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(shown), order.end(),
                    [&](uint32_t a, uint32_t b) {
                      // std::partial_sort is not stable, so the tie has to be broken by category
                      // number, which is the order of first appearance. Counts 5, 9, 5 give the
                      // order 1, 0, 2.
                      return found.count[a] != found.count[b] ? found.count[a] > found.count[b]
                                                              : a < b;
                    });
  const Rgb8 other = paletteColour(kOtherColour);
  auto givenColour = [&](uint32_t category) {
    Rgb8 colour = other;
    readHexColour(table.field(found.first[category], column), colour);
    return colour;
  };
  // kNone marks a category that has no legend entry of its own; the loop for the rest below relies
  // on it.
  std::vector<uint32_t> colourOfCategory(total, kNone);
  // At most one colour per category, plus the one for "other".
  ColourList list(colouring.colours, total + 1);
  for (size_t k = 0; k < shown; ++k) {
    uint32_t category = order[k];
    // Categories are told apart by text but colours by value: "#FF0000" and "ff0000" get two
    // legend entries that share one colour index.
    colourOfCategory[category] =
        list.indexOf(given ? givenColour(category) : paletteColour(kCategoryPalette[k]));
    colouring.legend.push_back({table.field(found.first[category], column), found.count[category],
                                colourOfCategory[category], false});
  }
  if (total > shown) {
    // The colour for "other" is added before the loop, so it comes ahead of any further given
    // colours.
    ColourLegendEntry rest{{}, 0, list.indexOf(other), true};
    for (uint32_t category = 0; category < total; ++category) {
      if (colourOfCategory[category] != kNone) continue;
      rest.count += found.count[category];
      // The row count goes to "other" either way; only the colour differs.
      colourOfCategory[category] = given ? list.indexOf(givenColour(category)) : rest.colour;
    }
    colouring.legend.push_back(rest);
  }
  // Until here colourOf held category numbers; each is replaced in place by its colour's index.
  for (size_t i = 0; i < n; ++i) colouring.colourOf[i] = colourOfCategory[colouring.colourOf[i]];
}

// Every non-empty field a decimal number, and more than kColourCategories
// distinct ones; an empty field (blanks only) is missing, NaN in `numbers`.
bool readNumbers(const NodeTable& table, int column, HeapArray<double>& numbers) {
  double distinct[kColourCategories + 1];
  int distinctCount = 0;
  for (int32_t i = 0; i < table.rowCount; ++i) {
    double& v = numbers[static_cast<size_t>(i)];
    std::string_view field = table.field(i, column);
    if (trimBlanks(field).empty()) {
      v = NAN;
      continue;
    }
    if (!readDecimalNumber(field, v)) return false;
    // Once kColourCategories + 1 different values are found the search stops, which bounds both
    // the array and the cost per row. The rows after that are still parsed, since one bad field
    // makes the whole column categorical.
    if (distinctCount <= kColourCategories &&
        std::find(distinct, distinct + distinctCount, v) == distinct + distinctCount)
      distinct[distinctCount++] = v;
  }
  // 20 distinct numbers are still categories; 21 make the column numeric.
  return distinctCount > kColourCategories;
}

// Each number's step along the map; a missing one (NaN) takes kOtherColour,
// after the steps in use.
void colourSteps(const NodeTable& table, const HeapArray<double>& numbers,
                 NodeColouring& colouring) {
  const size_t n = static_cast<size_t>(table.rowCount);
  constexpr uint32_t kMissing = 256;
  double low = INFINITY, high = -INFINITY;
  for (size_t i = 0; i < n; ++i) {
    if (std::isnan(numbers[i])) continue;
    low = std::min(low, numbers[i]);
    high = std::max(high, numbers[i]);
  }
  uint32_t used[kMissing + 1] = {};
  for (size_t i = 0; i < n; ++i) {
    // For example, 15 in a range of 10 to 20 gives 127.5 and so step 128. A missing value makes
    // this NaN, which must be sorted out before the cast, as converting NaN to an integer is
    // undefined.
    double at = high > low ? roundHalfUp((numbers[i] - low) / (high - low) * 255) : 128;
    // A range past the largest double makes the page's step NaN (and its
    // colouring fail); here the node takes the top step.
    uint32_t step = std::isnan(numbers[i]) ? kMissing
                    : std::isnan(at)       ? 255
                                           : static_cast<uint32_t>(at);
    colouring.colourOf[i] = step;
    used[step] = 1;
  }
  // Filled only for steps in use, which are the only ones the last pass looks up.
  uint32_t indexOfStep[kMissing + 1];
  // Going upwards keeps the colours lowest step first, with steps[k] belonging to colours[k].
  for (uint32_t step = 0; step < kMissing; ++step) {
    if (!used[step]) continue;
    indexOfStep[step] = static_cast<uint32_t>(colouring.colours.size());
    colouring.colours.push_back(mapColour(step / 255.0));
    colouring.steps.push_back(static_cast<uint8_t>(step));
  }
  // Added last and without an entry in `steps`, so the pairing of steps and colours holds.
  if (used[kMissing]) {
    indexOfStep[kMissing] = static_cast<uint32_t>(colouring.colours.size());
    colouring.colours.push_back(paletteColour(kOtherColour));
  }
  for (size_t i = 0; i < n; ++i) colouring.colourOf[i] = indexOfStep[colouring.colourOf[i]];
  colouring.low = low;
  colouring.high = high;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Digits [. digits] [exponent], or . digits [exponent]; no sign.
bool isUnsignedDecimal(std::string_view s) {
  // `digits` counts both sides of the point, so "5." and ".5" pass while "." alone does not.
  size_t at = 0, digits = 0;
  while (at < s.size() && isDigit(s[at])) ++at, ++digits;
  if (at < s.size() && s[at] == '.') {
    ++at;
    while (at < s.size() && isDigit(s[at])) ++at, ++digits;
  }
  if (digits == 0) return false;
  if (at < s.size() && (s[at] == 'e' || s[at] == 'E')) {
    ++at;
    if (at < s.size() && (s[at] == '+' || s[at] == '-')) ++at;
    size_t start = at;
    while (at < s.size() && isDigit(s[at])) ++at;
    // An exponent needs a digit of its own: "1e" and "1e+" fail.
    if (at == start) return false;
  }
  // Anything left over fails the field, such as the "x10" of "0x10".
  return at == s.size();
}

}  // namespace

std::string_view trimBlanks(std::string_view field) {
  while (!field.empty() && (field.front() == ' ' || field.front() == '\t')) field.remove_prefix(1);
  while (!field.empty() && (field.back() == ' ' || field.back() == '\t')) field.remove_suffix(1);
  return field;
}

bool readDecimalNumber(std::string_view field, double& value) {
  std::string_view s = trimBlanks(field);
  std::string_view unsignedPart = s;
  if (!unsignedPart.empty() && (unsignedPart[0] == '+' || unsignedPart[0] == '-'))
    unsignedPart.remove_prefix(1);
  // The form is checked first because strtod by itself would also accept hexadecimal, "inf" and
  // "nan".
  if (!isUnsignedDecimal(unsignedPart)) return false;
  // strtod needs a terminated string, which a view does not promise. The trimmed field must fit in
  // kNodeFieldBytes characters.
  char text[kNodeFieldBytes + 1];
  s.copy(text, s.size());
  text[s.size()] = '\0';
  value = std::strtod(text, nullptr);  // the "C" locale's '.': the run sets no other
  // A number too large, such as 1e400, comes back infinite and is refused, though `value` has been
  // overwritten by then.
  return std::isfinite(value);
}

void formatHexColour(Rgb8 colour, char out[7]) {
  constexpr char kDigits[] = "0123456789abcdef";
  const uint8_t channels[3] = {colour.r, colour.g, colour.b};
  // Exactly seven characters are written, with no terminating zero. The channels 255, 10, 0 give
  // "#ff0a00".
  out[0] = '#';
  for (int k = 0; k < 3; ++k) {
    out[1 + 2 * k] = kDigits[channels[k] >> 4];
    out[2 + 2 * k] = kDigits[channels[k] & 15];
  }
}

NodeColouring colourNodesBy(const NodeTable& table, int column) {
  NodeColouring colouring;
  // A column out of range is treated as none: `column` stays -1 and colourOf stays empty, so
  // callers must check before indexing it.
  if (column < 0 || column >= table.columnCount()) return colouring;
  colouring.column = column;
  const size_t n = static_cast<size_t>(table.rowCount);
  colouring.colourOf.resize(n);
  const std::string& name = table.columns[static_cast<size_t>(column)];
  // Both names may hold plain digits that are not quantities: a colour given as "112233" would
  // otherwise be read as a number.
  if (name != "community" && name != "colour") {
    HeapArray<double> numbers(n);
    if (readNumbers(table, column, numbers)) {
      colouring.numeric = true;
      colourSteps(table, numbers, colouring);
      return colouring;
    }
  }
  // Also reached when readNumbers refuses the column; it wrote only to its own array, so
  // `colouring` is still fresh.
  colourCategories(table, column, colouring);
  return colouring;
}

NodeColouring colourNodes(const NodeTable& table) {
  int column = table.columnNamed("colour");
  // If this name is absent too, the negative result goes on to colourNodesBy, which returns an
  // empty colouring.
  if (column < 0) column = table.columnNamed("community");
  return colourNodesBy(table, column);
}
