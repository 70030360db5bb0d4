// The one base64 encoder of the output stage, in both its forms: a buffer
// at once (the page's blocks) and a stream of pieces into an output file
// (the glTF data URI). Decoded back by the checks' own decoder, which shares
// no code with it.

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "output/base64.h"
#include "output/base64_chunks.h"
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
