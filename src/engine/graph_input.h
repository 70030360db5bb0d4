#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine_graph.h"

// What the engine is given: the graph's edges as the file lists them, and
// the positions to keep.
//
// The file (little-endian):
//   8 bytes "VTGRAPH1", u32 node count n, u32 flags (0), u64 edge count m,
//   m x (u32 u, u32 v), n x u8 kept (1 or 0), n x 3 f64 kept x, y, z.
// Self loops and repeated edges are allowed (the graph drops them).
struct GraphInput {
  uint32_t nodeCount = 0;
  std::vector<EdgePair> edges;
  std::vector<uint8_t> kept;    // n: 1 where the position is kept
  std::vector<double> keptXyz;  // 3n: x, y, z; meaningful only where kept
};

// Reads `path` ("-" for standard input) into `input`. False with `error`
// set (one line, no line break, naming the file) when the file cannot be
// read or is not such a file: a bad magic, unknown flags, a file cut short
// or running on, an index not below n, a kept flag other than 0 and 1, or a
// kept position that is not finite.
bool readGraphInput(const std::string& path, GraphInput& input, std::string& error);
