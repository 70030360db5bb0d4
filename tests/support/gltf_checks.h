#pragma once

// A structural check of a glTF 2.0 file as this program writes it, for the
// tests and the fuzz targets: no library, no allocation per number, no
// dependence on the writer's code.
//
// readGltf() takes the bytes of a .glb or .gltf file (the buffer of a .gltf
// file must be a base64 data URI) and returns the parsed JSON and the binary
// buffer, or a one-line problem. checkGltf() then checks what a reader
// relies on:
// - the JSON follows RFC 8259 and every number in it is finite;
// - asset.version is "2.0", every index names an object that exists;
// - the buffer's byteLength is the binary chunk's (or data URI's) length,
//   every buffer view lies inside the buffer, every accessor inside its view,
//   with its offset aligned to its component size;
// - every float of every accessor is finite, every index below its
//   primitive's vertex count, POSITION min and max equal to the data's;
// - every instanced node's attributes are counted alike, its rotations are
//   unit quaternions.
// Returns an empty string when all holds.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct JsonValue {
  enum Kind { null, boolean, number, string, array, object } kind = null;
  bool flag = false;
  double value = 0;
  std::string text;
  std::vector<JsonValue> items;   // array elements, or object member values
  std::vector<std::string> keys;  // object member names, one per item, in order

  const JsonValue* get(std::string_view key) const {
    if (kind != object) return nullptr;
    for (size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] == key) return &items[i];
    }
    return nullptr;
  }
  size_t size() const { return kind == array ? items.size() : 0; }
};

struct GltfFile {
  JsonValue json;
  std::string buffer;  // the binary buffer (GLB chunk or decoded data URI); may be empty
  bool binary = false;
};

// Parses the container and the JSON; returns the problem, or "" and fills `file`.
std::string readGltf(std::string_view bytes, GltfFile& file);

// The checks above on a parsed file; returns the first problem, or "".
std::string checkGltf(const GltfFile& file);

// Both steps in one.
std::string checkGltfBytes(std::string_view bytes);

// Pieces of the reading that tests use on their own.
namespace gltf_check_detail {

// Decodes padded base64 text; false on any other character or length.
bool decodeBase64(std::string_view text, std::string& out);

// The little-endian 32-bit word at `at` of `bytes`.
uint32_t word(std::string_view bytes, size_t at);

}  // namespace gltf_check_detail
