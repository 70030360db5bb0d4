/*
 * Reads the bytes of a .gltf or .glb file and tests that the document holds together, giving the
 * first problem found as text. readGltf takes the container apart, has JsonParser build the tree
 * and puts the binary data beside it in a GltfFile. checkGltf then works from buffers through
 * views and accessors to meshes, cameras, nodes and scenes, so that later parts can rely on what
 * was tested before. It needs a file that readGltf accepted; checkGltfBytes runs the two in that
 * order.
 */
#include "support/gltf_checks.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace gltf_check_detail {

// Strict decoding: whole groups of four characters, no blanks, and padding at the very end only.
// "TWE=" gives "Ma": one '=' means the last group yields two bytes. After a failure `out` may hold
// the groups decoded so far.
bool decodeBase64(std::string_view text, std::string& out) {
  if (text.size() % 4 != 0) return false;
  // Gives a character's six bits, or -1 for a character outside the alphabet, '=' included.
  auto sextet = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  out.clear();
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    // Looks at the last two places only; an '=' in either of the first two fails in `sextet`.
    int pad = (text[i + 3] == '=') + (text[i + 2] == '=');
    if (pad > 0 && i + 4 != text.size()) return false;
    // A single '=' must be the fourth character. This refuses a group such as "TW=E".
    if (pad == 1 && text[i + 2] == '=') return false;
    int a = sextet(text[i]), b = sextet(text[i + 1]);
    // Padded places count as zero, because `sextet` would refuse their '='.
    int c = pad >= 2 ? 0 : sextet(text[i + 2]), d = pad >= 1 ? 0 : sextet(text[i + 3]);
    if (a < 0 || b < 0 || c < 0 || d < 0) return false;
    // Four times six bits make 24, taken out below as up to three bytes, the highest first.
    unsigned v = (unsigned(a) << 18) | (unsigned(b) << 12) | (unsigned(c) << 6) | unsigned(d);
    out += static_cast<char>(v >> 16);
    if (pad < 2) out += static_cast<char>((v >> 8) & 255);
    if (pad < 1) out += static_cast<char>(v & 255);
  }
  return true;
}

// Reads a 32-bit number stored lowest byte first: bytes 2 0 0 0 give 2. The caller must know that
// four bytes follow `at`. The cast to unsigned char keeps bytes from 0x80 on from being extended
// with sign bits.
uint32_t word(std::string_view bytes, size_t at) {
  uint32_t w = 0;
  for (int i = 3; i >= 0; --i) w = (w << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
  return w;
}

}  // namespace gltf_check_detail

namespace {

using gltf_check_detail::decodeBase64;
using gltf_check_detail::word;

// A recursive descent parser over `in`, with `at` as its cursor. Reading methods start on their
// first character and, except for hex4, end one past their last. They return false on failure, and
// the caller passes that up at once. readGltf fills the fields by position, so their order
// matters.
struct JsonParser {
  std::string_view in;
  size_t at = 0;
  std::string problem;
  int depth = 0;

  // Keeps the first problem, with the position where it arose, and returns false so that callers
  // can return it directly.
  bool fail(const std::string& what) {
    if (problem.empty()) problem = "JSON at byte " + std::to_string(at) + ": " + what;
    return false;
  }
  void space() {
    while (at < in.size() && (in[at] == ' ' || in[at] == '\t' || in[at] == '\n' || in[at] == '\r')) ++at;
  }
  bool literal(std::string_view word) {
    // substr stops at the end of the input, so a word cut short simply compares unequal.
    if (in.substr(at, word.size()) != word) return fail("unknown word");
    at += word.size();
    return true;
  }
  static bool digit(char c) { return c >= '0' && c <= '9'; }

