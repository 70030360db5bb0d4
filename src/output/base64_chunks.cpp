/*
 * Encodes the whole groups of one chunk, placed by its stream offset, and counts the bytes at
 * either edge that belong to groups shared with its neighbours.
 */
#include "output/base64_chunks.h"

void encodeBase64Piece(Base64Piece& piece, int64_t at, const Base64Blocks& blocks) {
  const size_t length = piece.raw.size();
  const auto* bytes = reinterpret_cast<const unsigned char*>(piece.raw.data());
  piece.at = at;
  piece.text.clear();
  // The first and last points at a multiple of 3 inside the chunk.
  const auto end = at + static_cast<int64_t>(length);
  // With at = 4 and 10 bytes, first is 6 and last is 12, so head and tail are 2 each.
  const int64_t first = (at + 2) / 3 * 3;
  const int64_t last = end / 3 * 3;
  if (first >= last) {  // no whole group of its own: all bytes go to the stream
    piece.head = length;
    piece.tail = 0;
    return;
  }
  piece.head = static_cast<size_t>(first - at);
  piece.tail = static_cast<size_t>(end - last);

  const auto block = static_cast<int64_t>(blocks.bytes);
  // Blocks touched, each given room for both tags, though one that crosses chunks needs fewer
  // here.
  const int64_t tags = block > 0 ? (last - 1) / block - first / block + 1 : 0;
  const size_t room = base64Length(static_cast<size_t>(last - first)) +
                      static_cast<size_t>(tags) * (blocks.open.size() + blocks.close.size());
  char* out = piece.text.reserve(room);
  if (piece.text.failed()) return;
  for (int64_t p = first; p < last;) {
    // Each step ends at a block's end or at last, both multiples of 3, so no padding appears.
    const int64_t stop = block > 0 ? std::min(last, (p / block + 1) * block) : last;
    if (block > 0 && p % block == 0) out = std::copy(blocks.open.begin(), blocks.open.end(), out);
    out = encodeBase64(bytes + (p - at), static_cast<size_t>(stop - p), out);
    if (block > 0 && stop % block == 0)
      out = std::copy(blocks.close.begin(), blocks.close.end(), out);
    p = stop;
  }
  piece.text.commit(out);
}
