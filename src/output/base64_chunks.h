#pragma once

// Base64 text of one byte stream encoded in chunks on a pool's workers
// (base/parallel.h) and appended in order by the writing thread, which then
// only copies finished text and carries at most two bytes between chunks.
//
// A chunk holds the stream's bytes [at, at + length). Base64 of a range that
// starts and ends at a multiple of 3 bytes from the stream's start is the
// text of those bytes in the whole text, so a chunk leaves out the bytes
// before its first such point (`head`: they complete a group begun in the
// chunk before) and after its last (`tail`: they begin one that the next
// chunk completes) and encodes the rest. The writing thread puts head and
// tail through its stream (Base64Stream, or a page's data sink), which holds
// the few bytes of the groups that cross chunks.
//
// Blocks: the text may be cut into blocks of `bytes` stream bytes each (a
// multiple of 3), every one between `open` and `close` (a page's data
// blocks): `open` stands before the text of a block's first byte, `close`
// after the text of its last. Blocks of 0 bytes mean one text, no tags.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/chunk_buffer.h"
#include "base/parallel.h"
#include "output/base64.h"

struct Base64Blocks {
  size_t bytes = 0;
  std::string_view open;
  std::string_view close;
};

// One chunk: its bytes (`raw`, packed by a worker) and their text.
struct Base64Piece {
  explicit Base64Piece(size_t firstBytes) : raw(firstBytes), text(base64Length(firstBytes) + 256) {}

  ChunkBuffer raw;
  ChunkBuffer text;  // the base64 of raw's bytes [head, size - tail), tags included
  int64_t at = 0;    // the stream offset of raw's first byte
  size_t head = 0;
  size_t tail = 0;

  bool failed() const { return raw.failed() || text.failed(); }
  // The stream offset where the text's bytes end (at + size - tail).
  int64_t textEnd() const { return at + static_cast<int64_t>(raw.size() - tail); }
};

// Fills piece.head, piece.tail and piece.text from piece.raw for a chunk at
// stream offset `at`.
void encodeBase64Piece(Base64Piece& piece, int64_t at, const Base64Blocks& blocks);

// The most threads that pack and encode: the writing thread's copy of the
// text is the slower side beyond them, and more only take memory bandwidth
// from it (bench/RESULTS.md, "Figures behind the tuning constants").
inline constexpr int kBase64Makers = 8;

// The stream offsets of chunks whose lengths are known only once they are
// packed: a chunk starts where the one before it ends, so each packing
// thread, in chunk order, takes its chunk's offset and passes on the end.
// The wait is short, as chunks are claimed in order and take about as long
// to pack.
class OffsetChain {
 public:
  explicit OffsetChain(int64_t startAt) : end_(startAt) {}

  // On the thread that packed `chunk` (`length` bytes), once each chunk
  // before it is being made: its stream offset, or -1 when abandoned.
  int64_t pass(int64_t chunk, size_t length) {
    if (waitForEither(passed_, chunk, kAbandoned) != chunk) return -1;
    const int64_t at = end_;
    end_ = at + static_cast<int64_t>(length);
    // Exchanged, not stored: an abandonment in between must stay.
    int64_t expected = chunk;
    if (!passed_.compare_exchange_strong(expected, chunk + 1, std::memory_order_acq_rel)) return -1;
    passed_.notify_all();
    return at;
  }
  // Wakes every wait for good: the chunks before them may never be made.
  void abandon() {
    passed_.store(kAbandoned, std::memory_order_release);
    passed_.notify_all();
  }

 private:
  static constexpr int64_t kAbandoned = INT64_MAX;
  std::atomic<int64_t> passed_{0};  // the chunks that have passed
  int64_t end_;                     // where chunk passed_ starts; its passer's alone
};