  // Follows JSON's grammar by hand, because strtod alone would take more, such as "+1", "0x10" or
  // "inf".
  bool number(JsonValue& v) {
    size_t start = at;
    if (at < in.size() && in[at] == '-') ++at;
    if (at >= in.size() || !digit(in[at])) return fail("bad number");
    // A leading zero stands alone: "012" is read as 0, and the "12" left over is refused by
    // whoever reads on.
    if (in[at] == '0') {
      ++at;
    } else {
      while (at < in.size() && digit(in[at])) ++at;
    }
    if (at < in.size() && in[at] == '.') {
      ++at;
      if (at >= in.size() || !digit(in[at])) return fail("bad fraction");
      while (at < in.size() && digit(in[at])) ++at;
    }
    if (at < in.size() && (in[at] == 'e' || in[at] == 'E')) {
      ++at;
      if (at < in.size() && (in[at] == '+' || in[at] == '-')) ++at;
      if (at >= in.size() || !digit(in[at])) return fail("bad exponent");
      while (at < in.size() && digit(in[at])) ++at;
    }
    // strtod needs a closing zero, which a string_view doesn't promise, so the digits are copied.
    // The buffer takes at most 63 characters.
    char buffer[64];
    size_t length = at - start;
    if (length >= sizeof buffer) return fail("number too long");
    std::memcpy(buffer, in.data() + start, length);
    buffer[length] = '\0';
    v.kind = JsonValue::number;
    v.value = std::strtod(buffer, nullptr);
    // A number such as 1e999 overflows to infinity, which later range tests should never meet.
    if (!std::isfinite(v.value)) return fail("number out of range");
    return true;
  }

  // The four hex digits after the u of an escape (`at` on the u), leaving
  // `at` on the last.
  bool hex4(uint32_t& code) {
    // `code` must come in as zero, since digits are shifted in from the right. `at` moves only
    // after four good digits.
    for (size_t i = 1; i <= 4; ++i) {
      if (at + i >= in.size() || !std::isxdigit(static_cast<unsigned char>(in[at + i]))) return false;
      const char d = static_cast<char>(std::tolower(static_cast<unsigned char>(in[at + i])));
      code = code * 16 + static_cast<uint32_t>(d <= '9' ? d - '0' : d - 'a' + 10);
    }
    at += 4;
    return true;
  }

