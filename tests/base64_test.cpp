// The one base64 encoder of the output stage, in both its forms: a buffer
// at once (the page's blocks) and a stream of pieces into an output file
// (the glTF data URI). Decoded back by the checks' own decoder, which shares
// no code with it.

#include <atomic>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "output/base64.h"
#include "output/base64_chunks.h"
#include "output/scene_base64.h"
#include "base/parallel.h"
#include "output/output_file.h"
#include "support/gltf_checks.h"
#include "support/test_support.h"

namespace {

std::string base64(const std::string& bytes) {
  std::string text(base64Length(bytes.size()), '?');
  char* end = encodeBase64(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), text.data());
  EXPECT_EQ(end, text.data() + text.size());
  return text;
}

std::string encode(const std::vector<std::string>& pieces) {
  ScratchDir dir;
  std::string path = dir.path() + "/b64";
  {
    OutputFile file;
    EXPECT_TRUE(file.open(path.c_str(), "write failed\n"));
    Base64Stream stream(file);
    for (const std::string& piece : pieces) {
      stream.put(reinterpret_cast<const unsigned char*>(piece.data()), piece.size());
    }
    stream.finish();
    file.close();
  }
  return readFile(path);
}

// The bytes cut at `cuts` into chunks encoded apart (as on workers) and
// joined through a stream: head and tail bytes put, the text put as it is.
std::string encodeInPieces(const std::string& bytes, const std::vector<size_t>& cuts) {
  ScratchDir dir;
  std::string path = dir.path() + "/b64";
  {
    OutputFile file;
    EXPECT_TRUE(file.open(path.c_str(), "write failed\n"));
    Base64Stream stream(file);
    Base64Piece piece(16);
    size_t from = 0;
    std::vector<size_t> ends = cuts;
    ends.push_back(bytes.size());
    for (size_t to : ends) {
      piece.raw.clear();
      piece.raw.append(bytes.data() + from, to - from);
      encodeBase64Piece(piece, static_cast<int64_t>(from), Base64Blocks{});
      EXPECT_FALSE(piece.failed());
      const auto* raw = reinterpret_cast<const unsigned char*>(piece.raw.data());
      stream.put(raw, piece.head);
      stream.putEncoded(piece.text.data(), piece.text.size());
      stream.put(raw + piece.raw.size() - piece.tail, piece.tail);
      from = to;
    }
    stream.finish();
    file.close();
  }
  return readFile(path);
}

TEST(Base64, ChunksEncodedApartJoinToTheWholeText) {
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(i * 7 + i / 256);
  const std::vector<size_t> cutsOf[] = {
      {},
      {1},
      {2},
      {3},
      {1, 2},
      {1, 3, 4},
      {2, 4, 5, 5, 6},
      {0, 0, 999},
      {998},
      {500, 501, 502},
      {3, 6, 9, 12, 300, 600, 999},
      {7, 77, 100, 101, 450, 451, 452, 453, 800},
      {1000},
  };
  for (const std::vector<size_t>& cuts : cutsOf) {
    SCOPED_TRACE(::testing::Message() << cuts.size() << " cuts, first " << (cuts.empty() ? 0 : cuts[0]));
    for (size_t length : {size_t{0}, size_t{1}, size_t{2}, size_t{8}, size_t{999}, size_t{1000}}) {
      std::vector<size_t> inside;
      for (size_t cut : cuts) inside.push_back(std::min(cut, length));
      EXPECT_EQ(encodeInPieces(bytes.substr(0, length), inside), base64(bytes.substr(0, length))) << length;
    }
  }
}

// Chunks cut at multiples of 3 need nothing from the stream: their texts,
// tags included, join to the blocks of the whole.
TEST(Base64, ChunkTextsOpenAndCloseTheirBlocks) {
  std::string bytes;
  for (int i = 0; i < 96; ++i) bytes += static_cast<char>(i * 13);  // eight whole blocks
  const Base64Blocks blocks{12, "<", ">\n"};
  std::string want;
  for (size_t at = 0; at < bytes.size(); at += 12) want += "<" + base64(bytes.substr(at, 12)) + ">\n";
  const std::vector<size_t> cutsOf[] = {{}, {12, 24, 36, 48, 60, 72, 84}, {3, 6}, {9, 15, 30, 33}, {21, 51, 87}};
  for (const std::vector<size_t>& cuts : cutsOf) {
    std::string got;
    Base64Piece piece(16);
    size_t from = 0;
    std::vector<size_t> ends = cuts;
    ends.push_back(bytes.size());
    for (size_t to : ends) {
      piece.raw.clear();
      piece.raw.append(bytes.data() + from, to - from);
      encodeBase64Piece(piece, static_cast<int64_t>(from), blocks);
      EXPECT_EQ(piece.head + piece.tail, 0u);
      got.append(piece.text.data(), piece.text.size());
      from = to;
    }
    EXPECT_EQ(got, want) << cuts.size() << " cuts";
  }
}

