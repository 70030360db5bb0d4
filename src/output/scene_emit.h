#pragma once

// The one way a part of the scene is written, on any number of threads:
//
//   emitSceneRanges(pool, ranges, format, target)
//
// `ranges` cuts the part's nodes (scene/scene_chunks.h); `format` is the
// writer's formatting of one range, format(ranges, chunk, store), writing
// the range's bytes into any ByteStore (a worker's ChunkBuffer, or the
// target's own store); `target` alone decides how the chunks land: on the
// calling thread in chunk order, by the thread that formatted each in turns
// at chained offsets, at planned offsets in any order, or, for one worker,
// formatted straight into the target's own store. A writer therefore has one
// code path for every thread count: one thread is a pool of one worker, and
// the bytes are those of one sink walking the whole part, as long as a
// shape's bytes depend on that shape alone (never on a shape before it, nor
// on how many came before, unless the ranges are planned and the target
// tells the format).
//
// Targets: FileChunks (a text or fixed-record stream into the output file),
// FileRuns (records of several lists made in one walk, glTF's instance
// lists), Base64Runs (records as base64 text, a .gltf buffer and a page's
// data blocks; output/base64_chunks.h).

#include <algorithm>
#include <atomic>
#include <concepts>
#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/chunk_buffer.h"
#include "base/parallel.h"
#include "base/run_end.h"
#include "output/output_file.h"
#include "scene/scene.h"
#include "scene/scene_chunks.h"

// What a range's bytes are formatted into: room reserved for a block and its
// end committed, or bytes appended (OutputFile, ChunkBuffer).
template <typename S>
concept ByteStore = requires(S& store, size_t bytes, char* end, const char* from) {
  { store.reserve(bytes) } -> std::same_as<char*>;
  store.commit(end);
  store.append(from, bytes);
};

// How a target takes its chunks.
enum class Landing {
  direct,    // formatted straight into the target's store, in order, on the caller
  inOrder,   // formatted on the workers, landed on the caller in chunk order
  inTurns,   // landed by the thread that formatted it, in chunk order (chained offsets)
  anyOrder,  // landed by the thread that formatted it, in any order (planned offsets)
};

// A target. Store is what a worker formats a chunk into: a ChunkBuffer, or
// a type that holds one as `raw` (bytesOf below). Every hook is required,
// so that a misspelt one does not compile (an optional hook would be
// skipped without a word); a target that has nothing to do in one gives it
// an empty body. The emitter calls, in this order:
//   begin(pool)                 -> the landing for this pool, once
//   makers()                    -> how many threads format (0: every worker)
//   firstBytes()                -> the first size of a chunk's store
//   passes()                    -> how many times the chunks are made (a
//                                  target that can take one list of a
//                                  several-list chunk at a time asks for one
//                                  pass per list)
//   listOf(pass)                -> -1 when a chunk is to hold every list (as
//                                  runs, or the one list there is), else the
//                                  one list this pass makes; the format then
//                                  takes it as a last argument (a format
//                                  that takes none is for -1 alone)
//   prepare(pass, chunk, store) on the formatting thread, after the format
//   land(pass, chunk, store)    as begin() chose; on the caller in order it
//                               may end the run, elsewhere it records a
//                               failure for finish()
//   abandon()                   when landing on the caller ended the run
//                               early, so that no worker waits for a chunk
//                               that will not come
//   finish()                    on the caller, after the last chunk
// and, where the constant kDirect is true, direct() -> its own ByteStore,
// which begin() may then choose (Landing::direct): chunks formatted straight
// into it on the caller.
template <typename T>
concept SceneTarget = requires(T& target, const WorkerPool& pool, int pass, int64_t chunk,
                               typename T::Store& store) {
  { target.begin(pool) } -> std::same_as<Landing>;
  { target.passes() } -> std::convertible_to<int>;
  { target.listOf(pass) } -> std::convertible_to<int>;
  { target.makers() } -> std::convertible_to<int>;
  { target.firstBytes() } -> std::convertible_to<size_t>;
  { store.failed() } -> std::convertible_to<bool>;
  target.prepare(pass, chunk, store);
  target.land(pass, chunk, store);
  target.abandon();
  target.finish();
  { T::kDirect } -> std::convertible_to<bool>;
}
&&(!T::kDirect || requires(T & target) { target.direct(); });

inline ChunkBuffer& bytesOf(ChunkBuffer& store) { return store; }
template <typename Store>
ChunkBuffer& bytesOf(Store& store) {
  return store.raw;
}