  // Writes one to four bytes by the size of the code, six bits in each byte after the first. 0xe9
  // becomes 0xc3 0xa9: 0xe9 >> 6 is 3, and its low six bits are 0x29.
  static void putUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xc0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 63));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xe0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 63));
      out += static_cast<char>(0x80 | (code & 63));
    } else {
      out += static_cast<char>(0xf0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 63));
      out += static_cast<char>(0x80 | ((code >> 6) & 63));
      out += static_cast<char>(0x80 | (code & 63));
    }
  }

  // Appends to `out`, so callers pass an empty one. Starts on the opening quote and ends past the
  // closing one; bytes from 0x80 on are copied as they stand.
  bool string(std::string& out) {
    ++at;  // the opening quote
    while (at < in.size() && in[at] != '"') {
      unsigned char c = static_cast<unsigned char>(in[at]);
      if (c < 0x20) return fail("control character in a string");
      if (c == '\\') {
        if (++at >= in.size()) return fail("cut escape");
        char e = in[at];
        if (e == 'u') {
          uint32_t code = 0;
          if (!hex4(code)) return fail("bad \\u");
          // A pair of surrogates is one character past the first plane.
          if (code >= 0xd800 && code < 0xdc00 && at + 2 < in.size() && in[at + 1] == '\\' && in[at + 2] == 'u') {
            // `at` is on the first escape's last digit, so two steps lead to the second u, where
            // hex4 expects to start.
            at += 2;
            uint32_t low = 0;
            if (!hex4(low) || low < 0xdc00 || low >= 0xe000) return fail("bad surrogate pair");
            // Each half carries ten bits: d83d and de00 give 0x10000 + (0x3d << 10) + 0x200 =
            // 0x1f600.
            code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
          }
          putUtf8(out, code);
        } else if (std::strchr("\"\\/bfnrt", e) != nullptr && e != '\0') {
          // The letter's place in the list picks the character at the same place here: n is at 5,
          // as is the line feed. strchr also finds a string's closing zero, hence the separate
          // test for '\0' above.
          const char* plain = "\"\\/\b\f\n\r\t";
          out += plain[std::strchr("\"\\/bfnrt", e) - "\"\\/bfnrt"];
        } else {
          return fail("bad escape");
        }
        // After either kind of escape `at` is on its last character, so one step is enough.
        ++at;
        continue;
      }
      out += static_cast<char>(c);
      ++at;
    }
    if (at >= in.size()) return fail("unterminated string");
    ++at;
    return true;
  }

  // Reads a value of any kind into `v`, which has to be new: null sets nothing in it, and false
  // sets only the kind.
  bool value(JsonValue& v) {
    // Bounds the recursion, and with it the stack, at 64 levels. Failing returns don't lower
    // `depth` again, which has no effect because the parse ends there.
    if (++depth > 64) return fail("nested too deep");
    space();
    if (at >= in.size()) return fail("value expected");
    bool ok = true;
    char c = in[at];
    if (c == '{') {
      v.kind = JsonValue::object;
      ++at;
      space();
      if (at < in.size() && in[at] == '}') {
        ++at;
      } else {
        for (;;) {
          space();
          if (at >= in.size() || in[at] != '"') return fail("key expected");
          std::string key;
          if (!string(key)) return false;
          space();
          if (at >= in.size() || in[at] != ':') return fail("':' expected");
          ++at;
          // Keys and items grow together, so keys[k] names items[k]; checkGltf uses that to name
          // instance attributes. The reference to the new item stays valid during the call, which
          // adds only to that item's own lists.
          v.keys.push_back(std::move(key));
          v.items.emplace_back();
          if (!value(v.items.back())) return false;
          space();
          if (at < in.size() && in[at] == ',') {
            // After a comma the loop asks for another key, so a comma before the closing brace is
            // refused.
            ++at;
            continue;
          }
          if (at < in.size() && in[at] == '}') {
            ++at;
            break;
          }
          return fail("',' or '}' expected");
        }
      }
    } else if (c == '[') {
      v.kind = JsonValue::array;
      ++at;
      space();
      if (at < in.size() && in[at] == ']') {
        ++at;
      } else {
        for (;;) {
          // The element is added before it is read. After a comma, a ']' reaches `number` as the
          // next value and fails there.
          v.items.emplace_back();
          if (!value(v.items.back())) return false;
          space();
          if (at < in.size() && in[at] == ',') {
            ++at;
            continue;
          }
          if (at < in.size() && in[at] == ']') {
            ++at;
            break;
          }
          return fail("',' or ']' expected");
        }
      }
    } else if (c == '"') {
      v.kind = JsonValue::string;
      ok = string(v.text);
    } else if (c == 't') {
      v.kind = JsonValue::boolean;
      v.flag = true;
      ok = literal("true");
    } else if (c == 'f') {
      v.kind = JsonValue::boolean;
      ok = literal("false");
    } else if (c == 'n') {
      ok = literal("null");
    } else {
      // Whatever starts no other kind is tried as a number, so a stray character is reported as
      // "bad number".
      ok = number(v);
    }
    --depth;
    return ok;
  }
};

// An index field: present, a whole number, and below `limit`.
bool indexIn(const JsonValue* v, size_t limit) {
  // With a limit of 3, 2 passes while 3, 1.5 and -1 don't. A limit of 0 refuses everything, so a
  // reference into an absent list fails too.
  return v != nullptr && v->kind == JsonValue::number && v->value >= 0 && v->value == std::floor(v->value) &&
         v->value < static_cast<double>(limit);
}

bool wholeNumber(const JsonValue* v, double least) {
  // The upper limit is 2 to the 53rd, below which a double holds whole numbers exactly, so casting
  // to an integer loses nothing.
  return v != nullptr && v->kind == JsonValue::number && v->value >= least && v->value == std::floor(v->value) &&
         v->value < 9007199254740992.0;
}

}  // namespace

