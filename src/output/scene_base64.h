#pragma once

// The scene's spheres or edges packed into records on a pool's workers and
// encoded there as base64 (output/base64_chunks.h), for the formats that
// carry their binary data as text (a .gltf buffer, a page's data blocks):
// a target of the scene emitter (output/scene_emit.h).

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "base/parallel.h"
#include "output/base64_chunks.h"
#include "output/scene_emit.h"
#include "scene/scene_chunks.h"

// A target of output/scene_emit.h: records as base64 text, each chunk's
// records packed and encoded on a worker at their offset in the stream and
// handed in chunk order to deliver(const Base64Piece&) on the caller (which
// puts head and tail through its stream and appends the text). The offset
// of a chunk is
//   planned: listAt + (the records of the shapes before it), for a part
//            whose ranges are planned (SceneRanges with shapesBefore); with
//            several lists (runBytes: each shape's record in each list),
//            one pass per list, a chunk holding that list's records alone,
//            list r starting where list r - 1 ends;
//   chained: the end of the chunk before it (OffsetChain), the first at
//   `listAt`, for a part whose lengths are learnt as it is packed.
// A target given a `direct` store (the writer's own stream, which encodes
// bytes as it is given them) takes the records straight into it on a pool
// of one worker, in one pass: the same text without the chunks' copies.
struct NoDirectStore {};

template <typename Deliver, typename Direct = NoDirectStore>
class Base64Runs {
 public:
  using Store = Base64Piece;
  static constexpr bool kDirect = !std::is_same_v<Direct, NoDirectStore>;
  Base64Runs(const SceneRanges& planned, int64_t listAt, std::span<const size_t> runBytes,
             const Base64Blocks& blocks, Deliver& deliver, Direct* direct = nullptr)
      : planned_(&planned),
        listAt_(listAt),
        runBytes_(runBytes),
        blocks_(blocks),
        deliver_(deliver),
        direct_(direct),
        chain_(listAt) {}
  // `makers`: the threads that pack (0: every worker), for chunks whose
  // packing is the slower side (a page's node table, deflated).
  Base64Runs(int64_t listAt, const Base64Blocks& blocks, Deliver& deliver, Direct* direct = nullptr,
             int makers = kBase64Makers)
      : listAt_(listAt),
        blocks_(blocks),
        deliver_(deliver),
        direct_(direct),
        makers_(makers),
        chain_(listAt) {}

  Landing begin(const WorkerPool& pool) const {
    return direct_ != nullptr && pool.workers() == 1 && passes() == 1 ? Landing::direct
                                                                      : Landing::inOrder;
  }
  Direct& direct() requires(kDirect) { return *direct_; }
  int passes() const { return planned_ != nullptr ? static_cast<int>(runBytes_.size()) : 1; }
  int listOf(int pass) const { return passes() > 1 ? pass : -1; }
  int makers() const { return makers_; }
  size_t firstBytes() const { return size_t{1} << 16; }

  void prepare(int pass, int64_t chunk, Base64Piece& piece) {
    if (planned_ == nullptr) {
      const int64_t at = chain_.pass(chunk, piece.raw.size());
      if (at >= 0) encodeBase64Piece(piece, at, blocks_);
      return;
    }
    if (piece.raw.failed()) return;
    const auto before = planned_->shapesBefore[static_cast<size_t>(chunk)];
    int64_t at = listAt_;
    for (int r = 0; r < pass; ++r)
      at += static_cast<int64_t>(runBytes_[static_cast<size_t>(r)]) * planned_->shapes();
    const size_t record = runBytes_[static_cast<size_t>(pass)];
    encodeBase64Piece(piece, at + static_cast<int64_t>(record) * before, blocks_);
  }
  void land(int, int64_t, const Base64Piece& piece) { deliver_(piece); }
  void abandon() { chain_.abandon(); }
  void finish() {}

 private:
  const SceneRanges* planned_ = nullptr;
  int64_t listAt_;
  std::span<const size_t> runBytes_;
  Base64Blocks blocks_;
  Deliver& deliver_;
  Direct* direct_ = nullptr;
  int makers_ = kBase64Makers;
  OffsetChain chain_;
};