namespace scene_emit_detail {

// Chunk `chunk` of pass `pass` formatted into `store`, then prepared.
template <typename Format, SceneTarget Target>
void makeChunk(Format& format, Target& target, int pass, int64_t chunk,
               typename Target::Store& store) {
  ChunkBuffer& bytes = bytesOf(store);
  bytes.clear();
  if constexpr (requires { format(chunk, bytes, target.listOf(pass)); }) {
    format(chunk, bytes, target.listOf(pass));
  } else {
    // A format that makes every list at once: the target must want them so.
    if (target.listOf(pass) != -1) std::abort();
    format(chunk, bytes);
  }
  // Also for a failed store: a target that chains offsets must pass on.
  target.prepare(pass, chunk, store);
}

// Landing::direct: every chunk formatted straight into the target's store.
template <typename Format, SceneTarget Target>
void emitDirect(int64_t chunks, Format& format, Target& target) {
  if constexpr (Target::kDirect) {
    for (int64_t c = 0; c < chunks; ++c) format(c, target.direct());
  } else {
    std::abort();  // begin() chose a store the target does not have
  }
}

// Landing::inOrder: formatted on the workers, landed on the caller in
// chunk order, with two slots per formatting thread: one being made, one
// made and waiting.
template <typename Format, SceneTarget Target>
void emitInOrder(WorkerPool& pool, int64_t chunks, int makers, int pass, Format& format,
                 Target& target) {
  using Store = typename Target::Store;
  const int window = static_cast<int>(std::min<int64_t>(chunks, 2 * int64_t{makers}));
  if (window == 0) return;
  std::vector<Store> slots = makeChunkSlots<Store>(window, target.firstBytes());
  auto produce = [&](int64_t c, int slot) {
    makeChunk(format, target, pass, c, slots[static_cast<size_t>(slot)]);
  };
  auto consume = [&](int64_t c, int slot) {
    Store& store = slots[static_cast<size_t>(slot)];
    try {
      if (store.failed()) failOutOfMemory();
      target.land(pass, c, store);
    } catch (...) {
      target.abandon();
      throw;
    }
  };
  pool.runOrdered(chunks, window, produce, consume, makers);
}

// Landing::inTurns and anyOrder: landed by the thread that formatted each
// chunk. A chunk whose buffer could not grow is not landed; it sets
// `outOfMemory`, and the run ends on the caller afterwards.
template <typename Format, SceneTarget Target>
void emitOnWorkers(WorkerPool& pool, int64_t chunks, int makers, Landing landing, int pass,
                   Format& format, Target& target, std::atomic<bool>& outOfMemory) {
  using Store = typename Target::Store;
  // In any order every worker may take part, each with its own store.
  const int formatting = landing == Landing::inTurns ? makers : pool.workers();
  std::vector<Store> stores = makeChunkSlots<Store>(formatting, target.firstBytes());
  auto produce = [&](int64_t c, int worker) {
    makeChunk(format, target, pass, c, stores[static_cast<size_t>(worker)]);
  };
  auto land = [&](int64_t c, int worker) {
    Store& store = stores[static_cast<size_t>(worker)];
    if (store.failed()) {
      outOfMemory = true;
      return;
    }
    target.land(pass, c, store);
  };
  if (landing == Landing::inTurns) {
    pool.runInTurns(chunks, produce, land, makers);
  } else {
    pool.forEach(chunks, [&](int64_t c, int worker) {
      produce(c, worker);
      land(c, worker);
    });
  }
}

}  // namespace scene_emit_detail

// Chunks 0 .. chunks - 1, chunk c made by format(c, store): the emitter
// itself. emitSceneRanges below is its form for the scene's node ranges.
template <typename Format, SceneTarget Target>
void emitChunks(WorkerPool& pool, int64_t chunks, Format& format, Target& target) {
  using namespace scene_emit_detail;
  const Landing landing = target.begin(pool);
  const int makers =
      target.makers() > 0 ? std::min(target.makers(), pool.workers()) : pool.workers();
  std::atomic<bool> outOfMemory{false};
  for (int pass = 0; pass < target.passes(); ++pass) {
    if (landing == Landing::direct)
      emitDirect(chunks, format, target);
    else if (landing == Landing::inOrder)
      emitInOrder(pool, chunks, makers, pass, format, target);
    else
      emitOnWorkers(pool, chunks, makers, landing, pass, format, target, outOfMemory);
  }
  if (outOfMemory) failOutOfMemory();
  target.finish();
}

// The scene's node ranges, range c made by format(ranges, c, store) (and
// the list, for a target that makes one list a pass).
template <typename Format>
struct RangeFormat {
  const SceneRanges& ranges;
  Format& format;
  template <typename Store, typename... List>
  requires std::invocable<Format&, const SceneRanges&, int64_t, Store&, List...>
  void operator()(int64_t chunk, Store& store, List... list) {
    format(ranges, chunk, store, list...);
  }
};

template <typename Format, SceneTarget Target>
void emitSceneRanges(WorkerPool& pool, const SceneRanges& ranges, Format& format, Target& target) {
  RangeFormat<Format> chunk{ranges, format};
  emitChunks(pool, ranges.chunkCount(), chunk, target);
}

