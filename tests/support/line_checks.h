#pragma once

// The word-at-a-time reading of a node line (layout/plain_line.h) against
// the general one (node_line::readAnyNodeLine), checked from outside by the
// unit tests and the fuzz targets.

#include <cstdint>
#include <string>
#include <string_view>

// How the word-at-a-time reading took `bytes`, read as far as its first
// newline as node 0's line of a layout of `nodeCount` nodes.
enum class PlainReading { leftToGeneral, read };

// "" when the word-at-a-time reading either leaves the line to the general
// reading or reads it exactly as that one does (the same coordinates to the
// bit, the same list, the line's end at its first newline); else what
// differs. `how` tells which of the two it did.
std::string plainLineFault(std::string_view bytes, int32_t nodeCount, PlainReading& how);
