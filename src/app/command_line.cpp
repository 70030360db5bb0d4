#include "app/command_line.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/run_end.h"
#include "base/warning.h"
#include "page/page_three.h"
#include "version.h"

namespace {

constexpr std::string_view kLayoutExtension = ".uugxyz";
constexpr std::string_view kStandardStream = "-";

enum class Option {
  none,
  in,
  out,
  showLabel,
  showEdge,
  format,
  quiet,
  threads,
  nodes,
  columns,
  edges,
  edgeColumns
};

struct OptionText {
  std::string_view text;
  Option option;
};

// In the order they are tested; an option is recognised by its text at the
// start of the word, so -input counts as -in and -showedges as -showedge.
// No word can begin with two of them.
constexpr std::array kOptions = {
    OptionText{"-in", Option::in},
    OptionText{"-out", Option::out},
    OptionText{"-showlabel", Option::showLabel},
    OptionText{"-showedge", Option::showEdge},
    OptionText{"-format", Option::format},
    OptionText{"-quiet", Option::quiet},
    OptionText{"-threads", Option::threads},
    OptionText{"-nodes", Option::nodes},
    OptionText{"-columns", Option::columns},
    OptionText{"-edges", Option::edges},
    OptionText{"-edgecolumns", Option::edgeColumns},
};

Option optionOf(const char* word) {
  for (const OptionText& o : kOptions) {
    if (std::strncmp(word, o.text.data(), o.text.size()) == 0) return o.option;
  }
  return Option::none;
}

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Copies `value` without the white space at its start and end; white space
// inside it stays, so "my graph.uugxyz" names one file. A value that is
// empty or only white space leaves `name` as it was.
void copyName(const char* value, std::string& name) {
  while (*value != '\0' && isSpace(*value)) ++value;
  const char* end = value + std::strlen(value);
  while (end != value && isSpace(end[-1])) --end;
  if (end != value) name.assign(value, end);
}

// The word as typed, for a message of one line: control characters (a
// newline inside the word, say) are shown as '?'.
std::string printable(std::string_view word) {
  std::string text(word);
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  }
  return text;
}

// A value as a refusal names it: control characters as '?', an empty value
// as '', so that the line still shows that there was one.
std::string shownValue(std::string_view value) {
  return value.empty() ? std::string("''") : printable(value);
}

// The value of -threads: a whole number, 0 for the default (the cores the
// run may use), larger than kMostThreads meaning that many; anything else
// (a word, a sign, a fraction, a number with letters after it, nothing)
// refuses the run.
constexpr int kMostThreads = 256;
int threadCount(const char* value) {
  int count = 0;
  for (const char* p = value; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') count = -1;
    if (count < 0) break;
    count = std::min(count * 10 + (*p - '0'), kMostThreads);
  }
  if (count < 0 || value[0] == '\0') {
    failRun("invalid thread count " + shownValue(value) +
            "; use a whole number, 0 for all cores.\n");
  }
  return count;
}

// -columns' value: the names between its commas, each once, in order;
// empty names are passed over.
void addColumns(std::string_view value, std::vector<std::string>& columns) {
  while (!value.empty()) {
    size_t comma = value.find(',');
    std::string name(value.substr(0, comma));
    if (!name.empty() && std::find(columns.begin(), columns.end(), name) == columns.end())
      columns.push_back(std::move(name));
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// -format's value: a format's word or extension, in any case.
const WorldFormat* formatNamed(const char* value) {
  std::string_view name(value);
  if (!name.empty() && name.front() == '.') name.remove_prefix(1);
  if (const WorldFormat* format = formatOfWord(name)) return format;
  failRun("unknown format " + shownValue(value) + "; use " + formatWordList() + ".\n");
}

// Whether the output name's extension names a format (VRML's two included),
// so that writing VRML to it is what the user asked for.
bool namesFormat(std::string_view path) {
  size_t dot = path.rfind('.');
  size_t slash = path.rfind('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return false;
  return formatOfWord(path.substr(dot + 1)) != nullptr;
}

// The edit distance with transpositions (optimal string alignment), for the
// short words a command line holds: "shwlabel" is 1 from "showlabel",
// "quite" 1 from "quiet".
size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t cost = lower(a[i - 1]) == b[j - 1] ? 0 : 1;
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
      if (i > 1 && j > 1 && lower(a[i - 1]) == b[j - 2] && lower(a[i - 2]) == b[j - 1]) {
        current[j] = std::min(current[j], before[j - 2] + 1);
      }
    }
    before.swap(previous);
    previous.swap(current);
  }
  return previous[b.size()];
}

