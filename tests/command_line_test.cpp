#include "app/output_format.h"
#include "app/command_line.h"

#include <string>
#include <utility>
#include <vector>

#include "base/warning.h"
#include "support/test_support.h"

namespace {

struct Scan {
  std::vector<std::string> words;  // after the program's name
  std::string input;               // expected names, when the scan is accepted
  std::string output;
  bool edges;
  bool labels;
};

// The warnings of the scans, recorded instead of printed.
std::vector<std::string> gWarnings;
void recordWarning(std::string_view text) { gWarnings.emplace_back(text); }

RunOptions scan(const std::vector<std::string>& words) {
  static const bool installed = (setWarningHandler(recordWarning), true);
  (void)installed;
  gWarnings.clear();
  setFailureHint("");
  std::vector<const char*> argv{"vantrel"};
  for (const std::string& w : words) argv.push_back(w.c_str());
  return parseCommandLine(static_cast<int>(argv.size()), argv.data());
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
      // A value that means nothing is refused with its word, never taken as
      // something else (the default, say).
      {{"-in", "g.uugxyz", "-threads", "abc"}, "invalid thread count abc; use a whole number, 0 for all cores.\n"},
      {{"-in", "g.uugxyz", "-threads", "-1"}, "invalid thread count -1; use a whole number, 0 for all cores.\n"},
      {{"-in", "g.uugxyz", "-threads", "2.5"}, "invalid thread count 2.5; use a whole number, 0 for all cores.\n"},
      {{"-in", "g.uugxyz", "-threads", "1x"}, "invalid thread count 1x; use a whole number, 0 for all cores.\n"},
      {{"-in", "g.uugxyz", "-threads", "+4"}, "invalid thread count +4; use a whole number, 0 for all cores.\n"},
      {{"-in", "g.uugxyz", "-threads", ""}, "invalid thread count ''; use a whole number, 0 for all cores.\n"},
      {{"-in", "g.uugxyz", "-threads", "4\n"}, "invalid thread count 4?; use a whole number, 0 for all cores.\n"},
      {{"-in", "g.uugxyz", "-format", ""}, "unknown format ''; use " + formatWordList() + ".\n"},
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
  RunOptions options = parseCommandLine(2, argv);
  EXPECT_EQ(options.inputPath, "g.uugxyz");
}

struct Warned {
  std::vector<std::string> words;
  std::vector<std::string> warnings;  // in order, without "vantrel: warning: "
};

// A word not taken as typed still does not fail the run, but says so.
TEST(CommandLine, WordsNotTakenAsTypedAreWarnedAbout) {
  const std::string noFormat = " ends in no format's extension (" + formatExtensionList() + "): writing VRML";
  const Warned cases[] = {
      // Nothing to say about a plain run, "false", a named format or a device.
      {{"-in", "g.uugxyz"}, {}},
      {{"-in", "g.uugxyz", "-showedge", "false", "-showlabel", "false", "-out", "w.WRL"}, {}},
      {{"-in", "g.uugxyz", "-out", "w.vrml"}, {}},
      {{"-in", "g.uugxyz", "-out", "/dev/null"}, {}},
      {{"-in", "g.uugxyz", "-out", "w.obj", "-format", "stl"}, {}},
      // Unknown options, with the nearest one; the word after one is its value.
      {{"--in", "g.uugxyz"}, {"unknown option '--in' is ignored; did you mean '-in'?"}},
      {{"-in", "g.uugxyz", "-shwlabel", "true"}, {"unknown option '-shwlabel' is ignored; did you mean '-showlabel'?"}},
      {{"-in", "g.uugxyz", "--quite"}, {"unknown option '--quite' is ignored; did you mean '-quiet'?"}},
      {{"-in", "g.uugxyz", "-help"}, {"unknown option '-help' is ignored; did you mean '--help'?"}},
      {{"-in", "g.uugxyz", "-x"}, {"unknown option '-x' is ignored"}},
      {{"g.uugxyz"}, {"word 'g.uugxyz' follows no option and is ignored; did you mean '-in g.uugxyz'?"}},
      {{"-in", "g.uugxyz", "extra"}, {"word 'extra' follows no option and is ignored"}},
      // Flag values other than true, and what they do.
      {{"-in", "g.uugxyz", "-showedge", "True"}, {"-showedge 'True' is not 'true': the edges are left out"}},
      {{"-in", "g.uugxyz", "-showedges", "yes"}, {"-showedges 'yes' is not 'true': the edges are left out"}},
      {{"-in", "g.uugxyz", "-showlabel", "yes"}, {"-showlabel 'yes' is not 'true': the labels stay off"}},
      {{"-in", "g.uugxyz", "-showlabel", "true", "-showlabel", "false"},
       {"-showlabel 'false' is not 'true': the labels stay on, as an earlier -showlabel true set them"}},
      // An output name that names no format.
      {{"-in", "g.uugxyz", "-out", "g.obj"}, {"output name 'g.obj'" + noFormat}},
      {{"-in", "g.uugxyz", "-out", "world"}, {"output name 'world'" + noFormat}},
      {{"-in", "g.uugxyz", "-out", "maps.d/world"}, {"output name 'maps.d/world'" + noFormat}},
      // All of them, in the order of the words; a control character shown as '?'.
      {{"--in\n", "g.uugxyz", "-in", "g.uugxyz", "-showedge", "no", "-out", "w.htm"},
       {"unknown option '--in?' is ignored; did you mean '-in'?",
        "-showedge 'no' is not 'true': the edges are left out", "output name 'w.htm'" + noFormat}},
  };
  for (const Warned& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    // The warnings come also where the scan then fails (no input file).
    auto scanEnding = [](const std::vector<std::string>& words) {
      try {
        scan(words);
      } catch (const RunEnded&) {
      }
    };
    scanEnding(c.words);
    EXPECT_EQ(gWarnings, c.warnings);
    // -quiet anywhere, after the words too, silences them all.
    std::vector<std::string> quiet = c.words;
    quiet.push_back("-quiet");
    scanEnding(quiet);
    EXPECT_EQ(gWarnings, std::vector<std::string>{});
  }
}

TEST(CommandLine, NearestOption) {
  const std::pair<std::string, std::string> cases[] = {
      {"--in", "-in"},
      {"--input", "-in"},
      {"--out", "-out"},
      {"-OUT", "-out"},
      {"--showlabel", "-showlabel"},
      {"-shwlabel", "-showlabel"},
      {"-showlable", "-showlabel"},
      {"-shwoedge", "-showedge"},
      {"-s", "-showlabel"},
      {"-q", "-quiet"},
      {"--format", "-format"},
      {"-v", "--version"},
      {"-version", "--version"},
      {"--hepl", "--help"},
      {"-x", ""},
      {"--", ""},
      {"-zzzzzz", ""},
      {"-" + std::string(100, 'i'), ""},
  };
  for (const auto& [word, nearest] : cases) EXPECT_EQ(nearestOption(word), nearest) << word;
}

TEST(CommandLine, NoInputFileHintsAtHelp) {
  RunEnded ended = runEnd([] { scan({"--in", "g.uugxyz"}); });
  EXPECT_EQ(ended.message, "no input file.\n");  // the message itself as ever
  EXPECT_EQ(failureHint(), "Try 'vantrel --help'.\n");
  EXPECT_EQ(gWarnings.size(), 1u);  // printed before the failure
  runEnd([] { scan({"-quiet"}); });
  EXPECT_EQ(failureHint(), "");
  runEnd([] { scan({"-in", "g.txt"}); });
  EXPECT_EQ(failureHint(), "");  // only where no input is named
}

TEST(CommandLine, ShortHelp) {
  RunEnded help = runEnd([] { scan({"-in", "g.uugxyz", "-h"}); });
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.message, usageText());
}

