#pragma once

#include <cstddef>

// Base64 (RFC 4648, with '=' padding, no line breaks) for the binary blocks
// that a page embeds as text.

// Characters that `bytes` input bytes take.
constexpr size_t base64Length(size_t bytes) { return (bytes + 2) / 3 * 4; }

// Writes the text of `length` bytes at `out` and returns its end. Only the
// last group is padded, so a text cut at a multiple of 3 bytes is several
// texts that each decode on their own.
char* encodeBase64(const unsigned char* bytes, size_t length, char* out);
