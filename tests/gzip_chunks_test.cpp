// Chunks deflated one by one (as on the workers, in any order) and joined
// after the gzip header, then the trailer: one gzip stream of their texts.
#include "output/gzip_chunks.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/gunzip.h"

namespace {

// The texts as one stream: each chunk deflated on its own, the chunks made
// from the last to the first (the order of making changes nothing).
std::string streamOf(const std::vector<std::string>& texts, int level) {
  std::vector<std::string> chunks(texts.size());
  std::vector<GzipChunkSum> sums(texts.size());
  for (size_t k = texts.size(); k-- > 0;) {
    ChunkBuffer out(16);
    sums[k] = deflateChunk(texts[k].data(), texts[k].size(), k + 1 == texts.size(), level, out);
    EXPECT_FALSE(out.failed());
    chunks[k].assign(out.data(), out.size());
  }
  std::string stream(reinterpret_cast<const char*>(kGzipHeader), sizeof kGzipHeader);
  GzipTrailer trailer;
  for (size_t k = 0; k < texts.size(); ++k) {
    stream += chunks[k];
    trailer.add(sums[k]);
  }
  unsigned char ending[8];
  trailer.bytes(ending);
  stream.append(reinterpret_cast<const char*>(ending), sizeof ending);
  return stream;
}

TEST(GzipChunks, ChunksJoinedAreOneStreamOfTheirTexts) {
  std::mt19937 random(5);
  std::string noise(300000, '\0');  // incompressible: stored blocks
  for (char& c : noise) c = static_cast<char>(random());
  std::string words;
  for (int i = 0; i < 50000; ++i) words += "node " + std::to_string(random() % 1000) + ",";
  const struct {
    const char* name;
    std::vector<std::string> texts;
  } cases[] = {
      {"one chunk", {words}},
      {"several, with the text before repeated", {words, words, words.substr(17)}},
      {"empty chunks, the last one too", {"", words, "", ""}},
      {"nothing at all", {""}},
      {"incompressible", {noise, words, noise}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string whole;
    for (const std::string& text : c.texts) whole += text;
    for (int level : {1, 4, 9}) {
      EXPECT_TRUE(gunzip(streamOf(c.texts, level)) == whole) << level;
    }
  }
  // The same texts, the same bytes.
  EXPECT_EQ(streamOf({words, noise}, 4), streamOf({words, noise}, 4));
}

}  // namespace
