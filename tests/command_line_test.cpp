#include "app/command_line.h"

#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

struct Scan {
  std::vector<std::string> words;  // after the program's name
  std::string input;               // expected names, when the scan is accepted
  std::string output;
  bool edges;
  bool labels;
};

RunOptions scan(const std::vector<std::string>& words) {
  std::vector<const char*> argv{"vantrel"};
  for (const std::string& w : words) argv.push_back(w.c_str());
  RunOptions options;
  parseCommandLine(argv.data(), static_cast<int>(argv.size()), options);
  return options;
}

TEST(CommandLine, AcceptedScans) {
  const Scan cases[] = {
      {{"-in", "g.uugxyz"}, "g.uugxyz", "g.wrl", true, false},
      {{"-in", "g.uugxyz", "-showlabel", "true"}, "g.uugxyz", "g.wrl", true, true},
      {{"-in", "maps.old/g7.uugxyz"}, "maps.old/g7.uugxyz", "maps.old/g7.wrl", true, false},
      {{"-in", "a.b.uugxyz"}, "a.b.uugxyz", "a.b.wrl", true, false},
      {{"-in", ".uugxyz"}, ".uugxyz", ".wrl", true, false},
      // Options are recognised by their beginning.
      {{"-input", "g.uugxyz", "-output", "result.txt"}, "g.uugxyz", "result.txt", true, false},
      {{"-in", "g.uugxyz", "-showlabels", "true", "-showedges", "no"}, "g.uugxyz", "g.wrl", false, true},
      // An empty or blank name value leaves the name as it was.
      {{"-in", "g.uugxyz", "-out", ""}, "g.uugxyz", "g.wrl", true, false},
      {{"-in", "g.uugxyz", "-in", "  "}, "g.uugxyz", "g.wrl", true, false},
      {{"-in", "g.uugxyz", "-out", "w.wrl", "-out", " \t\n\r\v\f"}, "g.uugxyz", "w.wrl", true, false},
      // A name is its value without white space at the start and end; white
      // space inside it is kept, in the derived name too.
      {{"-in", "my graph.uugxyz"}, "my graph.uugxyz", "my graph.wrl", true, false},
      {{"-in", " \t my  graph.uugxyz \r\n"}, "my  graph.uugxyz", "my  graph.wrl", true, false},
      {{"-in", "old maps.d/g 7.uugxyz"}, "old maps.d/g 7.uugxyz", "old maps.d/g 7.wrl", true, false},
      {{"-in", "a\tb.uugxyz"}, "a\tb.uugxyz", "a\tb.wrl", true, false},
      {{"-in", "a.uugxyz b.uugxyz"}, "a.uugxyz b.uugxyz", "a.uugxyz b.wrl", true, false},
      {{"-in", "g.uugxyz", "-out", "notes world.wrl"}, "g.uugxyz", "notes world.wrl", true, false},
      {{"-in", "g.uugxyz", "-out", "\vnotes world.wrl\f "}, "g.uugxyz", "notes world.wrl", true, false},
      // The last occurrence decides; one "-showlabel true" keeps labels on.
      {{"-in", "a.uugxyz", "-in", "b.uugxyz"}, "b.uugxyz", "b.wrl", true, false},
      {{"-in", "g.uugxyz", "-showedge", "TRUE"}, "g.uugxyz", "g.wrl", false, false},
      {{"-in", "g.uugxyz", "-showedge", "no", "-showedge", "true"}, "g.uugxyz", "g.wrl", true, false},
      {{"-in", "g.uugxyz", "-showedge", "true", "-showedge", "no"}, "g.uugxyz", "g.wrl", false, false},
      {{"-in", "g.uugxyz", "-showlabel", "true", "-showlabel", "no"}, "g.uugxyz", "g.wrl", true, true},
      {{"-in", "g.uugxyz", "-showlabel", "True"}, "g.uugxyz", "g.wrl", true, false},
      // Words that match no option are passed over.
      {{"-v", "-in", "g.uugxyz", "x", "-help", "--HELP", "--helpme", "--version=1"}, "g.uugxyz", "g.wrl", true, false},
      // A -out name is used as it stands.
      {{"-out", "world", "-in", "g.uugxyz"}, "g.uugxyz", "world", true, false},
      // --help as a value is a name.
      {{"-out", "--help", "-in", "g.uugxyz"}, "g.uugxyz", "--help", true, false},
  };
  for (const Scan& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    RunOptions options = scan(c.words);
    EXPECT_EQ(options.inputPath, c.input);
    EXPECT_EQ(options.outputPath, c.output);
    EXPECT_EQ(options.showEdges, c.edges);
    EXPECT_EQ(options.showLabels, c.labels);
  }
}

TEST(CommandLine, LongNamesAreKeptWhole) {
  std::string name = std::string(300, 'd') + "/" + std::string(200, 'g') + ".uugxyz";
  RunOptions options = scan({"-in", name});
  EXPECT_EQ(options.inputPath, name);
  EXPECT_EQ(options.outputPath, std::string(300, 'd') + "/" + std::string(200, 'g') + ".wrl");
}

struct Refusal {
  std::vector<std::string> words;
  std::string message;
};

TEST(CommandLine, Refusals) {
  const std::string typeError = "file type errors. please input 3dlayout file.\n";
  const Refusal cases[] = {
      {{}, "no input file.\n"},
      {{"-in", " "}, "no input file.\n"},
      {{"-in", " \t\n\r\v\f", "-out", "w.wrl"}, "no input file.\n"},
      {{"-showedge", "true"}, "no input file.\n"},
      {{"-in", "graph.UUGXYZ"}, typeError},
      {{"-in", "graph.uugxyz.bak"}, typeError},
      {{"-in", "graph"}, typeError},
      {{"-in", "dir.old/graph"}, typeError},
      // The extension is tested on the trimmed name, inner white space and all.
      {{"-in", "  g.uugxyz  x"}, typeError},
      {{"-in", "g.uugxyz x"}, typeError},
      {{"-in", "g.uugxyz .bak"}, typeError},
      // The option's value is the next word, whatever it is.
      {{"-in", "-out", "x.wrl"}, typeError},
      // An option without a value word, met during the scan.
      {{"-out"}, "missing value for -out.\n"},
      {{"-in", "graph.txt", "-showedge"}, "missing value for -showedge.\n"},
      {{"-in", "g.uugxyz", "-outfile"}, "missing value for -outfile.\n"},
      // The message stays one line whatever the word holds (found by fuzzing).
      {{"x", "-in--version\nmore"}, "missing value for -in--version?more.\n"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    RunEnded ended = runEnd([&] { scan(c.words); });
    EXPECT_EQ(ended.status, 1);
    EXPECT_EQ(ended.message, c.message);
  }
}

TEST(CommandLine, HelpAndVersionEndTheScanAtOnce) {
  // Even after a valid -in and before an option that lacks its value.
  RunEnded help = runEnd([] { scan({"-in", "g.uugxyz", "--help", "-out"}); });
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.message, usageText());
  EXPECT_EQ(help.message.rfind("Usage: vantrel ", 0), 0u);

  RunEnded version = runEnd([] { scan({"--version", "-in", "x.txt"}); });
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.message, versionText());
  EXPECT_EQ(version.message.rfind("vantrel ", 0), 0u);
}

TEST(CommandLine, ProgramNameIsScannedToo) {
  const char* argv[] = {"-in", "g.uugxyz"};
  RunOptions options;
  parseCommandLine(argv, 2, options);
  EXPECT_EQ(options.inputPath, "g.uugxyz");
}

}  // namespace