// Every option as it is typed, for the nearest one.
constexpr std::array<std::string_view, 14> kTypedOptions = {
    "-in",    "-out",     "-showlabel", "-showedge",    "-format", "-quiet",    "-threads",
    "-nodes", "-columns", "-edges",     "-edgecolumns", "--help",  "--version", "-h"};

// A value word a warning quotes is cut, so that a line stays a line.
std::string quoted(std::string_view word) {
  constexpr size_t kShown = 60;
  std::string text(1, '\'');
  text += printable(word.substr(0, kShown));
  if (word.size() > kShown) text += "...";
  text += '\'';
  return text;
}

// The warnings of one scan, printed together once the scan knows whether
// -quiet was given.
struct Warnings {
  std::vector<std::string> lines;
  void add(std::string line) { lines.push_back(std::move(line)); }
};

void warnAboutWord(std::string_view word, bool afterUnknownOption, Warnings& warnings) {
  if (!word.empty() && word.front() == '-' && word != kStandardStream) {
    std::string line = "unknown option " + quoted(word) + " is ignored";
    std::string nearest = nearestOption(word);
    if (!nearest.empty()) line += "; did you mean '" + nearest + "'?";
    warnings.add(std::move(line));
  } else if (!afterUnknownOption) {
    // A bare name: the user most likely left out -in.
    warnings.add("word " + quoted(word) + " follows no option and is ignored" +
                 (word.ends_with(kLayoutExtension) ? "; did you mean '-in " + printable(word) + "'?"
                                                   : std::string()));
  }
}

}  // namespace

std::string nearestOption(std::string_view word) {
  std::string_view name = word;
  size_t dashes = 0;
  while (dashes < 2 && !name.empty() && name.front() == '-') {
    name.remove_prefix(1);
    ++dashes;
  }
  if (name.empty() || name.size() > 40) return {};
  // The bare names of the options, without their dashes, in kTypedOptions' order.
  auto bare = [](std::string_view typed) { return typed.substr(typed.find_first_not_of('-')); };
  // A word the option's name begins (-q, --vers) or that begins with the
  // name (--input, --showedges, -helpme) means that option.
  for (std::string_view typed : kTypedOptions) {
    std::string_view option = bare(typed);
    std::string_view shorter = name.size() < option.size() ? name : option;
    std::string_view longer = name.size() < option.size() ? option : name;
    bool prefix = true;
    for (size_t i = 0; i < shorter.size(); ++i) {
      if (lower(shorter[i]) != lower(longer[i])) prefix = false;
    }
    if (prefix && option.size() > 1) return std::string(typed);
  }
  std::string_view best;
  size_t bestDistance = name.size();  // only a distance below the word's length is close
  for (std::string_view typed : kTypedOptions) {
    size_t distance = editDistance(name, bare(typed));
    if (distance < bestDistance) {
      bestDistance = distance;
      best = typed;
    }
  }
  if (best.empty() || bestDistance > name.size() / 3 + 1) return {};
  return std::string(best);
}

