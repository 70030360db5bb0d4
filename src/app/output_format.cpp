#include "app/output_format.h"

#include <cstddef>
#include <iterator>

namespace {

// Each format's extension, lower case with its dot, in the order of
// OutputFormat.
constexpr std::string_view kExtensions[] = {".wrl", ".glb", ".gltf", ".stl", ".html"};
static_assert(std::size(kExtensions) == static_cast<size_t>(OutputFormat::html) + 1);

bool endsWithIgnoringCase(std::string_view name, std::string_view lowerSuffix) {
  if (name.size() < lowerSuffix.size()) return false;
  std::string_view tail = name.substr(name.size() - lowerSuffix.size());
  for (size_t i = 0; i < tail.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lowerSuffix[i]) return false;
  }
  return true;
}

}  // namespace

OutputFormat outputFormatOf(std::string_view outputPath) {
  // VRML is every name that names no other format, so its own extension
  // needs no test.
  for (size_t f = 1; f < std::size(kExtensions); ++f) {
    if (endsWithIgnoringCase(outputPath, kExtensions[f])) return static_cast<OutputFormat>(f);
  }
  return OutputFormat::vrml;
}
