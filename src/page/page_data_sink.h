#pragma once

// The page's data blocks: bytes written as base64 into script blocks of at
// most kPageBlockBytes of text each, every block but the last a multiple
// of 3 bytes (so each decodes on its own). PageDataSink takes the scene's
// packed shapes (counting them) and the tables' gzip streams
// (page_tables.h) alike, as pieces already encoded on the workers or as
// bytes staged and encoded on the writing thread.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "output/base64.h"
#include "output/base64_chunks.h"
#include "output/output_file.h"
#include "page/page_world.h"

// Bytes of one data block: a multiple of 3, so that every block but the last
// is base64 without padding and decodes on its own.
inline constexpr size_t kBlockDataBytes = kPageBlockBytes / 4 * 3;
// Bytes staged before they are encoded; divides kBlockDataBytes.
inline constexpr size_t kStageBytes = 3072;
static_assert(kBlockDataBytes % kStageBytes == 0 && kStageBytes % 3 == 0);
static_assert(base64Length(kStageBytes) <= OutputFile::kBufferSize);

inline constexpr std::string_view kBlockOpen =
    "<script type=\"application/octet-stream\" class=\"vantrel-data\">";
inline constexpr std::string_view kBlockClose = "</script>\n";

// The packed bytes of one shape, handed to put(bytes, length).
inline constexpr size_t kPackedSphereBytes = 12;
inline constexpr size_t kPackedEdgeBytes = 24;

// Takes the packed shapes' chunks in walk order and writes their bytes as
// base64 into data blocks, counting the shapes.
class PageDataSink {
 public:
  explicit PageDataSink(OutputFile& out, std::string_view open = kBlockOpen)
      : out_(out), open_(open) {}

  // Counts `length` bytes of packed spheres or cylinders.
  void count(size_t length, bool spheres) {
    if (spheres) {
      spheres_ += static_cast<int64_t>(length / kPackedSphereBytes);
    } else {
      cylinders_ += static_cast<int64_t>(length / kPackedEdgeBytes);
    }
  }

  // Which shapes come next, for the counts.
  void beginPart(bool spheres) { spheresPart_ = spheres; }

  // A chunk of shapes packed (by PagePackSink) and encoded on a worker
  // (output/scene_base64.h), in walk order: its head and tail bytes go through the stage, its text
  // (which starts at a multiple of 3, as everything staged before it ends) is written as it is, and
  // the block it ends in is taken up from there.
  void putPiece(const Base64Piece& piece) {
    const char* raw = piece.raw.data();
    const size_t length = piece.raw.size();
    put(raw, piece.head);
    if (piece.text.size() > 0) {
      encodeStage();
      out_.append(piece.text.data(), piece.text.size());
      blockBytes_ = static_cast<size_t>(piece.textEnd()) % kBlockDataBytes;
      blockOpen_ = blockBytes_ != 0;
    }
    put(raw + length - piece.tail, piece.tail);
    count(length, spheresPart_);
  }

  // A shape's packed bytes straight from the walk (one worker: the
  // emitter's direct landing).
  void append(const char* bytes, size_t length) {
    put(bytes, length);
    count(length, spheresPart_);
  }

  // Encodes what is staged and closes the last block.
  void finish() {
    encodeStage();
    if (blockOpen_) out_.append(kBlockClose);
    blockOpen_ = false;
  }

  int64_t spheres() const { return spheres_; }
  int64_t cylinders() const { return cylinders_; }

  void put(const void* bytes, size_t length) {
    const unsigned char* from = static_cast<const unsigned char*>(bytes);
    while (length > 0) {
      // A stage never reaches past its block's end (a block taken up in
      // the middle by putPiece may end within a stage's length).
      const size_t stage = std::min(kStageBytes, kBlockDataBytes - blockBytes_);
      size_t part = std::min(length, stage - staged_);
      std::memcpy(stage_ + staged_, from, part);
      staged_ += part;
      from += part;
      length -= part;
      if (staged_ == stage) encodeStage();
    }
  }

 private:
  void encodeStage() {
    if (staged_ == 0) return;
    if (!blockOpen_) {
      out_.append(open_);
      blockOpen_ = true;
    }
    char* text = out_.reserve(base64Length(staged_));
    out_.commit(encodeBase64(stage_, staged_, text));
    blockBytes_ += staged_;
    staged_ = 0;
    if (blockBytes_ == kBlockDataBytes) {
      out_.append(kBlockClose);
      blockOpen_ = false;
      blockBytes_ = 0;
    }
  }

  OutputFile& out_;
  std::string_view open_;  // a block's opening tag
  unsigned char stage_[kStageBytes];
  size_t staged_ = 0;
  size_t blockBytes_ = 0;
  bool blockOpen_ = false;
  bool spheresPart_ = true;
  int64_t spheres_ = 0;
  int64_t cylinders_ = 0;
};
