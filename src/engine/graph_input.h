#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine_graph.h"

// What the engine is given: the graph's edges as the file lists them, their
// weights where the file has them, and the positions to keep. The file's
// layout is in engine_formats.h.
struct GraphInput {
  uint32_t nodeCount = 0;
  std::vector<EdgePair> edges;
  std::vector<double> weights;  // one per edge, or none: every edge weighs the same
  std::vector<uint8_t> kept;    // n: 1 where the position is kept
  std::vector<double> keptXyz;  // 3n: x, y, z; meaningful only where kept
};

// Reads `path` ("-" for standard input) into `input`. False with `error`
// set (one line, no line break, naming the file) when the file cannot be
// read or is not such a file: a bad magic, unknown flags, a file cut short
// or running on, an index not below n, a weight that is not a finite number
// above 0, a kept flag other than 0 and 1, or a kept position that is not
// finite.
bool readGraphInput(const std::string& path, GraphInput& input, std::string& error);
