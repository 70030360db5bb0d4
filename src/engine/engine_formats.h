#pragma once

#include <cstdint>

// The two files between vantrel-layout and vantrel-engine, described once
// here and in docs/engine-formats.md; the layout tool's engines.py holds
// the same constants, and the tool's tests compare them with these lines.
// Every number is little-endian.
//
// The graph (what the engine reads):
//   8 bytes kGraphMagic, u32 node count n, u32 flags, u64 edge count m,
//   m x (u32 u, u32 v),
//   with kGraphWeighted in flags: m x f64 weight (finite, above 0),
//   n x u8 kept (1 or 0), n x 3 f64 kept x, y, z.
// Self loops and repeated edges are allowed: the engine drops loops and
// merges repeats, adding their weights.
//
// The positions (what the engine writes):
//   8 bytes kPositionsMagic, u32 node count n, u32 0, n x 3 f64 x, y, z.

inline constexpr char kGraphMagic[] = "VTGRAPH1";
inline constexpr uint32_t kGraphWeighted = 1;
inline constexpr uint32_t kGraphKnownFlags = kGraphWeighted;
inline constexpr char kPositionsMagic[] = "VTPOSIT1";
inline constexpr unsigned kMagicBytes = 8;