// A stream of chunks into the output file, for a format whose shapes are
// text or fixed records (VRML, STL): with one worker formatted straight into
// the file; else, into a file that takes placements, written by the thread
// that formatted each chunk, in turns, each where the one before it ends
// (the kernel's copy then reads the bytes from that core's cache); into a
// pipe, appended by the caller in order. `firstBytes` is the first size of
// a chunk buffer (it must hold any one reservation of the format); only
// `makers` threads format (0: all; the file's copy is the slower side, and
// more formatting threads only compete with it).
class FileChunks {
 public:
  using Store = ChunkBuffer;
  static constexpr bool kDirect = true;  // the file itself, on one worker
  FileChunks(OutputFile& file, size_t firstBytes, int makers)
      : file_(file), firstBytes_(firstBytes), makers_(makers) {}

  Landing begin(const WorkerPool& pool) {
    placing_ = pool.workers() > 1 && file_.canPlace();
    if (placing_) {
      start_ = file_.beginPlacing(0);
      placed_ = 0;
      failed_ = false;
      return Landing::inTurns;
    }
    return pool.workers() == 1 ? Landing::direct : Landing::inOrder;
  }
  int passes() const { return 1; }
  int listOf(int) const { return -1; }
  int makers() const { return makers_; }
  size_t firstBytes() const { return firstBytes_; }
  OutputFile& direct() { return file_; }
  void prepare(int, int64_t, const ChunkBuffer&) {}
  void abandon() {}

  // In turns, so the offset and the room reserved ahead are plain state.
  void land(int, int64_t, const ChunkBuffer& chunk) {
    if (!placing_) {
      file_.append(chunk.data(), chunk.size());
      return;
    }
    if (failed_) return;
    const uint64_t at = start_ + placed_;
    file_.placedUpTo(at + chunk.size());
    if (!file_.place(at, chunk.data(), chunk.size())) {
      failed_ = true;
      return;
    }
    placed_ += chunk.size();
  }
  void finish() {
    if (placing_) file_.endPlacing(placed_, failed_);
    placing_ = false;
  }

 private:
  OutputFile& file_;
  size_t firstBytes_;
  int makers_;
  bool placing_ = false;
  uint64_t start_ = 0;
  uint64_t placed_ = 0;
  bool failed_ = false;
};

// Records of a planned part (SceneRanges with shapesBefore) that form
// several lists, one after another in the file, each shape having a record
// of runBytes[r] bytes in list r. Into a file that takes placements, a
// chunk holds its range's records of every list as runs, list 0's first,
// each run `runBytes[r] * (the range's shapes)` long, and each run is
// written at its place in its list by the thread that made it, in any
// order: one walk makes every list. Into a pipe, one pass per list, each
// chunk holding that list's records alone, appended in order.
class FileRuns {
 public:
  using Store = ChunkBuffer;
  static constexpr bool kDirect = false;
  FileRuns(OutputFile& file, const SceneRanges& planned, std::span<const size_t> runBytes)
      : file_(file), planned_(planned), runBytes_(runBytes) {}

  Landing begin(const WorkerPool&) {
    placing_ = file_.canPlace();
    if (!placing_) return Landing::inOrder;
    start_ = file_.beginPlacing(totalBytes());
    return Landing::anyOrder;
  }
  int passes() const { return placing_ ? 1 : static_cast<int>(runBytes_.size()); }
  int listOf(int pass) const { return placing_ ? -1 : pass; }
  int makers() const { return 0; }
  size_t firstBytes() const { return size_t{1} << 16; }
  void prepare(int, int64_t, const ChunkBuffer&) {}
  void abandon() {}

  void land(int, int64_t chunk, const ChunkBuffer& block) {
    if (!placing_) {
      file_.append(block.data(), block.size());
      return;
    }
    const auto before = static_cast<uint64_t>(planned_.shapesBefore[static_cast<size_t>(chunk)]);
    const auto n =
        static_cast<uint64_t>(planned_.shapesBefore[static_cast<size_t>(chunk) + 1]) - before;
    const auto shapes = static_cast<uint64_t>(planned_.shapes());
    uint64_t inBlock = 0, listAt = start_;
    for (size_t r = 0; r < runBytes_.size(); ++r) {
      const uint64_t length = runBytes_[r] * n;
      if (!file_.place(listAt + runBytes_[r] * before, block.data() + inBlock, length)) {
        failed_ = true;
      }
      inBlock += length;
      listAt += runBytes_[r] * shapes;
    }
  }
  void finish() {
    if (placing_) file_.endPlacing(totalBytes(), failed_);
  }

 private:
  uint64_t totalBytes() const {
    uint64_t bytes = 0;
    for (size_t record : runBytes_) bytes += record * static_cast<uint64_t>(planned_.shapes());
    return bytes;
  }

  OutputFile& file_;
  const SceneRanges& planned_;
  std::span<const size_t> runBytes_;
  bool placing_ = false;
  uint64_t start_ = 0;
  std::atomic<bool> failed_{false};
};
