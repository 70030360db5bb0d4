#include "base/printable_name.h"

#include <cstdint>

namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendHexByte(std::string& text, unsigned value) {
  text += "\\x";
  text += kHex[(value >> 4) & 15];
  text += kHex[value & 15];
}

// The length of the well-formed UTF-8 character at the start of bytes, and
// its code point; 0 when the first byte does not begin one (a stray
// continuation byte, an overlong form, a surrogate, past U+10FFFF, cut off).
size_t utf8Character(std::string_view bytes, uint32_t& codePoint) {
  const auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned first = at(0);
  size_t length = 0;
  unsigned low = 0x80, high = 0xBF;  // the second byte's range
  if (first >= 0xC2 && first <= 0xDF) {
    length = 2;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3;
    if (first == 0xE0) low = 0xA0;   // no overlong forms
    if (first == 0xED) high = 0x9F;  // no surrogates
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4;
    if (first == 0xF0) low = 0x90;
    if (first == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  if (bytes.size() < length || at(1) < low || at(1) > high) return 0;
  uint32_t value = first & (0x7Fu >> length);
  for (size_t i = 1; i < length; ++i) {
    if (at(i) < 0x80 || at(i) > 0xBF) return 0;
    value = (value << 6) | (at(i) & 0x3Fu);
  }
  codePoint = value;
  return length;
}

// Characters that show nothing themselves but reorder, hide or break the
// text around them.
bool movesOrHidesText(uint32_t c) {
  return c == 0x061C || (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x2064) || (c >= 0x2066 && c <= 0x206F) || c == 0xFEFF ||
         (c >= 0xFFF9 && c <= 0xFFFB);
}

}  // namespace

std::string printableName(std::string_view name) {
  std::string text;
  text.reserve(name.size());
  size_t i = 0;
  while (i < name.size()) {
    const unsigned byte = static_cast<unsigned char>(name[i]);
    if (byte >= 0x80) {
      uint32_t codePoint = 0;
      const size_t length = utf8Character(name.substr(i), codePoint);
      if (length == 0 || codePoint <= 0x9F) {
        appendHexByte(text, length == 0 ? byte : codePoint);
      } else if (movesOrHidesText(codePoint)) {
        text += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) text += kHex[(codePoint >> shift) & 15];
      } else {
        text.append(name.substr(i, length));
      }
      i += length == 0 ? 1 : length;
      continue;
    }
    if (byte == '\\') {
      text += "\\\\";
    } else if (byte == '\n') {
      text += "\\n";
    } else if (byte == '\t') {
      text += "\\t";
    } else if (byte == '\r') {
      text += "\\r";
    } else if (byte < 0x20 || byte == 0x7F) {
      appendHexByte(text, byte);
    } else {
      text += static_cast<char>(byte);
    }
    ++i;
  }
  return text;
}

std::string printableInputName(std::string_view name) {
  return name == kStandardStreamName ? "standard input" : printableName(name);
}

std::string printableOutputName(std::string_view name) {
  return name == kStandardStreamName ? "standard output" : printableName(name);
}
