#pragma once

#include <cstddef>
#include <cstdint>

#include "layout/layout_graph.h"

class WorkerPool;

// The node lines of a regular file read on a pool's workers (internal to the
// reader, layout_reader.cpp). From file offset `offset` of `fd` on, the file
// is read in windows of whole lines (a few read blocks each); each window is cut at line starts
// into one chunk per worker, and every chunk's lines are read on its worker straight into `graph`
// (positions at their indices, lists into the id block in line order), exactly as the reader on one
// thread reads them.
//
// `graph` is allocated for all `graph.nodeCount()` nodes, with `idSlots` ids
// of room (grown here as needed, and updated). `firstLine` is the 1-based
// line number of node 0's line.
//
// A bad line ends the run with the message the reader on one thread gives
// for it, of the first bad line in the file ("NAME:LINE: ..."), as does a
// file that ends too soon and a failed read. Returns the number of node
// lines read: all of them, unless a line is longer than a window; then the
// lines before it are read, `resumeOffset` is where that line starts, and
// the caller reads on from there one line at a time.
int32_t readNodeLinesInChunks(WorkerPool& pool, int fd, const char* name, int64_t offset,
                              int64_t firstLine, size_t readBlockSize, LayoutGraph& graph,
                              int64_t& idSlots, int64_t& resumeOffset);
