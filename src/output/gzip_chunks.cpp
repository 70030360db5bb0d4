#include "output/gzip_chunks.h"

#include <zlib.h>

#include <cstdint>

namespace {

// A thread's compressor, made at its first chunk and reset for each next
// one: its tables (some hundred kilobytes) are allocated once a thread.
struct Deflater {
  z_stream stream{};
  int level = -1;
  bool ready = false;

  ~Deflater() {
    if (ready) deflateEnd(&stream);
  }
  bool open(int wanted) {
    if (ready && level == wanted) return deflateReset(&stream) == Z_OK;
    if (ready) deflateEnd(&stream);
    // Raw deflate (negative window bits): the gzip framing is the stream's.
    ready = deflateInit2(&stream, wanted, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    level = wanted;
    return ready;
  }
};

thread_local Deflater deflater;

}  // namespace

const bool kGzipDeflates = true;

GzipChunkSum deflateChunk(const char* text, size_t length, bool lastChunk, int level,
                          ChunkBuffer& out) {
  GzipChunkSum sum;
  sum.bytes = length;
  const auto* bytes = reinterpret_cast<const Bytef*>(text);
  sum.crc = static_cast<uint32_t>(crc32_z(0, bytes, length));
  if (!deflater.open(level)) {
    // No compressor (its tables could not be had): a room that cannot be
    // had either marks the buffer failed, as out of memory.
    out.reserve(SIZE_MAX / 2);
    return sum;
  }
  z_stream& z = deflater.stream;
  z.next_in = const_cast<Bytef*>(bytes);
  z.avail_in = static_cast<uInt>(length);  // a chunk is far below 4 GiB (the caller's plan)
  // Room for the whole chunk at once (deflateBound, and the flush's bytes);
  // more only should the bound not hold.
  const size_t room = deflateBound(&z, static_cast<uLong>(length)) + 16;
  for (;;) {
    char* at = out.reserve(room);
    if (out.failed()) return sum;
    z.next_out = reinterpret_cast<Bytef*>(at);
    z.avail_out = static_cast<uInt>(room);
    const int status = deflate(&z, lastChunk ? Z_FINISH : Z_SYNC_FLUSH);
    out.commit(reinterpret_cast<char*>(z.next_out));
    const bool done = lastChunk ? status == Z_STREAM_END : z.avail_in == 0 && z.avail_out > 0;
    if (done || status == Z_STREAM_ERROR) break;
  }
  return sum;
}

void GzipTrailer::add(const GzipChunkSum& chunk) {
  crc_ = static_cast<uint32_t>(crc32_combine(crc_, chunk.crc, static_cast<z_off_t>(chunk.bytes)));
  bytes_ += chunk.bytes;
}
