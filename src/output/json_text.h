#pragma once

// JSON text, appended to a std::string piece by piece: the one way the
// writers compose JSON (the glTF document, the page's settings).
//
// Numbers are written by std::to_chars in the fewest digits that read back
// as the same value: a double as a double, a float as a float32 (at most
// nine significant digits), an integer as its digits. The caller gives only
// finite numbers. Member names are the program's own and are copied as they
// stand; string values are escaped (appendString).

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

inline void appendNumber(std::string& text, double value) {
  char digits[32];
  text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

inline void appendNumber(std::string& text, float value) {
  char digits[32];
  text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

inline void appendInteger(std::string& text, int64_t value) {
  char digits[24];
  text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// "[a,b,...]" of `count` values.
template <typename Number>
void appendArray(std::string& text, const Number* values, int count) {
  text += '[';
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    appendNumber(text, values[i]);
  }
  text += ']';
}

// A member's name and colon, after a comma unless it is the first member
// (the text ends in '{'); `text` is not empty.
inline void appendField(std::string& text, std::string_view name) {
  text += text.back() == '{' ? "\"" : ",\"";
  text.append(name);
  text += "\":";
}

// A member whose value is one number, or an array of them.
inline void appendValue(std::string& text, std::string_view name, double value) {
  appendField(text, name);
  appendNumber(text, value);
}

inline void appendNumbers(std::string& text, std::string_view name, const double* values,
                          int count) {
  appendField(text, name);
  appendArray(text, values, count);
}

// A JSON string's text between its quotes: `"`, `\` and the control
// characters escaped, and `<` as \u003c, so that the text can stand inside
// an HTML <script> element. Every other byte is copied (UTF-8 stays as it
// is), so a value may be escaped in pieces cut anywhere.
// Counted without a branch (the compiler may take the bytes many at a
// time): `"` and `\` take one byte more, the others five.
inline size_t escapedLength(std::string_view value) {
  size_t extra = 0;
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    extra += size_t{byte == '"'} + size_t{byte == '\\'} +
             5 * (size_t{byte < 0x20} + size_t{byte == '<'});
  }
  return value.size() + extra;
}

// Those bytes at `at`, which has room for escapedLength(value) (at most six
// a byte); returns their end. A value without a byte to escape is copied
// whole.
inline char* putEscaped(char* at, std::string_view value) {
  static constexpr char kHex[] = "0123456789abcdef";
  if (escapedLength(value) == value.size()) {
    if (!value.empty()) std::memcpy(at, value.data(), value.size());
    return at + value.size();
  }
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      *at++ = '\\';
      *at++ = c;
    } else if (byte < 0x20 || c == '<') {
      *at++ = '\\';
      *at++ = 'u';
      *at++ = '0';
      *at++ = '0';
      *at++ = kHex[byte >> 4];
      *at++ = kHex[byte & 15];
    } else {
      *at++ = c;
    }
  }
  return at;
}

// A JSON string: `"`, the escaped value, `"`.
inline void appendString(std::string& text, std::string_view value) {
  text += '"';
  const size_t at = text.size();
  text.resize(at + escapedLength(value));
  putEscaped(text.data() + at, value);
  text += '"';
}

// A member whose value is a string, or true or false.
inline void appendText(std::string& text, std::string_view name, std::string_view value) {
  appendField(text, name);
  appendString(text, value);
}

inline void appendBoolean(std::string& text, std::string_view name, bool value) {
  appendField(text, name);
  text += value ? "true" : "false";
}

// The same, chained: j << "{\"count\":" << n << "}". Raw texts are copied,
// numbers written as above.
struct JsonText {
  std::string& text;

  JsonText& operator<<(std::string_view raw) {
    text.append(raw);
    return *this;
  }
  JsonText& operator<<(int64_t value) {
    appendInteger(text, value);
    return *this;
  }
  JsonText& operator<<(int32_t value) { return *this << static_cast<int64_t>(value); }
  JsonText& operator<<(double value) {
    appendNumber(text, value);
    return *this;
  }
  JsonText& operator<<(float value) {
    appendNumber(text, value);
    return *this;
  }
  JsonText& floats(const float* values, int count) {
    appendArray(text, values, count);
    return *this;
  }
};
