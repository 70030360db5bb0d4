/*
 * Looks up output formats in one fixed table of pointers to the writers' descriptions, by file
 * name or by option word, and joins its texts into lists for messages. The lookups differ on
 * failure: an unmatched file name falls back to the first row, an unmatched word gives nullptr.
 */
#include "app/output_format.h"

#include <cstddef>
#include <iterator>

#include "gltf/gltf_world.h"
#include "page/page_world.h"
#include "stl/stl_world.h"
#include "vrml/vrml_world.h"

namespace {

constexpr const WorldFormat* kFormats[] = {&kVrmlFormat, &kGlbFormat, &kGltfFormat, &kStlFormat,
                                           &kPageFormat};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only `text` is folded, so the second argument must already be lower case. Its name hides the
// function `lower`, hence `::lower` below.
bool equalIgnoringCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (::lower(text[i]) != lower[i]) return false;
  }
  return true;
}

bool endsWithIgnoringCase(std::string_view name, std::string_view lowerSuffix) {
  return name.size() >= lowerSuffix.size() &&
         equalIgnoringCase(name.substr(name.size() - lowerSuffix.size()), lowerSuffix);
}

}  // namespace

std::span<const WorldFormat* const> worldFormats() { return kFormats; }

const WorldFormat& outputFormatOf(std::string_view outputPath) {
  for (const WorldFormat* format : kFormats) {
    if (endsWithIgnoringCase(outputPath, format->extension)) return *format;
  }
  return *kFormats[0];
}

const WorldFormat* formatOfWord(std::string_view word) {
  for (const WorldFormat* format : kFormats) {
    for (std::string_view name : format->words) {
      // Skipping empty entries keeps an empty word, as left by "-format .", from matching one.
      if (!name.empty() && equalIgnoringCase(word, name)) return format;
    }
  }
  return nullptr;
}

std::string formatWordList() {
  std::string list;
  for (size_t f = 0; f < std::size(kFormats); ++f) {
    // With five rows, f = 4 gets " or " and rows 1 to 3 get ", ".
    if (f > 0) list += f + 1 == std::size(kFormats) ? " or " : ", ";
    list += kFormats[f]->words[0];
  }
  return list;
}

std::string formatExtensionList() {
  std::string list;
  for (const WorldFormat* format : kFormats) {
    if (!list.empty()) list += ' ';
    list += format->extension;
  }
  return list;
}
