#pragma once

// The target of planned extras (gltf/gltf_node_rows.h, gltf/gltf_edge_rows.h)
// for the scene emitter (output/scene_emit.h): lists cut at the same ranges
// into pieces whose offsets the plan holds, a range's pieces of every list
// made in one go and placed where the plan puts them. `Ranges` names the
// lists (`lists`) and a list's piece of a range (`piece(list, range)`).

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "base/chunk_buffer.h"
#include "base/parallel.h"
#include "gltf/gltf_node_rows.h"
#include "output/output_file.h"
#include "output/scene_emit.h"

// Ranges landed where the plan puts their runs, in any order, by the thread
// that made each; into a file that takes no placements, one list a pass,
// each range's piece appended in order.
template <typename Ranges>
class PlannedRuns {
 public:
  using Store = ChunkBuffer;
  static constexpr bool kDirect = false;
  PlannedRuns(OutputFile& file, const Ranges& rows, const GltfExtrasPlan& plan)
      : file_(file), rows_(rows), plan_(plan) {}

  Landing begin(const WorkerPool&) {
    placing_ = file_.canPlace();
    if (!placing_) return Landing::inOrder;
    start_ = file_.beginPlacing(static_cast<uint64_t>(plan_.length()));
    return Landing::anyOrder;
  }
  int passes() const { return placing_ ? 1 : rows_.lists; }
  int listOf(int pass) const { return placing_ ? -1 : pass; }
  int makers() const { return 0; }
  // Room for the longest range of all lists, so that no buffer grows.
  size_t firstBytes() const { return static_cast<size_t>(plan_.longestRange) + 1; }
  void prepare(int, int64_t, const ChunkBuffer&) {}
  void abandon() {}

  void land(int, int64_t range, const ChunkBuffer& block) {
    if (!placing_) {
      file_.append(block.data(), block.size());
      return;
    }
    const char* run = block.data();
    for (int list = 0; list < rows_.lists; ++list) {
      const size_t piece = rows_.piece(list, range);
      const auto length = static_cast<size_t>(plan_.pieceLength(piece));
      const auto at = start_ + static_cast<uint64_t>(plan_.pieceAt[piece]);
      if (!file_.place(at, run, length)) failed_ = true;
      run += length;
    }
  }
  void finish() {
    if (placing_) file_.endPlacing(static_cast<uint64_t>(plan_.length()), failed_);
  }

 private:
  OutputFile& file_;
  const Ranges& rows_;
  const GltfExtrasPlan& plan_;
  bool placing_ = false;
  uint64_t start_ = 0;
  std::atomic<bool> failed_{false};
};
