// The one base64 encoder of the output stage, in both its forms: a buffer
// at once (the page's blocks) and a stream of pieces into an output file
// (the glTF data URI). Decoded back by the checks' own decoder, which shares
// no code with it.

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "output/base64.h"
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