std::string usageText() {
  return "Usage: vantrel -in LAYOUT.uugxyz [-out FILE] [-format EXT] [-showlabel true]\n"
         "               [-showedge BOOL] [-threads N] [-nodes TABLE]\n"
         "               [-columns A,B,...] [-edges TABLE]\n"
         "               [-edgecolumns A,B,...] [-quiet]\n"
         "Convert a 3D graph layout into a VRML 2.0 world, a glTF 2.0 scene (.glb,\n"
         ".gltf), a binary STL mesh or a web page: a sphere for every node, sized\n"
         "by its neighbour list, and a cylinder along every edge.\n"
         "\n"
         "  -in FILE          layout file to read; its name must end in .uugxyz;\n"
         "                    - reads standard input\n"
         "  -out FILE         file to write (default: the input name with .wrl in\n"
         "                    place of .uugxyz; standard output for -in -); - is\n"
         "                    standard output; the extension, in any case,\n"
         "                    chooses the format: .glb binary glTF 2.0, .gltf\n"
         "                    glTF 2.0 JSON with its data inside, .stl binary STL\n"
         "                    (the shapes only, for printing), .html a web page\n"
         "                    that shows the scene with three.js, any other VRML\n"
         "  -format EXT       write this format whatever the output name: wrl,\n"
         "                    glb, gltf, stl or html (a derived output name\n"
         "                    takes its extension)\n"
         "  -showlabel true   label every sphere with its 0-based node index\n"
         "                    (default: no labels)\n"
         "  -showedge BOOL    write the edges when BOOL is true, leave them out for\n"
         "                    any other value (default: true)\n"
         "  -threads N        read and write on N threads; 1 converts on one\n"
         "                    thread; 0, the default, on all the cores the run\n"
         "                    may use (one for a layout under 1 MiB)\n"
         "  -nodes TABLE      the node table (vantrel-layout's OUT.names.tsv, or\n"
         "                    any TSV with a header row): each node's display\n"
         "                    name (its label, else its name) and columns in\n"
         "                    the web page; refused unless it fits the layout\n"
         "  -columns A,B,...  carry only these columns of the table into the\n"
         "                    outputs (default: all)\n"
         "  -edges TABLE      the edge table (vantrel-layout's OUT.edges.tsv):\n"
         "                    each edge's direction and columns; refused unless\n"
         "                    it fits the layout's edges\n"
         "  -edgecolumns A,B,...  carry only these columns of the edge table\n"
         "                    (default: all but source and target)\n"
         "  -quiet            no warnings and no progress on standard error\n"
         "  -h, --help        display this help and exit\n"
         "  --version         output version information and exit\n"
         "\n"
         "Words that are not taken as typed (an unknown option, a flag value other\n"
         "than true or false, an output extension that names no format) get a\n"
         "warning on standard error; a long run shows its progress there when it\n"
         "is a terminal. Failures are one line on standard output (on standard\n"
         "error when the output is standard output), and the reason, where one\n"
         "is known, a line on standard error.\n"
         "\n"
         "Exit status is 0 when the world was written, 1 on any failure.\n"
         "\n"
         "Report bugs to " VANTREL_BUG_ADDRESS ".\n";
}

std::string versionText() {
  std::string text = "vantrel " VANTREL_VERSION
                     "\n"
                     "Copyright (C) 2026 the Vantrel developers.\n";
  text += pageThreeNote();
  text += '\n';
  return text;
}

// Whether the words send the output to standard output (-out -, or -in -
// without -out), looked at before the scan, so that a refusal met during
// the scan already knows where its message must go.
bool outputIsStandard(int wordCount, const char* const* words) {
  std::string input;
  std::string output;
  for (int i = 0; i + 1 < wordCount; ++i) {
    Option option = optionOf(words[i]);
    if (option == Option::none || option == Option::quiet) continue;
    if (option == Option::in) copyName(words[i + 1], input);
    if (option == Option::out) copyName(words[i + 1], output);
    ++i;
  }
  return output == kStandardStream || (output.empty() && input == kStandardStream);
}