// Tells the binary form from the text form by the first four bytes, then fills `file` with the
// JSON tree and the buffer's bytes. References between the parts are left to checkGltf.
std::string readGltf(std::string_view bytes, GltfFile& file) {
  std::string_view jsonText = bytes;
  file.binary = bytes.size() >= 4 && bytes.substr(0, 4) == "glTF";
  if (file.binary) {
    // Twelve bytes of file header and the eight of the first chunk's header. With these present,
    // the words read below and the subtraction of 20 stay in range.
    if (bytes.size() < 20) return "glb: shorter than its header";
    if (word(bytes, 4) != 2) return "glb: version is not 2";
    if (word(bytes, 8) != bytes.size()) return "glb: stated length is not the file's";
    uint32_t jsonLength = word(bytes, 12);
    if (bytes.substr(16, 4) != "JSON") return "glb: first chunk is not JSON";
    if (jsonLength % 4 != 0 || jsonLength > bytes.size() - 20) return "glb: bad JSON chunk length";
    jsonText = bytes.substr(20, jsonLength);
    size_t next = 20 + size_t{jsonLength};
    // The binary chunk is optional; a file may end after its JSON.
    if (next < bytes.size()) {
      if (bytes.size() - next < 8) return "glb: cut chunk header";
      uint32_t binLength = word(bytes, next);
      // The length is given because the name contains a zero byte, at which a plain literal would
      // end.
      if (bytes.substr(next + 4, 4) != std::string_view("BIN\0", 4)) return "glb: second chunk is not BIN";
      // The chunk must fill the rest of the file exactly, so a third chunk is refused.
      if (binLength % 4 != 0 || binLength != bytes.size() - next - 8) return "glb: bad BIN chunk length";
      // Padding at the chunk's end is kept in the buffer; checkGltf allows for it.
      file.buffer.assign(bytes.substr(next + 8));
    }
  }
  JsonParser parser{jsonText, 0, {}, 0};
  if (!parser.value(file.json)) return parser.problem;
  // The JSON chunk of a .glb is padded with blanks to a multiple of four, so blanks may follow the
  // document, but nothing else.
  parser.space();
  if (parser.at != jsonText.size()) return "JSON: text after the document";
  if (file.json.kind != JsonValue::object) return "JSON: not an object";
  const JsonValue* buffers = file.json.get("buffers");
  // In a text file the data must be embedded in the first buffer's URI. A URI that names another
  // file is refused, not opened.
  if (!file.binary && buffers != nullptr && buffers->size() > 0) {
    const JsonValue* uri = buffers->items[0].get("uri");
    constexpr std::string_view kPrefix = "data:application/octet-stream;base64,";
    if (uri == nullptr || uri->kind != JsonValue::string || !uri->text.starts_with(kPrefix)) {
      return "gltf: buffer is not a base64 data URI";
    }
    if (!decodeBase64(std::string_view(uri->text).substr(kPrefix.size()), file.buffer)) return "gltf: bad base64";
  }
  return "";
}

