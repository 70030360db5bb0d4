#include "layout/layout_chunks.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/heap_array.h"
#include "base/parallel.h"
#include "base/printable_name.h"
#include "base/run_end.h"
#include "layout/line_reader.h"
#include "layout/node_line.h"
#include "layout/plain_line.h"

namespace {

// A window of this many read blocks is read at once and cut into chunks:
// large enough that each worker reads many lines per window (8 MiB with the
// usual block), small enough that two of them add little to the graph's
// memory.
// Tests and fuzz builds read in tiny blocks, and so in tiny windows, so that
// small inputs reach the window's ends and the lines longer than a window.
constexpr size_t kWindowBlocks = 8;

// One part of a window, and what came of reading it.
struct Chunk {
  const char* begin = nullptr;
  const char* end = nullptr;
  int64_t lines = 0;      // lines that start in [begin, end)
  int64_t toRead = 0;     // of them, node lines to read
  int32_t firstNode = 0;  // the node of its first line
  // The lists of its lines, back to back, before they go into the graph.
  int32_t* ids = nullptr;
  int64_t idSlots = 0;
  int64_t idsUsed = 0;
  // The first bad line, if any: its node, and the message (empty when room
  // for the lists ran out).
  bool refused = false;
  bool outOfMemory = false;
  int32_t refusedNode = 0;
  std::string message;

