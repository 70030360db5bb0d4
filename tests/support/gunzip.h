#pragma once

#include <string>

// A whole gzip stream's text, or a word in parentheses for what is wrong
// with it. With zlib at build time any stream is read; without it (the
// converter then writes stored blocks only) only stored blocks are, with
// the trailer's CRC-32 and length checked.
std::string gunzip(const std::string& stream);
