#include "base/printable_name.h"

std::string printableName(std::string_view name) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(name.size());
  for (char c : name) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte != 127) {
      text += c;
    } else if (c == '\n') {
      text += "\\n";
    } else if (c == '\t') {
      text += "\\t";
    } else if (c == '\r') {
      text += "\\r";
    } else {
      text += "\\x";
      text += kHex[byte >> 4];
      text += kHex[byte & 15];
    }
  }
  return text;
}

std::string printableInputName(std::string_view name) {
  return name == kStandardStreamName ? "standard input" : printableName(name);
}

std::string printableOutputName(std::string_view name) {
  return name == kStandardStreamName ? "standard output" : printableName(name);
}
