#include "app/output_format.h"

#include <array>

namespace {

struct Extension {
  std::string_view text;  // lower case, with its dot
  OutputFormat format;
};

constexpr std::array kExtensions = {
    Extension{".glb", OutputFormat::glb},
    Extension{".gltf", OutputFormat::gltf},
    Extension{".stl", OutputFormat::stl},
    Extension{".html", OutputFormat::html},
};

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
  for (const Extension& extension : kExtensions) {
    if (endsWithIgnoringCase(outputPath, extension.text)) return extension.format;
  }
  return OutputFormat::vrml;
}