  Chunk() = default;
  Chunk(const Chunk&) = delete;
  Chunk& operator=(const Chunk&) = delete;
  ~Chunk() { std::free(ids); }
};

// The store of node_line::readNodeLine for a chunk: its own id block, which
// a worker grows itself (never ending the run: a failure is marked).
struct ChunkStore {
  Chunk& chunk;
  LayoutGraph& graph;
  int32_t* ids;
  int64_t idSlots;
  int64_t start(int32_t) const { return chunk.idsUsed; }
  bool grow() {
    int64_t bigger = std::max<int64_t>(idSlots * 2, 1024);
    void* block = std::realloc(chunk.ids, static_cast<size_t>(bigger) * sizeof(int32_t));
    if (block == nullptr) {
      chunk.outOfMemory = true;
      return false;
    }
    chunk.ids = ids = static_cast<int32_t*>(block);
    chunk.idSlots = idSlots = bigger;
    return true;
  }
  // The list's end as an offset into the chunk's block for now; placing the
  // chunk adds the block's place in the graph.
  void endList(int32_t node, int64_t end) {
    graph.endList(node, end);
    chunk.idsUsed = end;
  }
  void refuse(const std::string& what) { chunk.message = what; }
};

// Chunks per worker and window: more than one, so that a worker that is
// held up (a busy machine) delays only its own few chunks while the others
// take the rest.
constexpr int kChunksPerWorker = 4;

// Runs job(chunk, k) for every chunk on the pool's workers
// (WorkerPool::forEach).
template <typename Job>
void forEachChunk(WorkerPool& pool, std::vector<Chunk>& chunks, Job& job) {
  pool.forEach(static_cast<int64_t>(chunks.size()), [&](int64_t k, int) {
    job(chunks[static_cast<size_t>(k)], static_cast<size_t>(k));
  });
}

int64_t countLines(const char* p, const char* end) {
  int64_t lines = 0;
  while (p != end) {
    const void* newline = std::memchr(p, '\n', static_cast<size_t>(end - p));
    if (newline == nullptr) return lines + 1;  // the file's last line, without a newline
    ++lines;
    p = static_cast<const char*>(newline) + 1;
  }
  return lines;
}

void readChunk(Chunk& chunk, int32_t nodeCount, LayoutGraph& graph) {
  chunk.idsUsed = 0;
  ChunkStore store{chunk, graph, chunk.ids, chunk.idSlots};
  const PositionTable positions = graph.positions();
  const char* p = chunk.begin;
  for (int64_t k = 0; k < chunk.toRead; ++k) {
    const int32_t node = chunk.firstNode + static_cast<int32_t>(k);
    // Most lines are read where they lie, the window's padding behind them.
    const char* lineEnd = plain_line::readLine(node, nodeCount, p, chunk.end, positions, store);
    if (lineEnd != nullptr) {
      p = lineEnd + 1;
      continue;
    }
    const void* newline = std::memchr(p, '\n', static_cast<size_t>(chunk.end - p));
    lineEnd = newline != nullptr ? static_cast<const char*>(newline) : chunk.end;
    const LinePart line{std::string_view(p, static_cast<size_t>(lineEnd - p)), true};
    if (node_line::readAnyNodeLine(node, nodeCount, line, positions, store) !=
        node_line::LineResult::read) {
      chunk.refused = true;
      chunk.refusedNode = node;
      return;
    }
    p = lineEnd + 1;
  }
}

// Fills buffer[from, capacity) from the file; returns the bytes held, fewer
// than the capacity only at the end of the file. A failed read leaves its
// errno in `error` (0 when none). The plain_line::kPadding bytes after the
// bytes held are cleared: lines are read with that padding behind them.
size_t readWindow(int fd, char* buffer, size_t from, size_t capacity, int64_t& offset, int& error) {
  error = 0;
  while (from < capacity) {
    ssize_t got = pread(fd, buffer + from, capacity - from, static_cast<off_t>(offset));
    if (got > 0) {
      from += static_cast<size_t>(got);
      offset += got;
      continue;
    }
    if (got == 0) break;
    if (errno == EINTR) continue;
    error = errno;
    break;
  }
  std::memset(buffer + from, 0, plain_line::kPadding);
  return from;
}

[[noreturn]] void failRead(const char* name, int error) {
  failRun(printableInputName(name) + ": cannot read the file: " + std::strerror(error) + ".\n");
}

// Cuts the window's `used` bytes from `begin` into chunks of about equal
// size, each starting at a line start.
void cutChunks(std::vector<Chunk>& chunks, const char* begin, size_t used) {
  const char* end = begin + used;
  const char* cut = begin;
  const size_t chunkCount = chunks.size();
  for (size_t k = 0; k < chunkCount; ++k) {
    Chunk& chunk = chunks[k];
    chunk.begin = cut;
    if (k + 1 == chunkCount) {
      cut = end;
    } else {
      const char* target = begin + used * (k + 1) / chunkCount;
      if (target > cut) {
        const void* newline =
            std::memchr(target - 1, '\n', static_cast<size_t>(end - (target - 1)));
        cut = newline != nullptr ? static_cast<const char*>(newline) + 1 : end;
      }
    }
    chunk.end = cut;
  }
}

// Counts each chunk's lines on the workers and gives each its first node
// and the lines it is to read, past `nodesRead`; returns the window's lines.
int64_t countChunkLines(WorkerPool& pool, std::vector<Chunk>& chunks, int32_t nodesRead,
                        int32_t nodeCount) {
  auto count = [](Chunk& chunk, size_t) { chunk.lines = countLines(chunk.begin, chunk.end); };
  forEachChunk(pool, chunks, count);
  int64_t lines = 0;
  for (Chunk& chunk : chunks) {
    chunk.firstNode = static_cast<int32_t>(std::min<int64_t>(nodesRead + lines, nodeCount));
    chunk.toRead = std::clamp<int64_t>(nodeCount - nodesRead - lines, 0, chunk.lines);
    chunk.refused = false;
    lines += chunk.lines;
  }
  return lines;
}

// The window's bytes up to the end of its last whole line; 0 when it holds
// none (a line longer than the window).
size_t wholeLines(const char* begin, size_t held) {
  const char* last = static_cast<const char*>(memrchr(begin, '\n', held));
  return last == nullptr ? 0 : static_cast<size_t>(last - begin) + 1;
}

[[noreturn]] void failEndsEarly(const char* name, int32_t nodesRead, int32_t nodeCount) {
  failRun(printableInputName(name) + ": file ends after " + std::to_string(nodesRead) + " of " +
          std::to_string(nodeCount) + " node lines\n");
}

// The first bad line of the window is the first bad line of the file.
void refuseFirstBadLine(const std::vector<Chunk>& chunks, const char* name, int64_t firstLine) {
  for (const Chunk& chunk : chunks) {
    if (!chunk.refused) continue;
    if (chunk.outOfMemory) failOutOfMemory();
    failRun(printableInputName(name) + ":" + std::to_string(firstLine + chunk.refusedNode) + ": " +
            chunk.message + "\n");
  }
}

// Every chunk's lists go into the graph's id block after those before it
// (grown, doubling, where they pass its `idSlots`), on the workers.
void placeChunkLists(WorkerPool& pool, std::vector<Chunk>& chunks, std::vector<int64_t>& starts,
                     int32_t nodesRead, LayoutGraph& graph, int64_t& idSlots) {
  const int64_t base = graph.listStart(nodesRead);
  int64_t total = 0;
  for (const Chunk& chunk : chunks) total += chunk.idsUsed;
  if (base + total > idSlots) {
    idSlots = std::max(idSlots * 2, base + total);
    graph.growIds(idSlots);
  }
  int64_t at = base;
  for (size_t k = 0; k < chunks.size(); ++k) {
    starts[k] = at;
    at += chunks[k].idsUsed;
  }
  auto place = [&](Chunk& chunk, size_t k) {
    const int64_t start = starts[k];
    if (chunk.idsUsed > 0) {
      std::memcpy(graph.idBlock() + start, chunk.ids,
                  static_cast<size_t>(chunk.idsUsed) * sizeof(int32_t));
    }
    for (int64_t line = 0; line < chunk.toRead; ++line) {
      const int32_t node = chunk.firstNode + static_cast<int32_t>(line);
      graph.endList(node, graph.listStart(node + 1) + start);
    }
  };
  forEachChunk(pool, chunks, place);
}

}  // namespace

