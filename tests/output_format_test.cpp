/*
 * Checks that a name's ending and a format word lead to the same table rows; an unrecognised
 * ending falls back to .wrl, while an unknown word gives null.
 */
#include "app/output_format.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(OutputFormat, TheExtensionOfTheOutputNameChoosesTheFormat) {
  struct Case {
    std::string name;
    std::string_view extension;  // the format's
  };
  // Only the last ending counts, and it must match whole: g.wrl.stl gives .stl, but g.stlx and
  // g.st fall back.
  const Case cases[] = {
      {"g.stl", ".stl"}, {"G.STL", ".stl"},     {"out/g.Stl", ".stl"}, {"g.wrl.stl", ".stl"},
      {"g.wrl", ".wrl"}, {"g.stl.wrl", ".wrl"}, {"g.stlx", ".wrl"},    {"g.st", ".wrl"},
      {"gstl", ".wrl"},  {"stl/g", ".wrl"},     {"", ".wrl"},
  };
  for (const Case& c : cases) EXPECT_EQ(outputFormatOf(c.name).extension, c.extension) << c.name;
}

// Every row's words and extension lead back to it, and the texts the
// messages list come from the rows in order.
TEST(OutputFormat, TheTableNamesEachFormatOnce) {
  for (const WorldFormat* format : worldFormats()) {
    SCOPED_TRACE(format->extension);
    // Compares addresses, so the lookup must return the table's own row, not an equal copy.
    EXPECT_EQ(&outputFormatOf("out/g" + std::string(format->extension)), format);
    for (std::string_view word : format->words) {
      // An empty entry names no format: looking it up gives null, as checked below.
      if (word.empty()) continue;
      EXPECT_EQ(formatOfWord(word), format);
      std::string upper(word);
      // Holds for the letters a to z only; a digit or hyphen in a word would turn into another
      // character.
      for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
      EXPECT_EQ(formatOfWord(upper), format);
    }
    EXPECT_NE(format->estimatedBytes, nullptr);
    EXPECT_NE(format->write, nullptr);
  }
  for (std::string_view word : {"", "obj", "wr", "glbx", ".glb"}) EXPECT_EQ(formatOfWord(word), nullptr) << word;
  EXPECT_EQ(formatWordList(), "wrl, glb, gltf, stl or html");
  EXPECT_EQ(formatExtensionList(), ".wrl .glb .gltf .stl .html");
}

}  // namespace