namespace {

// What the scan of the words remembers besides the settings.
struct ScanState {
  Warnings warnings;
  bool outputGiven = false;
  bool formatGiven = false;
  bool columnsGiven = false;
  bool edgeColumnsGiven = false;
};

void takeShowLabel(const char* word, const char* value, RunOptions& options, Warnings& warnings) {
  if (std::strcmp(value, "true") == 0) {
    options.showLabels = true;
  } else if (options.showLabels) {
    warnings.add(printable(word) + " " + quoted(value) +
                 " is not 'true': the labels stay on, as an earlier -showlabel true set them");
  } else if (std::strcmp(value, "false") != 0) {
    warnings.add(printable(word) + " " + quoted(value) + " is not 'true': the labels stay off");
  }
}

// An option's value into the settings.
void takeValue(Option option, const char* word, const char* value, RunOptions& options,
               ScanState& state) {
  switch (option) {
    case Option::in: copyName(value, options.inputPath); break;
    case Option::out: {
      std::string before = options.outputPath;
      copyName(value, options.outputPath);
      state.outputGiven = state.outputGiven || options.outputPath != before;
      break;
    }
    case Option::showLabel: takeShowLabel(word, value, options, state.warnings); break;
    case Option::showEdge:
      options.showEdges = std::strcmp(value, "true") == 0;
      if (!options.showEdges && std::strcmp(value, "false") != 0) {
        state.warnings.add(printable(word) + " " + quoted(value) +
                           " is not 'true': the edges are left out");
      }
      break;
    case Option::format:
      options.format = formatNamed(value);
      state.formatGiven = true;
      break;
    case Option::threads: options.threads = threadCount(value); break;
    case Option::nodes: copyName(value, options.nodesPath); break;
    case Option::columns:
      addColumns(value, options.columns);
      state.columnsGiven = true;
      break;
    case Option::edges: copyName(value, options.edgesPath); break;
    case Option::edgeColumns:
      addColumns(value, options.edgeColumns);
      state.edgeColumnsGiven = true;
      break;
    case Option::none:
    case Option::quiet: break;
  }
}

// The words, one after another, into the settings.
void scanWords(int wordCount, const char* const* words, RunOptions& options, ScanState& state) {
  bool afterUnknownOption = false;
  for (int i = 0; i < wordCount; ++i) {
    const char* word = words[i];
    Option option = optionOf(word);
    bool unknownOption = false;
    if (option == Option::none) {
      if (std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0) endRun(0, usageText());
      if (std::strcmp(word, "--version") == 0) endRun(0, versionText());
      // Any other word is passed over; the program's own name without a word.
      if (i > 0) {
        warnAboutWord(word, afterUnknownOption, state.warnings);
        unknownOption = word[0] == '-' && word[1] != '\0';
      }
      afterUnknownOption = unknownOption;
      continue;
    }
    afterUnknownOption = false;
    if (option == Option::quiet) {
      options.quiet = true;
      continue;
    }
    if (i + 1 >= wordCount) failRun("missing value for " + printable(word) + ".\n");
    const char* value = words[++i];
    takeValue(option, word, value, options, state);
  }
}

// The warnings the words as a whole earn, then every warning, unless -quiet.
void warnAfterScan(const RunOptions& options, bool toStandardOutput, ScanState& state) {
  Warnings& warnings = state.warnings;
  if (state.outputGiven && !state.formatGiven && !toStandardOutput &&
      !namesFormat(options.outputPath) && !options.outputPath.starts_with("/dev/")) {
    warnings.add("output name " + quoted(options.outputPath) + " ends in no format's extension (" +
                 formatExtensionList() + "): writing VRML");
  }
  if (state.columnsGiven && options.nodesPath.empty())
    warnings.add("-columns is ignored without -nodes");
  if (state.edgeColumnsGiven && options.edgesPath.empty())
    warnings.add("-edgecolumns is ignored without -edges");
  if (!options.quiet) {
    for (const std::string& line : warnings.lines) warn(line);
  }
}

// The format (from the output name's extension unless -format gave it) and
// the output name (derived from the input's, unless given).
void chooseOutput(RunOptions& options, bool toStandardOutput, size_t lastDot, bool formatGiven) {
  if (!formatGiven && !toStandardOutput && !options.outputPath.empty()) {
    options.format = &outputFormatOf(options.outputPath);
  }
  if (toStandardOutput) {
    options.outputPath = std::string(kStandardStream);
  } else if (options.outputPath.empty()) {
    options.outputPath.assign(options.inputPath, 0, lastDot);
    options.outputPath += options.format->extension;
  }
}

}  // namespace

RunOptions parseCommandLine(int wordCount, const char* const* words) {
  // With the output on standard output, no message may land among its bytes.
  setFailuresToStandardError(outputIsStandard(wordCount, words));
  RunOptions options;
  ScanState state;
  scanWords(wordCount, words, options, state);

  bool fromStandardInput = options.inputPath == kStandardStream;
  bool toStandardOutput =
      options.outputPath == kStandardStream || (fromStandardInput && options.outputPath.empty());
  warnAfterScan(options, toStandardOutput, state);

  if (options.inputPath.empty()) {
    if (!options.quiet) setFailureHint("Try 'vantrel --help'.\n");
    failRun("no input file.\n");
  }
  size_t lastDot = options.inputPath.rfind('.');
  if (!fromStandardInput &&
      (lastDot == std::string::npos ||
       std::string_view(options.inputPath).substr(lastDot) != kLayoutExtension)) {
    failRun("file type errors. please input 3dlayout file.\n");
  }
  chooseOutput(options, toStandardOutput, lastDot, state.formatGiven);
  // Never a page that needs the network without a word.
  if (!pageHoldsThree() && options.format->extension == ".html" && !options.quiet)
    warn(kPageNeedsNetwork);
  return options;
}
