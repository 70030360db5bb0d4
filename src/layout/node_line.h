#pragma once

// The reading of one node line of a layout, shared by the reader on one
// thread (layout_reader.cpp) and the reader of chunks on many
// (layout_chunks.cpp), so that both read every line, and refuse every bad
// one, in exactly the same way. Internal to the reader.

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/printable_name.h"
#include "layout/layout_graph.h"
#include "layout/line_reader.h"
#include "layout/number_scan.h"
#include "layout/plain_line.h"

namespace node_line {

// Character classes of a node line, looked up by byte.
enum : uint8_t { kSeparator = 1, kWhiteSpace = 2 };

constexpr std::array<uint8_t, 256> makeClasses() {
  std::array<uint8_t, 256> classes{};
  classes[','] = kSeparator;
  classes[' '] = kSeparator | kWhiteSpace;
  classes['\t'] = kSeparator | kWhiteSpace;
  for (char c : {'\n', '\r', '\v', '\f'}) classes[static_cast<uint8_t>(c)] = kWhiteSpace;
  return classes;
}
inline constexpr std::array<uint8_t, 256> kClasses = makeClasses();

inline bool is(char c, uint8_t cls) { return (kClasses[static_cast<uint8_t>(c)] & cls) != 0; }

inline const char* skipSeparators(const char* p, const char* end) {
  while (p != end && is(*p, kSeparator)) ++p;
  return p;
}

inline const char* skipWhiteSpace(const char* p, const char* end) {
  while (p != end && is(*p, kWhiteSpace)) ++p;
  return p;
}

inline const char* wordEnd(const char* p, const char* end) {
  while (p != end && !is(*p, kWhiteSpace)) ++p;
  return p;
}

// A word is converted from after any slashes and backslashes at its start
// up to the next one. The conversions stop at the first character that
// cannot continue a number, and neither slashes nor white space can, so the
// number is read straight from the line: no copy of the word, and no
// second scan for its end.
inline const char* pieceStart(const char* p, const char* end) {
  while (p != end && (*p == '/' || *p == '\\')) ++p;
  return p;
}

// The end of a word as a refusal shows it: the first separator, or the
// first byte that would end the list (a control character, a byte of 128 or
// more). Runs of separators are what a reading may pass over without
// holding them, so a word shown up to one is the same on every reading.
inline const char* shownWordEnd(const char* p, const char* end) {
  while (p != end && !is(*p, kSeparator) && static_cast<signed char>(*p) >= 32) ++p;
  return p;
}

// A word of the line as a refusal names it: quoted, control characters
// escaped, cut after kShownWordBytes bytes (a word may be megabytes long).
inline constexpr size_t kShownWordBytes = 40;
inline std::string quotedWord(std::string_view word) {
  std::string text(1, '\'');
  text += printableName(word.substr(0, kShownWordBytes));
  if (word.size() > kShownWordBytes) text += "...";
  text += '\'';
  return text;
}

// A zero byte ends a line for the reader: a line cut at one is complete,
// however much of it follows.
inline LinePart untilZeroByte(const LinePart& line) {
  const void* zero = std::memchr(line.text.data(), '\0', line.text.size());
  if (zero == nullptr) return line;
  size_t length = static_cast<size_t>(static_cast<const char*>(zero) - line.text.data());
  return LinePart{line.text.substr(0, length), true};
}

enum class LineResult { needMore, read, refused };

// The three coordinates from `p` on into the node's place in `positions`,
// `p` left after the third one's word; read, or needMore or refused as
// readAnyNodeLine returns them.
template <typename Store>
LineResult readCoordinates(int32_t nodeIndex, const LinePart& line, const char*& p,
                           const PositionTable& positions, Store& store) {
  const char* end = line.text.data() + line.text.size();
  double* axes[3] = {positions.x, positions.y, positions.z};
  static const char* const kAxisNames[3] = {"x", "y", "z"};
  for (int axis = 0; axis < 3; ++axis) {
    p = skipWhiteSpace(skipSeparators(p, end), end);
    if (p == end) {
      if (!line.complete) return LineResult::needMore;
      store.refuse("node line needs three coordinates x y z, found " + std::to_string(axis));
      return LineResult::refused;
    }
    const char* stop = nullptr;
    double value = 0.0;
    ScanResult result = scanCoordinate(pieceStart(p, end), end, value, &stop);
    p = wordEnd(stop, end);
    if (p == end && !line.complete) return LineResult::needMore;
    if (result == ScanResult::outOfRange) {
      store.refuse(std::string(kAxisNames[axis]) + " coordinate is not a finite number");
      return LineResult::refused;
    }
    axes[axis][nodeIndex] = value;
  }
  return LineResult::read;
}

// Why neighbour word `count` of a list (its text [word, end) of the line,
// its scan `result` and `id`) cannot be in it, or "" when it can.
inline std::string neighbourFault(ScanResult result, int32_t id, int32_t count, int32_t nodeCount,
                                  const char* word, const char* end) {
  if (result == ScanResult::noNumber)
    return "neighbour " + std::to_string(count) + " is not an integer id: " +
           quotedWord(std::string_view(word, static_cast<size_t>(shownWordEnd(word, end) - word)));
  if (result == ScanResult::outOfRange)
    return "neighbour " + std::to_string(count) + " does not fit a 32-bit integer";
  if (id > nodeCount)
    return "neighbour id " + std::to_string(id) + " is above the node count " +
           std::to_string(nodeCount);
  if (count == INT32_MAX) return "too many neighbours on one line";
  return {};
}

// Reads node `nodeIndex`'s line as far as it is held. Returns needMore,
// having judged nothing, when a word or a run of separators reaches the end
// of what is held of a line that goes on: the caller holds more of it and
// calls again. Everything before that word is read again, so one reading
// finds what reading the whole line finds.
//
// The position goes into `positions` at the node's index; the list, its own
// index first, into the store's id block from store.start(nodeIndex) on.
// A bad line is handed to store.refuse(message) (which may end the run)
// and reads as refused.
//
// `Store` has   int32_t* ids; int64_t idSlots;
//               int64_t start(int32_t node);
//               bool grow();   // more room in ids; false when none is to be had
//               void endList(int32_t node, int64_t end);
//               void refuse(const std::string& what);
//
// readNodeLine reads a whole line of the usual form a word at a time
// (plain_line.h) and every other line, or part of a line, as
// readAnyNodeLine does, which reads them all.
template <typename Store>
LineResult readAnyNodeLine(int32_t nodeIndex, int32_t nodeCount, const LinePart& part,
                           const PositionTable& positions, Store& store) {
  LinePart line = untilZeroByte(part);
  const char* p = line.text.data();
  const char* end = p + line.text.size();
  const LineResult coordinates = readCoordinates(nodeIndex, line, p, positions, store);
  if (coordinates != LineResult::read) return coordinates;

  // The list starts where the store puts it; a second reading of the line
  // writes it again from there.
  int64_t slot = store.start(nodeIndex);
  if (slot == store.idSlots && !store.grow()) return LineResult::refused;
  store.ids[slot++] = nodeIndex;
  int32_t count = 1;
  p = skipSeparators(p, end);
  // A control character or a byte of 128 or more (a carriage return, say)
  // ends the list.
  while (p != end && static_cast<signed char>(*p) >= 32) {
    const char* piece = pieceStart(p, end);
    const char* stop = piece;
    int32_t id = 0;
    ScanResult result = scanInt32(piece, end, id, &stop);
    const char* after = wordEnd(stop, end);
    if (after == end && !line.complete) return LineResult::needMore;
    if (result != ScanResult::ok || id > nodeCount || count == INT32_MAX) {
      store.refuse(neighbourFault(result, id, count, nodeCount, p, end));
      return LineResult::refused;
    }
    if (slot == store.idSlots && !store.grow()) return LineResult::refused;
    // Ids of 0 and below stay in the list; the lowest one has no index one
    // below it in 32 bits and keeps the lowest value instead.
    store.ids[slot++] = id == INT32_MIN ? INT32_MIN : id - 1;
    ++count;
    p = skipSeparators(after, end);
  }
  if (p == end && !line.complete) return LineResult::needMore;
  store.endList(nodeIndex, slot);
  return LineResult::read;
}

template <typename Store>
LineResult readNodeLine(int32_t nodeIndex, int32_t nodeCount, const LinePart& part,
                        const PositionTable& positions, Store& store) {
  if (part.complete && plain_line::readLine(nodeIndex, nodeCount, part.text, positions, store))
    return LineResult::read;
  return readAnyNodeLine(nodeIndex, nodeCount, part, positions, store);
}

}  // namespace node_line
