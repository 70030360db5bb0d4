/*
 * Scans a VRML text without parsing its grammar: first the fixed start and end, then a running
 * balance of braces and brackets, then the words of each line. The first fault ends the scan, and
 * a message about a word quotes its whole line.
 */
#include "support/world_checks.h"

namespace {

bool isNumberStart(char c) { return (c >= '0' && c <= '9') || c == '-'; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// A word that reads as a not-a-number or an infinity, in any case, with or
// without a sign ("info" is a field name).
bool isNonFinite(std::string_view word) {
  if (!word.empty() && (word[0] == '-' || word[0] == '+')) word.remove_prefix(1);
  if (word.size() < 3) return false;
  std::string start{lower(word[0]), lower(word[1]), lower(word[2])};
  if (start == "nan") return true;
  if (start != "inf") return false;
  // Lets "info" through but still reports "inf" and "infinity".
  return !(word.size() == 4 && lower(word[3]) == 'o');
}

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

}  // namespace

std::string vrmlWorldFault(std::string_view world) {
  constexpr std::string_view kHead = "#VRML V2.0 utf8\n";
  constexpr std::string_view kTail = "\n\n# End of file!\n";
  if (!world.starts_with(kHead)) return "no VRML 2.0 header line";
  if (!world.ends_with(kTail)) return "no end-of-file comment after a blank line";
  long braces = 0, brackets = 0;
  for (char c : world) {
    braces += (c == '{') - (c == '}');
    brackets += (c == '[') - (c == ']');
    // A negative count means a closer came first, as in "}{", which the totals at the end would
    // miss.
    if (braces < 0 || brackets < 0) return "a block closes that was not opened";
  }
  if (braces != 0 || brackets != 0) return "a block is not closed";
  for (size_t at = 0; at < world.size();) {
    size_t lineEnd = world.find('\n', at);
    if (lineEnd == std::string_view::npos) lineEnd = world.size();
    std::string_view line = world.substr(at, lineEnd - at);
    at = lineEnd + 1;
    // Comment lines and lines with a quote may hold numbers of any form, yet the search for
    // non-finite words below still covers them.
    const bool plain = !line.empty() && line[0] != '#' && line.find('"') == std::string_view::npos;
    for (size_t w = 0; w < line.size();) {
      while (w < line.size() && isSpace(line[w])) ++w;
      size_t end = w;
      while (end < line.size() && !isSpace(line[end])) ++end;
      std::string_view word = line.substr(w, end - w);
      w = end;
      if (word.empty()) continue;
      if (isNonFinite(word)) return "a number that is not finite: " + std::string(line);
      if (!plain || !isNumberStart(word[0])) continue;
      // Passes -2.250000 but stops at the e of 1e-05, since after a leading minus just digits and
      // points are accepted.
      for (char c : word.substr(word[0] == '-' ? 1 : 0)) {
        if (!((c >= '0' && c <= '9') || c == '.')) return "a malformed number: " + std::string(line);
      }
    }
  }
  return "";
}