// Chunks of lengths known only once they are packed: each chunk's offset is
// passed on from the one before it, on whichever threads pack them. Lengths
// vary from 0 to 40 bytes, so that chunks start at every offset modulo 3 and
// blocks begin and end inside them.
TEST(Base64, ChainedChunksOfAnyLengthJoinToTheBlocksOfTheWhole) {
  const int64_t chunks = 3000;
  auto lengthOf = [](int64_t chunk) { return static_cast<size_t>((chunk * 7919) % 41); };
  auto byteAt = [](int64_t chunk, size_t k) { return static_cast<char>(chunk * 31 + static_cast<int64_t>(k)); };
  std::string bytes;
  for (int64_t c = 0; c < chunks; ++c)
    for (size_t k = 0; k < lengthOf(c); ++k) bytes += byteAt(c, k);
  const Base64Blocks blocks{12, "<", ">"};
  std::string want = "lead";
  for (size_t at = 0; at < bytes.size(); at += 12) want += "<" + base64(bytes.substr(at, 12)) + ">";
  for (int workers : {1, 2, 3, 8}) {
    WorkerPool pool(workers);
    // The delivering side of a page's data: head and tail bytes through a
    // stage of whole groups, the text as it is.
    std::string got = "lead";
    std::string staged;
    size_t blockBytes = 0;
    auto putBytes = [&](const char* raw, size_t length) {
      for (size_t k = 0; k < length; ++k) {
        staged += raw[k];
        if (staged.size() == 3 || blockBytes + staged.size() == 12) {
          if (blockBytes == 0) got += "<";
          got += base64(staged);
          blockBytes += staged.size();
          staged.clear();
          if (blockBytes == 12) {
            got += ">";
            blockBytes = 0;
          }
        }
      }
    };
    int64_t expectedAt = 0;
    auto pack = [&](int64_t chunk, ChunkBuffer& out) {
      for (size_t k = 0; k < lengthOf(chunk); ++k) {
        const char b = byteAt(chunk, k);
        out.append(&b, 1);
      }
    };
    auto deliver = [&](const Base64Piece& piece) {
      EXPECT_EQ(piece.at, expectedAt);
      expectedAt += static_cast<int64_t>(piece.raw.size());
      putBytes(piece.raw.data(), piece.head);
      if (piece.text.size() > 0) {
        ASSERT_TRUE(staged.empty());
        got.append(piece.text.data(), piece.text.size());
        blockBytes = static_cast<size_t>(piece.textEnd()) % 12;
      }
      putBytes(piece.raw.data() + piece.raw.size() - piece.tail, piece.tail);
    };
    Base64Runs target(0, blocks, deliver);
    emitChunks(pool, chunks, pack, target);
    if (!staged.empty()) {
      if (blockBytes == 0) got += "<";
      got += base64(staged);
    }
    if (blockBytes + staged.size() > 0) got += ">";
    EXPECT_EQ(got, want) << workers << " workers";
  }
}

// A delivery that ends the run wakes every packer waiting for its offset:
// the call leaves, whichever chunks were still to be made.
TEST(Base64, AChainedDeliveryThatFailsLeavesTheCall) {
  for (int workers : {2, 3, 8}) {
    WorkerPool pool(workers);
    for (int attempt = 0; attempt < 50; ++attempt) {
      auto pack = [](int64_t chunk, ChunkBuffer& out) { out.append("abcdefg", static_cast<size_t>(chunk % 8)); };
      int delivered = 0;
      auto deliver = [&](const Base64Piece&) {
        if (++delivered == attempt * 37 % 200 + 1) throw std::runtime_error("ended");
      };
      Base64Runs target(5, Base64Blocks{}, deliver);
      EXPECT_THROW(emitChunks(pool, 10000, pack, target), std::runtime_error);
    }
    // The pool is whole afterwards.
    std::atomic<int> made{0};
    auto produce = [&](int64_t, int) { made.fetch_add(1); };
    auto consume = [](int64_t, int) {};
    pool.runOrdered(500, 8, produce, consume);
    EXPECT_EQ(made.load(), 500);
  }
}

TEST(Base64, MatchesTheStandardVectorsInBothForms) {
  const std::pair<std::string, std::string> known[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\0\xff\xfe", 3), "AP/+"},
  };
  for (const auto& [bytes, text] : known) {
    EXPECT_EQ(base64(bytes), text) << text;
    EXPECT_EQ(encode({bytes}), text) << text;
  }
}

TEST(Base64, TextsCutAtThreeBytesJoinToTheWhole) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  EXPECT_EQ(base64(bytes.substr(0, 129)) + base64(bytes.substr(129)), base64(bytes));
}

TEST(Base64, AStreamInAnyPiecesIsTheWholeText) {
  // Every byte value, past one block of the encoder, cut in pieces of every
  // size from 1 to 7 bytes: the same text as in one piece, which decodes back.
  std::string all;
  for (int i = 0; i < 20000; ++i) all += static_cast<char>((i * 7 + i / 256) & 255);
  const std::string whole = encode({all});
  EXPECT_EQ(whole.size(), Base64Stream::encodedLength(all.size()));
  EXPECT_EQ(whole, base64(all));
  std::string decoded;
  ASSERT_TRUE(gltf_check_detail::decodeBase64(whole, decoded));
  EXPECT_EQ(decoded, all);
  for (size_t step = 1; step <= 7; ++step) {
    std::vector<std::string> pieces;
    for (size_t at = 0; at < all.size(); at += step) pieces.push_back(all.substr(at, step));
    EXPECT_EQ(encode(pieces), whole) << "pieces of " << step;
  }
}

}  // namespace