int32_t readNodeLinesInChunks(WorkerPool& pool, int fd, const char* name, int64_t offset,
                              int64_t firstLine, size_t readBlockSize, LayoutGraph& graph,
                              int64_t& idSlots, int64_t& resumeOffset) {
  const size_t kWindowBytes = kWindowBlocks * std::max<size_t>(readBlockSize, 1);
  const int32_t nodeCount = graph.nodeCount();
  // Two windows: while the workers read one, the calling thread reads the
  // file on into the other, which begins with the unfinished line.
  HeapArray<char> windows[2] = {HeapArray<char>(kWindowBytes + plain_line::kPadding),
                                HeapArray<char>(kWindowBytes + plain_line::kPadding)};
  int current = 0;
  std::vector<Chunk> chunks(static_cast<size_t>(pool.workers() * kChunksPerWorker));
  std::vector<int64_t> starts(chunks.size());  // where each chunk's lists go
  int32_t nodesRead = 0;
  int64_t windowOffset = offset;  // where the window's first byte lies in the file
  int64_t readOffset = offset;    // where the next read begins
  int readError = 0;
  size_t held = nodeCount > 0 ? readWindow(fd, windows[current].data(), 0, kWindowBytes, readOffset,
                                           readError)
                              : 0;
  while (nodesRead < nodeCount) {
    // A read fails the run only once its bytes are needed: a bad line
    // before it is the first thing wrong with the file.
    if (readError != 0) failRead(name, readError);
    const bool atEnd = held < kWindowBytes;
    const char* begin = windows[current].data();
    const size_t used = atEnd ? held : wholeLines(begin, held);
    if (used == 0 && !atEnd) {
      resumeOffset = windowOffset;  // a line longer than the window
      return nodesRead;
    }
    const size_t carried = held - used;
    char* next = windows[1 - current].data();
    std::memcpy(next, begin + used, carried);
    size_t nextHeld = carried;

    cutChunks(chunks, begin, used);
    const int64_t lines = countChunkLines(pool, chunks, nodesRead, nodeCount);
    // Item 0 reads the next window while the other items read this one's
    // chunks; it is claimed first, so the reading starts at once.
    auto read = [&](int64_t item, int) {
      if (item == 0) {
        if (!atEnd) nextHeld = readWindow(fd, next, carried, kWindowBytes, readOffset, readError);
        return;
      }
      readChunk(chunks[static_cast<size_t>(item - 1)], nodeCount, graph);
    };
    pool.forEach(static_cast<int64_t>(chunks.size()) + 1, read);

    refuseFirstBadLine(chunks, name, firstLine);
    placeChunkLists(pool, chunks, starts, nodesRead, graph, idSlots);
    nodesRead = static_cast<int32_t>(std::min<int64_t>(nodesRead + lines, nodeCount));

    if (atEnd && nodesRead < nodeCount) failEndsEarly(name, nodesRead, nodeCount);
    windowOffset += static_cast<int64_t>(used);
    held = nextHeld;
    current = 1 - current;
  }
  return nodesRead;
}
