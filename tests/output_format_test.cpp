/*
 * Checks that outputFormatOf goes by the last extension alone, in any letter case, with VRML as
 * the fallback.
 */
#include "app/output_format.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(OutputFormat, TheExtensionOfTheOutputNameChoosesTheFormat) {
  struct Case {
    std::string name;
    OutputFormat format;
  };
  // In "stl/g" the letters name a directory and in "gstl" no dot precedes them, so neither counts.
  const Case cases[] = {
      {"g.stl", OutputFormat::stl},     {"G.STL", OutputFormat::stl},  {"out/g.Stl", OutputFormat::stl},
      {"g.wrl.stl", OutputFormat::stl}, {"g.wrl", OutputFormat::vrml}, {"g.stl.wrl", OutputFormat::vrml},
      {"g.stlx", OutputFormat::vrml},   {"g.st", OutputFormat::vrml},  {"gstl", OutputFormat::vrml},
      {"stl/g", OutputFormat::vrml},    {"", OutputFormat::vrml},
  };
  for (const Case& c : cases) EXPECT_EQ(outputFormatOf(c.name), c.format) << c.name;
}

}  // namespace