// Returns at the first broken rule. The order of the parts matters: accessors are measured against
// tested views, and meshes and nodes read the data through tested accessors.
std::string checkGltf(const GltfFile& file) {
  const JsonValue& root = file.json;
  const JsonValue* asset = root.get("asset");
  const JsonValue* version = asset != nullptr ? asset->get("version") : nullptr;
  if (version == nullptr || version->text != "2.0") return "asset.version is not 2.0";

  // Stands in for a list that is missing or no array, so the loops run over nothing and indexes
  // into it fail. It is static because `list` returns a reference to it.
  static const JsonValue kNone = [] {
    JsonValue v;
    v.kind = JsonValue::array;
    return v;
  }();
  auto list = [&](const char* name) -> const JsonValue& {
    const JsonValue* v = root.get(name);
    return v != nullptr && v->kind == JsonValue::array ? *v : kNone;
  };
  const JsonValue& buffers = list("buffers");
  const JsonValue& views = list("bufferViews");
  const JsonValue& accessors = list("accessors");
  const JsonValue& meshes = list("meshes");
  const JsonValue& materials = list("materials");
  const JsonValue& nodes = list("nodes");
  const JsonValue& cameras = list("cameras");
  const JsonValue& scenes = list("scenes");

  if (buffers.size() > 1) return "more than one buffer";
  size_t bufferLength = 0;
  if (buffers.size() == 1) {
    const JsonValue* length = buffers.items[0].get("byteLength");
    if (!wholeNumber(length, 1)) return "buffer without a byteLength";
    bufferLength = static_cast<size_t>(length->value);
    size_t have = file.buffer.size();
    // A .glb pads its chunk to four bytes, so up to three spare bytes are allowed: a byteLength of
    // 10 fits 12 bytes but not 14. Base64 data needs no padding of that kind and must match
    // exactly.
    bool fits = file.binary ? (have >= bufferLength && have - bufferLength < 4) : have == bufferLength;
    if (!fits) return "buffer byteLength is not the data's length";
  } else if (!file.buffer.empty()) {
    return "binary data without a buffer";
  }

  for (const JsonValue& view : views.items) {
    if (!indexIn(view.get("buffer"), buffers.size())) return "buffer view names no buffer";
    const JsonValue* offset = view.get("byteOffset");
    const JsonValue* length = view.get("byteLength");
    // A missing byteOffset means zero. The sum below is taken in doubles, where large values don't
    // wrap around.
    double start = offset != nullptr ? offset->value : 0;
    if ((offset != nullptr && !wholeNumber(offset, 0)) || !wholeNumber(length, 1)) return "bad buffer view range";
    if (start + length->value > static_cast<double>(bufferLength)) return "buffer view passes the buffer's end";
    // The reads below take elements as tightly packed, so a view with a stride would be misread.
    if (view.get("byteStride") != nullptr) return "byteStride is not written";
  }

  // What later checks need of an accessor, kept at the accessor's own index. `data` points into
  // the file's buffer, which must stay unchanged while these are in use.
  struct AccessorInfo {
    size_t count = 0;
    int components = 0;
    int componentType = 0;
    const unsigned char* data = nullptr;
  };
  std::vector<AccessorInfo> infos(accessors.size());
  for (size_t a = 0; a < accessors.size(); ++a) {
    const JsonValue& accessor = accessors.items[a];
    const JsonValue* view = accessor.get("bufferView");
    if (!indexIn(view, views.size())) return "accessor names no buffer view";
    const JsonValue* type = accessor.get("type");
    const JsonValue* componentType = accessor.get("componentType");
    const JsonValue* count = accessor.get("count");
    if (type == nullptr || componentType == nullptr || !wholeNumber(count, 1)) return "accessor without type or count";
    int components = type->text == "SCALAR" ? 1 : type->text == "VEC3" ? 3 : type->text == "VEC4" ? 4 : 0;
    int ct = static_cast<int>(componentType->value);
    // Bytes per component, with 0 for a code that isn't known here.
    int size = ct == 5126 || ct == 5125 ? 4 : ct == 5123 || ct == 5122 ? 2 : ct == 5121 || ct == 5120 ? 1 : 0;
    if (components == 0 || size == 0) return "accessor of an unknown type";
    const JsonValue& v = views.items[static_cast<size_t>(view->value)];
    const JsonValue* viewOffset = v.get("byteOffset");
    const JsonValue* offset = accessor.get("byteOffset");
    // `start` counts from the buffer's beginning, for alignment and reading, while `end` counts
    // from the view's, to compare with its byteLength. Ten VEC3 floats at offset 0 end at 10 * 3 *
    // 4 = 120.
    double start = (viewOffset != nullptr ? viewOffset->value : 0) + (offset != nullptr ? offset->value : 0);
    double end = (offset != nullptr ? offset->value : 0) + count->value * components * size;
    if (end > v.get("byteLength")->value) return "accessor passes its buffer view's end";
    if (std::fmod(start, size) != 0) return "accessor is not aligned to its component size";
    AccessorInfo& info = infos[a];
    info.count = static_cast<size_t>(count->value);
    info.components = components;
    info.componentType = ct;
    info.data = reinterpret_cast<const unsigned char*>(file.buffer.data()) + static_cast<size_t>(start);
    if (ct == 5126) {
      float lo[4] = {}, hi[4] = {};
      // Finds the least and greatest value of each component. The first element sets both, so zero
      // isn't taken for a bound by mistake; in a VEC3 float 7 belongs to component 7 % 3 = 1.
      for (size_t i = 0; i < info.count * static_cast<size_t>(components); ++i) {
        float f;
        std::memcpy(&f, info.data + 4 * i, 4);
        if (!std::isfinite(f)) return "accessor holds a float that is not finite";
        size_t c = i % static_cast<size_t>(components);
        if (i < static_cast<size_t>(components) || f < lo[c]) lo[c] = f;
        if (i < static_cast<size_t>(components) || f > hi[c]) hi[c] = f;
      }
      const JsonValue* min = accessor.get("min");
      const JsonValue* max = accessor.get("max");
      if ((min == nullptr) != (max == nullptr)) return "accessor with min but no max";
      if (min != nullptr) {
        if (min->size() != static_cast<size_t>(components) || max->size() != static_cast<size_t>(components)) {
          return "accessor bounds of the wrong length";
        }
        for (int c = 0; c < components; ++c) {
          // Compared exactly after narrowing to float, so the bounds must be written with enough
          // digits to give back the same float.
          if (static_cast<float>(min->items[static_cast<size_t>(c)].value) != lo[c] ||
              static_cast<float>(max->items[static_cast<size_t>(c)].value) != hi[c]) {
            return "accessor bounds are not the data's";
          }
        }
      }
    }
  }
  // Handles 16-bit and 32-bit indices only. The component type must have been tested before the
  // call, as the indices check does.
  auto accessorValue = [&](const AccessorInfo& info, size_t i) -> uint32_t {
    if (info.componentType == 5123) {
      uint16_t v;
      std::memcpy(&v, info.data + 2 * i, 2);
      return v;
    }
    uint32_t v;
    std::memcpy(&v, info.data + 4 * i, 4);
    return v;
  };

  for (const JsonValue& mesh : meshes.items) {
    const JsonValue* primitives = mesh.get("primitives");
    if (primitives == nullptr || primitives->size() == 0) return "mesh without primitives";
    for (const JsonValue& primitive : primitives->items) {
      const JsonValue* attributes = primitive.get("attributes");
      const JsonValue* position = attributes != nullptr ? attributes->get("POSITION") : nullptr;
      if (!indexIn(position, accessors.size())) return "primitive without POSITION";
      const AccessorInfo& positions = infos[static_cast<size_t>(position->value)];
      if (positions.components != 3 || positions.componentType != 5126) return "POSITION is not float VEC3";
      // Bounds were compared with the data above if present; for positions they must be present.
      if (accessors.items[static_cast<size_t>(position->value)].get("min") == nullptr) return "POSITION without bounds";
      for (const JsonValue& index : attributes->items) {
        if (!indexIn(&index, accessors.size())) return "attribute names no accessor";
        // A vertex takes one entry from every attribute, so their counts must agree with
        // POSITION's.
        if (infos[static_cast<size_t>(index.value)].count != positions.count) return "attributes counted unlike";
      }
      const JsonValue* material = primitive.get("material");
      if (material != nullptr && !indexIn(material, materials.size())) return "primitive names no material";
      const JsonValue* indices = primitive.get("indices");
      if (indices != nullptr) {
        if (!indexIn(indices, accessors.size())) return "indices name no accessor";
        const AccessorInfo& info = infos[static_cast<size_t>(indices->value)];
        if (info.components != 1 || (info.componentType != 5123 && info.componentType != 5125)) {
          return "indices are not unsigned integers";
        }
        // Three indices make a triangle.
        if (info.count % 3 != 0) return "index count is not a multiple of three";
        for (size_t i = 0; i < info.count; ++i) {
          // For 24 vertices the highest index allowed is 23.
          if (accessorValue(info, i) >= positions.count) return "index past the last vertex";
        }
      }
    }
  }

  // zfar is optional in glTF, but some viewers (Castle's) refuse a camera
  // without one: every camera here has a finite far plane past its near one.
  for (const JsonValue& camera : cameras.items) {
    const JsonValue* perspective = camera.get("perspective");
    if (perspective == nullptr) return "camera is not perspective";
    const JsonValue* znear = perspective->get("znear");
    const JsonValue* zfar = perspective->get("zfar");
    if (znear == nullptr || znear->kind != JsonValue::number || !(znear->value > 0))
      return "camera without a positive znear";
    if (zfar == nullptr || zfar->kind != JsonValue::number || !std::isfinite(zfar->value) ||
        !(zfar->value > znear->value)) {
      return "camera without a finite zfar past its znear";
    }
  }

  for (const JsonValue& node : nodes.items) {
    const JsonValue* mesh = node.get("mesh");
    if (mesh != nullptr && !indexIn(mesh, meshes.size())) return "node names no mesh";
    const JsonValue* camera = node.get("camera");
    if (camera != nullptr && !indexIn(camera, cameras.size())) return "node names no camera";
    const JsonValue* rotation = node.get("rotation");
    if (rotation != nullptr) {
      if (rotation->size() != 4) return "node rotation is not four numbers";
      double norm = 0;
      for (const JsonValue& q : rotation->items) norm += q.value * q.value;
      // The tolerance leaves room for rounded decimals: 0, 0, 0.7071068, 0.7071068 has a length of
      // about 1.00000003 and passes.
      if (std::fabs(std::sqrt(norm) - 1) > 1e-6) return "node rotation is not a unit quaternion";
    }
    const JsonValue* extensions = node.get("extensions");
    const JsonValue* instancing = extensions != nullptr ? extensions->get("EXT_mesh_gpu_instancing") : nullptr;
    if (instancing != nullptr) {
      if (mesh == nullptr) return "instanced node without a mesh";
      const JsonValue* attributes = instancing->get("attributes");
      if (attributes == nullptr || attributes->items.empty()) return "instanced node without attributes";
      // Zero means that no attribute has been seen yet. It can't be a real count, because
      // accessors with fewer than one element were refused above.
      size_t count = 0;
      for (size_t k = 0; k < attributes->items.size(); ++k) {
        const std::string& name = attributes->keys[k];
        const JsonValue& index = attributes->items[k];
        if (!indexIn(&index, accessors.size())) return "instance attribute names no accessor";
        const AccessorInfo& info = infos[static_cast<size_t>(index.value)];
        if (count == 0) count = info.count;
        if (info.count != count) return "instance attributes counted unlike";
        // Tested before the rotations are read, because the copy below takes 16 bytes per element
        // as four floats.
        if (info.componentType != 5126) return "instance attribute is not float";
        if (name == "ROTATION") {
          if (info.components != 4) return "instance rotations are not VEC4";
          for (size_t i = 0; i < info.count; ++i) {
            float q[4];
            std::memcpy(q, info.data + 16 * i, 16);
            // Summed in doubles, so that the test measures the stored floats and not rounding of
            // its own.
            double norm =
                std::sqrt(double{q[0]} * q[0] + double{q[1]} * q[1] + double{q[2]} * q[2] + double{q[3]} * q[3]);
            if (std::fabs(norm - 1) > 1e-6) return "instance rotation is not a unit quaternion";
          }
        } else if (info.components != 3) {
          return "instance translations and scales are not VEC3";
        }
      }
      // glTF requires a file to name the extensions it uses, so a node with instancing is not
      // enough by itself.
      const JsonValue* used = root.get("extensionsUsed");
      bool listed = false;
      if (used != nullptr) {
        for (const JsonValue& name : used->items) listed = listed || name.text == "EXT_mesh_gpu_instancing";
      }
      if (!listed) return "instancing is not listed among the extensions used";
    }
  }
  // The document must name a scene to show, which glTF itself leaves optional.
  if (!indexIn(root.get("scene"), scenes.size())) return "no scene";
  for (const JsonValue& scene : scenes.items) {
    const JsonValue* sceneNodes = scene.get("nodes");
    if (sceneNodes == nullptr) return "scene without nodes";
    for (const JsonValue& n : sceneNodes->items) {
      if (!indexIn(&n, nodes.size())) return "scene names no node";
    }
  }
  return "";
}

// Checks the document only if it could be read, and otherwise returns the reader's problem.
std::string checkGltfBytes(std::string_view bytes) {
  GltfFile file;
  std::string problem = readGltf(bytes, file);
  return problem.empty() ? checkGltf(file) : problem;
}