struct Chosen {
  std::vector<std::string> words;
  std::string input;
  std::string output;
  std::string_view extension;  // the format's
};

TEST(CommandLine, StandardStreamsAndFormats) {
  const Chosen cases[] = {
      {{"-in", "g.uugxyz", "-out", "w.GLB"}, "g.uugxyz", "w.GLB", ".glb"},
      {{"-in", "g.uugxyz", "-out", "w.glb", "-format", "wrl"}, "g.uugxyz", "w.glb", ".wrl"},
      // Without -out, the derived name takes the format's extension.
      {{"-in", "g.uugxyz", "-format", ".STL"}, "g.uugxyz", "g.stl", ".stl"},
      {{"-in", "g.uugxyz", "-format", "vrml", "-format", "html"}, "g.uugxyz", "g.html", ".html"},
      {{"-in", "g.uugxyz", "-formats", "gltf"}, "g.uugxyz", "g.gltf", ".gltf"},
      {{"-in", "a.b/g.uugxyz", "-format", "glb"}, "a.b/g.uugxyz", "a.b/g.glb", ".glb"},
      {{"-in", "g.uugxyz", "-format", "VRML"}, "g.uugxyz", "g.wrl", ".wrl"},
      // "-" is standard input and output; a layout from standard input goes
      // to standard output unless -out names a file.
      {{"-in", "-"}, "-", "-", ".wrl"},
      {{"-in", " - "}, "-", "-", ".wrl"},
      {{"-in", "-", "-out", "w.stl"}, "-", "w.stl", ".stl"},
      {{"-in", "g.uugxyz", "-out", "-"}, "g.uugxyz", "-", ".wrl"},
      {{"-in", "g.uugxyz", "-out", "-", "-format", "glb"}, "g.uugxyz", "-", ".glb"},
      {{"-out", "w.html", "-out", "-", "-in", "g.uugxyz"}, "g.uugxyz", "-", ".wrl"},
      // A name that only begins with "-" is a name.
      {{"-in", "-g.uugxyz", "-out", "-w.stl"}, "-g.uugxyz", "-w.stl", ".stl"},
  };
  for (const Chosen& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    RunOptions options = scan(c.words);
    EXPECT_EQ(options.inputPath, c.input);
    EXPECT_EQ(options.outputPath, c.output);
    EXPECT_EQ(options.format->extension, c.extension);
  }
  RunEnded unknown = runEnd([] { scan({"-in", "g.uugxyz", "-format", "obj\n"}); });
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.message, "unknown format obj?; use " + formatWordList() + ".\n");
  EXPECT_EQ(runEnd([] { scan({"-in", "g.uugxyz", "-format"}); }).message, "missing value for -format.\n");
  EXPECT_TRUE(scan({"-in", "g.uugxyz", "-quiet"}).quiet);
  // -threads: 0 is the default (all cores), larger counts are capped.
  const std::pair<const char*, int> counts[] = {{"0", 0}, {"1", 1}, {"007", 7}, {"256", 256}, {"99999999999", 256}};
  for (const auto& [word, count] : counts)
    EXPECT_EQ(scan({"-in", "g.uugxyz", "-threads", word}).threads, count) << word;
  EXPECT_FALSE(scan({"-in", "g.uugxyz"}).quiet);
}

}  // namespace
