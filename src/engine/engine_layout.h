#pragma once

#include <cstdint>
#include <vector>

#include "engine/graph_input.h"

class WorkerPool;
struct Progress;

// The whole layout of an input: its simple graph split into connected
// components, each laid out on its own (multilevel.h; the large ones one
// after another on every worker, the small ones side by side, one worker
// each), kept positions honoured, and the free components packed
// (packing.h).
//
// Kept positions: a component whose nodes are all kept is left as given. In
// one with several kept nodes the layout is turned, scaled and moved onto
// them (the least-squares similarity, kept_fit.h), the kept nodes set where
// they belong, and the rest refined around them. One with a single kept node is moved onto
// it. Free components take the scale of the kept positions: that of the
// component with the most kept nodes, else the ratio of kept edges' median
// length to the layout's, else the layout's own. Kept nodes come out exactly
// as given, bit for bit.
//
// xyz gets 3 numbers per node, all finite; the same for a seed whatever the
// number of workers.
void layoutInput(const GraphInput& input, uint64_t seed, std::vector<double>& xyz, WorkerPool& pool,
                 Progress& progress);
