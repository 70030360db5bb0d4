#pragma once

// The usual node line, read a word at a time: words apart by spaces (and a
// carriage return at its very end), three coordinates of the form
// [-]digits[.digits] with fewer than eight digits on either side of the
// point, then ids of at most eight digits, from 1 to the node count. That
// is how nearly every layout is written, and such a line has one reading,
// found here 64 bytes at a time, without the byte-by-byte steps of
// node_line::readAnyNodeLine. Any other line, or one whose list needs more
// room than the store has, is left to that reading, which reads it again
// from its start. Internal to the reader.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "layout/digit_words.h"
#include "layout/layout_graph.h"

namespace plain_line {

// Bytes after `limit` that readLine may read (never use): the callers'
// buffers end in this much more.
inline constexpr size_t kPadding = 64;

// Powers of ten that a double holds exactly, for up to seven decimals.
inline constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};

// A coordinate word [begin, end): false when it is not of the plain form.
// The value is its digits as one integer over a power of ten, both exact,
// so the quotient is the correctly rounded value, as scanCoordinate finds.
inline bool readCoordinate(const char* begin, const char* end, double& value) {
  using namespace digit_words;
  const bool negative = *begin == '-';
  const char* p = begin + (negative ? 1 : 0);
  // Digits are counted only up to the word's end: what follows it may be
  // anything.
  const uint64_t whole = load(p);
  const int wholeCount = std::min<int>(leadingDigits(whole), static_cast<int>(end - p));
  if (wholeCount <= 0 || wholeCount == 8) return false;
  uint64_t digits = digitsValue(whole, wholeCount);
  p += wholeCount;
  int decimals = 0;
  if (p != end && *p == '.') {
    const uint64_t fraction = load(p + 1);
    decimals = std::min<int>(leadingDigits(fraction), static_cast<int>(end - (p + 1)));
    if (decimals == 8) return false;
    if (decimals > 0) {
      digits =
          digits * static_cast<uint64_t>(kPowersOfTen[decimals]) + digitsValue(fraction, decimals);
    }
    p += 1 + decimals;
  }
  if (p != end) return false;
  const double magnitude = static_cast<double>(digits) / kPowersOfTen[decimals];
  value = negative ? -magnitude : magnitude;
  return true;
}

// Where one line's words go: its coordinates, then its ids into the
// store's block from `slot` on; `words` counts them.
template <typename Store>
struct PlainReading {
  const char* line;
  int32_t nodeIndex;
  int32_t nodeCount;
  double* axes[3];
  Store& store;
  int64_t slot;
  int64_t words = 0;
};

// One word: its bytes [start, end) of the line, those of the block at
// `base` marked in `nonDigits` (bit 0 for the block's first byte). False
// when it is not of the plain form.
template <typename Store>
[[gnu::always_inline]] inline bool readWord(PlainReading<Store>& r, size_t start, size_t end,
                                            size_t base, uint64_t nonDigits) {
  using namespace digit_words;
  const char* word = r.line + start;
  if (r.words < 3) return readCoordinate(word, r.line + end, r.axes[r.words++][r.nodeIndex]);
  const size_t count = end - start;
  if (count > 8) return false;
  const uint64_t digits = load(word);
  // All digits: by the block's marks, or for a word begun in an earlier
  // block, by its own bytes.
  const bool digitsOnly = start >= base
                              ? ((nonDigits >> (start - base)) & ((uint64_t{1} << count) - 1)) == 0
                              : static_cast<size_t>(leadingDigits(digits)) >= count;
  if (!digitsOnly) return false;
  // An id of 0 wraps to the top and is left out with those too large.
  const uint64_t index = digitsValue(digits, static_cast<int>(count)) - 1;
  if (index >= static_cast<uint64_t>(r.nodeCount) || r.slot == r.store.idSlots ||
      r.words - 3 == INT32_MAX - 2)
    return false;
  r.store.ids[r.slot++] = static_cast<int32_t>(index);
  ++r.words;
  return true;
}

// The words of one 64-byte block of a line: bits where words start and
// end, and where the line ends if it ends in the block.
struct BlockWords {
  uint64_t starts;
  uint64_t ends;
  uint64_t nonDigits;
  bool lastBlock;
  int lineEnd;  // 64 when the line goes on
};

