#pragma once

#include <cstddef>

#include "layout/layout_graph.h"

// Reads the layout file at `inputPath` into `graph`: the counts of its header
// and, for every node line, the node's position and neighbour list. Returns
// only with the whole layout loaded; a file that cannot be opened or read,
// or that breaks the format, ends the run with one line naming the file (and
// the line, where one line is at fault).
void loadLayout(const char* inputPath, LayoutGraph& graph);

// The same, reading through blocks of `readBlockSize` bytes (at least 1)
// instead of the usual size: tests read with tiny blocks, so that every line
// crosses the end of a block somewhere.
void loadLayout(const char* inputPath, LayoutGraph& graph, size_t readBlockSize);

// The same, reading the node lines of a regular file on the pool's workers
// when it has more than one (layout_chunks.h): the same graph, and every
// refusal the same line with the same status.
class WorkerPool;
void loadLayout(const char* inputPath, LayoutGraph& graph, WorkerPool* pool);
void loadLayout(const char* inputPath, LayoutGraph& graph, size_t readBlockSize, WorkerPool* pool);

// The layout's file opened for reading, as loadLayout opens it (for "-",
// standard input's descriptor, duplicated): the descriptor, or the end of
// the run with "cannot open INPUT. ". A run that hashes the layout it read
// (nodes/layout_fingerprint.h) opens it so, and hands the descriptor to
// loadLayoutFrom, which owns and closes it.
int openLayout(const char* inputPath);
void loadLayoutFrom(int fd, const char* inputPath, LayoutGraph& graph, WorkerPool* pool);
void loadLayoutFrom(int fd, const char* inputPath, LayoutGraph& graph, size_t readBlockSize,
                    WorkerPool* pool);