// The block at `base` of a line `span` bytes long; `spaceBefore` carries
// whether the block before ended in a space. Every byte from the line's end
// on is taken for a space; words start at a byte that is not a space after
// one that is, and end at a space after a byte that is not.
[[gnu::always_inline]] inline BlockWords blockWords(const char* line, size_t base, size_t span,
                                                    uint64_t& spaceBefore) {
  using namespace digit_words;
  ByteMasks masks = byteMasks64(line + base);
  uint64_t stops = masks.newlines;
  if (span - base < 64) stops |= ~uint64_t{0} << (span - base);
  const bool lastBlock = stops != 0;
  const int lineEnd = lastBlock ? std::countr_zero(stops) : 64;
  uint64_t spaces = masks.spaces;
  if (lastBlock) {
    spaces |= ~uint64_t{0} << lineEnd;
    // A carriage return that ends the line (a file with CRLF line ends)
    // ends its list for the general reading too: it is one more space.
    if (lineEnd > 0 && line[base + static_cast<size_t>(lineEnd) - 1] == '\r')
      spaces |= uint64_t{1} << (lineEnd - 1);
  }
  const uint64_t after = (spaces << 1) | spaceBefore;
  spaceBefore = spaces >> 63;
  return {~spaces & after, spaces & ~after, masks.nonDigits, lastBlock, lineEnd};
}

// Reads node `nodeIndex`'s line, which starts at `line` and ends at the
// first newline before `limit`, or at `limit`: the same values, into the
// same places, as node_line::readAnyNodeLine reading the whole line.
// Returns the line's end, or nullptr, having judged nothing, for a line not
// of the plain form; what it wrote is then written again by the general
// reading. The kPadding bytes after `limit` must be readable.
template <typename Store>
const char* readLine(int32_t nodeIndex, int32_t nodeCount, const char* line, const char* limit,
                     const PositionTable& positions, Store& store) {
  if constexpr (!digit_words::kWordScan) return nullptr;
  PlainReading<Store> r{line,      nodeIndex,
                        nodeCount, {positions.x, positions.y, positions.z},
                        store,     store.start(nodeIndex)};
  if (r.slot == store.idSlots) return nullptr;
  store.ids[r.slot++] = nodeIndex;
  const size_t span = static_cast<size_t>(limit - line);
  bool open = false;  // a word begun in an earlier block goes on
  size_t openStart = 0;
  uint64_t spaceBefore = 1;  // the line starts after a space, as it were
  for (size_t base = 0;; base += 64) {
    BlockWords block = blockWords(line, base, span, spaceBefore);
    if (open && block.ends != 0) {
      const size_t end = base + static_cast<size_t>(std::countr_zero(block.ends));
      if (!readWord(r, openStart, end, base, block.nonDigits)) return nullptr;
      block.ends &= block.ends - 1;
      open = false;
    }
    // Every word that starts in the block and ends in it.
    for (; block.ends != 0; block.ends &= block.ends - 1, block.starts &= block.starts - 1) {
      if (!readWord(r, base + static_cast<size_t>(std::countr_zero(block.starts)),
                    base + static_cast<size_t>(std::countr_zero(block.ends)), base,
                    block.nonDigits))
        return nullptr;
    }
    if (block.starts != 0) {  // one that goes on into the next block
      open = true;
      openStart = base + static_cast<size_t>(std::countr_zero(block.starts));
    }
    if (block.lastBlock) {
      if (r.words < 3) return nullptr;
      store.endList(nodeIndex, r.slot);
      return line + base + static_cast<size_t>(block.lineEnd);
    }
  }
}

// The same for a whole line `text` held anywhere: read from a copy with
// room behind it, when it is short enough to copy onto the stack.
template <typename Store>
bool readLine(int32_t nodeIndex, int32_t nodeCount, std::string_view text,
              const PositionTable& positions, Store& store) {
  constexpr size_t kLongestCopy = 4096 - kPadding;
  if (text.size() > kLongestCopy) return false;
  char copy[kLongestCopy + kPadding];
  std::memcpy(copy, text.data(), text.size());
  std::memset(copy + text.size(), ' ', kPadding);
  return readLine(nodeIndex, nodeCount, copy, copy + text.size(), positions, store) != nullptr;
}

}  // namespace plain_line
