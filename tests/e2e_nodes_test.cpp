// -nodes TABLE and -columns through the real binary: refused tables leave
// the output as it was, a table changes no byte of the formats that do not
// show names, and the VRML world, the page and the glTF worlds show the
// names and colours (glTF as JSON text, the page its shown columns
// gzip'd).

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/sha256.h"
#include "gltf/gltf_document.h"
#include "scene/scene_palette.h"
#include "support/gltf_checks.h"
#include "support/gunzip.h"
#include "support/launch.h"
#include "support/test_support.h"

namespace {

constexpr const char* kLayout = "3 2\n0 0 0 2 3\n1 0 0 1\n0 1 0 1\n";
constexpr const char* kSentinel = "an older file\n";
const std::string kData = VANTREL_TEST_DATA;  // tests/e2e

std::string tableHead(std::string_view layout) {
  Sha256 hash;
  hash.add(layout.data(), layout.size());
  return "# layout sha256:" + hash.hexDigest() + " g.uugxyz\n";
}

Result runIn(const ScratchDir& dir, const std::vector<std::string>& words) {
  Launch launch{dir.path(), words};
  launch.captureStderr = true;
  return run(launch);
}

struct TableCase {
  std::string name;
  std::string table;
  std::vector<std::string> words;  // after -in g.uugxyz -nodes t.tsv
  std::string out;                 // the one line printed
  std::string tablePath = "t.tsv";
  std::string layout = kLayout;
};

// A layout of `nodes` nodes at the origin, without edges.
std::string pointsLayout(int32_t nodes) {
  std::string text = std::to_string(nodes) + " 0\n";
  for (int32_t i = 0; i < nodes; ++i) text += "0 0 0\n";
  return text;
}

// A header of `columns` columns c0, c1, ... and one row of as many fields.
std::string wideTable(int columns) {
  std::string header, row;
  for (int c = 0; c < columns; ++c) {
    header += (c > 0 ? "\tc" : "c") + std::to_string(c);
    row += c > 0 ? "\tx" : "x";
  }
  return header + "\n" + row + "\n";
}

TEST(EndToEndNodes, RefusedTablesLeaveTheOutputAlone) {
  const std::string head = tableHead(kLayout);
  const TableCase cases[] = {
      {"missing rows",
       head + "index\tlabel\n0\ta\n1\tb\n",
       {"-out", "g.html"},
       "t.tsv: file ends after 2 rows, the layout has 3 nodes\n"},
      {"another layout",
       "# layout sha256:" + std::string(64, 'f') + " old.uugxyz\nlabel\na\nb\nc\n",
       {"-out", "g.html"},
       "t.tsv:1: the table belongs to another layout (old.uugxyz), not to g.uugxyz\n"},
      {"repeated key", "index\tlabel\n0\ta\n1\tb\n1\tc\n", {"-out", "g.wrl"}, "t.tsv:4: index 1 is given twice\n"},
      {"bad UTF-8", "label\na\n\xff\nc\n", {"-out", "g.glb"}, "t.tsv:3: field 1 is not UTF-8 text\n"},
      {"unknown column",
       "label\na\nb\nc\n",
       {"-columns", "label,secret", "-out", "g.stl"},
       "t.tsv: no column secret; the columns are: label\n"},
      // A device that never ends its first line is refused at it, not read
      // until memory runs out.
      {"a first line that never ends",
       "",
       {"-out", "g.wrl"},
       "/dev/zero:1: field 1 is longer than 4096 bytes\n",
       "/dev/zero"},
      // A wide header over a big layout: the rows missing are found without
      // room for every node's fields (here 40 GB of them).
      {"a wide header, one row, a million nodes",
       wideTable(20000),
       {"-out", "g.wrl"},
       "t.tsv: file ends after 1 rows, the layout has 1000000 nodes\n",
       "t.tsv",
       pointsLayout(1000000)},
      {"every row ends in a tab: not R's row names",
       "label\tw\na\t1\t\nb\t2\t\nc\t3\t\n",
       {"-out", "g.html"},
       "t.tsv:2: row has 3 fields, the header has 2\n"},
  };
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool outputExists : {false, true}) {
      ScratchDir dir;
      dir.write("g.uugxyz", c.layout);
      if (c.tablePath == "t.tsv") dir.write("t.tsv", c.table);
      const std::string output = c.words.back();
      if (outputExists) dir.write(output, kSentinel);
      std::vector<std::string> words = {"-in", "g.uugxyz", "-nodes", c.tablePath};
      words.insert(words.end(), c.words.begin(), c.words.end());
      // Within a minute and (outside sanitizer builds, which reserve far
      // more address space) 2 GiB: a reader that holds what it should not
      // fails here instead of filling the machine's memory.
      Launch launch{dir.path(), words};
      launch.captureStderr = true;
      launch.timeLimitSeconds = 60;
#ifndef VANTREL_SANITIZED
      launch.addressSpaceLimit = rlim_t{2} << 30;
#endif
      Result r = run(launch);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, c.out);
      if (outputExists) {
        EXPECT_EQ(readFile(dir.path() + "/" + output), kSentinel);
      } else {
        EXPECT_FALSE(fileExists(dir.path() + "/" + output));
      }
    }
  }
  ScratchDir dir;
  dir.write("g.uugxyz", kLayout);
  Result missing = runIn(dir, {"-in", "g.uugxyz", "-nodes", "none.tsv", "-out", "g.html"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "none.tsv: cannot open the file: No such file or directory.\n");
  EXPECT_FALSE(fileExists(dir.path() + "/g.html"));
}

// vantrel-layout replaces a pair (layout and table) by renaming while a run
// reads it: the run stops after reading the layout, the pair is replaced by
// another graph's of as many nodes, and the table, which names the new
// layout, must be checked against the bytes the run read, on one thread and
// on several.
TEST(EndToEndNodes, APairReplacedWhileItIsReadIsRefused) {
  constexpr const char* kOther = "3 0\n5 5 5\n6 5 5\n5 6 5\n";
  const std::string tableOf = "label\na\nb\nc\n";
  for (const char* threads : {"1", "4"}) {
    for (bool replaced : {false, true}) {
      SCOPED_TRACE(std::string(threads) + (replaced ? " thread(s), replaced" : " thread(s), left alone"));
      ScratchDir dir;
      dir.write("g.uugxyz", kLayout);
      dir.write("t.tsv", tableHead(kLayout) + tableOf);
      Pause pause(dir.path(), "VANTREL_TEST_PAUSE_AFTER_LAYOUT");
      Launch launch{dir.path(), {"-in", "g.uugxyz", "-nodes", "t.tsv", "-out", "g.wrl", "-threads", threads}};
      launch.captureStderr = true;
      launch.environment = {pause.setting()};
      Child child = start(launch);
      int fifo = -1;
      ASSERT_TRUE(pause.reached(child, fifo)) << "the run never paused after reading the layout";
      if (replaced) {
        const std::string layout = dir.write("new.uugxyz", kOther);
        const std::string table = dir.write("new.tsv", tableHead(kOther) + "label\nx\ny\nz\n");
        ASSERT_EQ(rename(layout.c_str(), (dir.path() + "/g.uugxyz").c_str()), 0);
        ASSERT_EQ(rename(table.c_str(), (dir.path() + "/t.tsv").c_str()), 0);
      }
      Pause::resume(fifo);
      Result r = finish(child);
      if (replaced) {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "t.tsv:1: the table belongs to another layout (g.uugxyz), not to g.uugxyz\n");
        EXPECT_FALSE(fileExists(dir.path() + "/g.wrl"));
      } else {
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_TRUE(fileExists(dir.path() + "/g.wrl"));
      }
    }
  }
}

TEST(EndToEndNodes, WorldsWithoutNamesAreTheSameBytes) {
  ScratchDir dir;
  dir.write("g.uugxyz", kLayout);
  dir.write("t.tsv", tableHead(kLayout) + "index\tid\tname\tlabel\n0\t1\ta\tA\n1\t2\tb\tB\n2\t3\tc\tC\n");
  for (std::string extension : {".stl"}) {
    SCOPED_TRACE(extension);
    Result plain = runIn(dir, {"-in", "g.uugxyz", "-showlabel", "true", "-out", "plain" + extension});
    Result named =
        runIn(dir, {"-in", "g.uugxyz", "-showlabel", "true", "-nodes", "t.tsv", "-out", "named" + extension});
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(named.status, 0);
    EXPECT_EQ(named.out + named.err, "");
    EXPECT_EQ(readFile(dir.path() + "/named" + extension), readFile(dir.path() + "/plain" + extension));
  }
}

TEST(EndToEndNodes, WorldsShowNamesAndColours) {
  // tests/e2e/tables/small.names.tsv: "Éponine", a name with quotes, a
  // backslash, a newline, a tab and a NUL, a node without a name, and two
  // communities. The worlds as regenerate.sh makes them.
  struct Case {
    std::vector<std::string> words;
    std::string world;
  };
  const Case cases[] = {
      {{"-showlabel", "true"}, "small-named"},
      {{}, "small-coloured"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.world);
    ScratchDir dir;
    std::filesystem::copy_file(kData + "/layouts/small.uugxyz", dir.path() + "/g.uugxyz");
    std::vector<std::string> words{"-in", "g.uugxyz", "-nodes", kData + "/tables/small.names.tsv"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    Result r = runIn(dir, words);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(readFile(dir.path() + "/g.wrl"), readFile(kData + "/worlds/" + c.world + ".wrl"));
  }
  const std::string named = readFile(kData + "/worlds/small-named.wrl");
  EXPECT_NE(named.find("string [ \"\xc3\x89ponine\" ]"), std::string::npos);
  EXPECT_NE(named.find("string [ \"say \\\"hi\\\" \\\\ back slash  end\" ]"), std::string::npos);
  EXPECT_NE(named.find("string [ \"2\" ]"), std::string::npos);
  EXPECT_NE(named.find("diffuseColor 0.901961 0.623529 0.000000\n"), std::string::npos);  // #e69f00
  EXPECT_NE(named.find("diffuseColor 0.337255 0.705882 0.913725\n"), std::string::npos);  // #56b4e9
}

TEST(EndToEndNodes, AWorldWithoutNamesOrColoursIsTheSameBytes) {
  // Only index and id: no name, no column to colour by.
  ScratchDir dir;
  dir.write("g.uugxyz", kLayout);
  dir.write("t.tsv", tableHead(kLayout) + "index\tid\tnote\n0\t1\tx\n1\t2\ty\n2\t3\tz\n");
  Result plain = runIn(dir, {"-in", "g.uugxyz", "-showlabel", "true", "-out", "plain.wrl"});
  Result named = runIn(dir, {"-in", "g.uugxyz", "-showlabel", "true", "-nodes", "t.tsv", "-out", "named.wrl"});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(named.status, 0);
  EXPECT_EQ(readFile(dir.path() + "/named.wrl"), readFile(dir.path() + "/plain.wrl"));
}

TEST(EndToEndNodes, EveryThreadCountWritesTheSameNamedBytes) {
  // Past one chunk of spheres and of edges, names of every length and a
  // column of many categories.
  constexpr int kNodes = 3000;
  std::string layout = std::to_string(kNodes) + " 0\n", table = "index\tlabel\tcommunity\n";
  for (int i = 0; i < kNodes; ++i) {
    layout += std::to_string(i % 17) + " " + std::to_string(i % 23) + " " + std::to_string(i % 29) + " " +
              std::to_string((i + 1) % kNodes + 1) + "\n";
    table += std::to_string(i) + "\tn" + std::string(static_cast<size_t>(i % 7), i % 2 ? '"' : '\\') + "\t" +
             std::to_string(i % 41) + "\n";
  }
  ScratchDir dir;
  dir.write("g.uugxyz", layout);
  dir.write("t.tsv", table);
  const std::vector<std::string> words{"-in", "g.uugxyz", "-nodes", "t.tsv", "-showlabel", "true", "-out", "g.wrl"};
  auto withThreads = [&](const std::string& threads) {
    std::vector<std::string> all = words;
    all.insert(all.end(), {"-threads", threads});
    Result r = runIn(dir, all);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return readFile(dir.path() + "/g.wrl");
  };
  const std::string one = withThreads("1");
  EXPECT_NE(one.find("string [ \"n\\\"\\\"\\\"\" ]"), std::string::npos);  // node 3's three quotes
  EXPECT_NE(one.find("string [ \"n\\\\\\\\\" ]"), std::string::npos);      // node 2's two backslashes
  for (const char* threads : {"2", "3", "8"}) {
    SCOPED_TRACE(threads);
    EXPECT_TRUE(withThreads(threads) == one);
  }
}

// The text of a page's node table: its blocks of class vantrel-table
// joined, base64 decoded and gunzip'd.
std::string pageTableText(const std::string& page) {
  const std::string open = "<script type=\"application/octet-stream\" class=\"vantrel-table\">";
  std::string base64;
  for (size_t at = 0; (at = page.find(open, at)) != std::string::npos;) {
    at += open.size();
    const size_t end = page.find("</script>", at);
    base64 += page.substr(at, end - at);
  }
  std::string bytes;
  unsigned group = 0;
  int bits = 0;
  for (char c : base64) {
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const char* found = c != '\0' ? std::strchr(alphabet, c) : nullptr;
    if (found == nullptr) continue;  // padding
    group = (group << 6) | static_cast<unsigned>(found - alphabet);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>((group >> bits) & 255);
    }
  }
  return gunzip(bytes);
}

TEST(EndToEndNodes, APageHoldsItsShownColumnsGzipd) {
  ScratchDir dir;
  dir.write("g.uugxyz", kLayout);
  dir.write("t.tsv", tableHead(kLayout) +
                         "index\tid\tname\tlabel\tsecret\tdegree\tcommunity\n"
                         "0\t1\ta\t</script><img src=x onerror=alert(1)>\tprivate-0\t2\t0\n"
                         "1\t2\tb\t\ts1\t1\t0\n"
                         "2\t3\tc\t\"q\\\\\\t\ts2\t1\t1\n");
  Result r =
      runIn(dir, {"-in", "g.uugxyz", "-nodes", "t.tsv", "-columns", "name,label,community,degree", "-out", "g.html"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string page = readFile(dir.path() + "/g.html");
  // Degree is left out (the page counts the neighbours), as are the names:
  // the page takes them from label, then name.
  const std::string text = pageTableText(page);
  // Each column's fields a line, the column ended by a NUL; a backslash
  // doubled.
  static constexpr char kText[] =
      "a\nb\nc\0"
      "</script><img src=x onerror=alert(1)>\n\n\"q\\\\\t\0"
      "0\n0\n1\0";
  EXPECT_EQ(text, std::string(kText, sizeof kText - 1));
  const std::string block = "<script type=\"application/json\" id=\"vantrel-nodes\">{\"rows\":3,\"bytes\":";
  const size_t at = page.find(block);
  ASSERT_NE(at, std::string::npos);
  const std::string rest =
      ",\"columns\":[\"name\",\"label\",\"community\"],\"nameColumns\":[1,0],\"palette\":[\"#e69f00\"";
  EXPECT_EQ(page.substr(page.find(',', at + block.size()), rest.size()), rest);
  EXPECT_EQ(page.find("<img"), std::string::npos);
  EXPECT_EQ(text.find("private-0"), std::string::npos);  // a column left out by -columns
  // A table of no columns the page shows: an empty stream.
  r = runIn(dir, {"-in", "g.uugxyz", "-nodes", "t.tsv", "-columns", "degree", "-out", "d.html"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(pageTableText(readFile(dir.path() + "/d.html")), "");
}

// A node without a display name (no label, no name) keeps its index as its
// name; the others' names go through JSON's escapes and come back as they
// were written in the table (here in vantrel-layout's escapes).
const std::string kHostile = "</script><img src=x onerror=alert(1)>";
const std::string kTricky = "q\"\\\t\n\xc3\x89ponine";  // q " \ tab newline Éponine
const char* const kTrickyInTable = "q\"\\\\\\t\\n\xc3\x89ponine";

// A table of `nodes` rows: node 0 hostile, node 1 nameless, node 2 tricky,
// the others "n<i>"; community i % 3.
std::string namedTable(std::string_view layout, int nodes) {
  std::string table = tableHead(layout) + "index\tid\tname\tlabel\tcommunity\n";
  for (int i = 0; i < nodes; ++i) {
    const std::string label = i == 0 ? kHostile : i == 1 ? "" : i == 2 ? kTrickyInTable : "n" + std::to_string(i);
    table += std::to_string(i) + "\t" + std::to_string(i + 1) + "\t" + (i == 1 ? "" : "k" + std::to_string(i)) + "\t" +
             label + "\t" + std::to_string(i % 3) + "\n";
  }
  return table;
}

std::string expectedName(int i) {
  return i == 0 ? kHostile : i == 1 ? "1" : i == 2 ? kTricky : "n" + std::to_string(i);
}

// The linear colour factors glTF holds for a palette colour "#rrggbb".
std::vector<float> linearOf(std::string_view hex) {
  std::vector<float> linear;
  for (size_t k = 0; k < 3; ++k) {
    linear.push_back(gltfLinearColour(std::stoi(std::string(hex.substr(1 + 2 * k, 2)), nullptr, 16) / 255.0));
  }
  return linear;
}

// The world's file read and checked whole (lengths, offsets, padding).
GltfFile readWorld(const std::string& path) {
  const std::string bytes = readFile(path);
  GltfFile file;
  EXPECT_EQ(readGltf(bytes, file), "");
  EXPECT_EQ(checkGltf(file), "");
  EXPECT_EQ(bytes.find("<img"), std::string::npos);  // '<' is always escaped
  return file;
}

TEST(EndToEndNodes, GltfSpheresAreNamedAndCarryTheirRows) {
  ScratchDir dir;
  dir.write("g.uugxyz", kLayout);
  dir.write("t.tsv", namedTable(kLayout, 3));
  for (std::string extension : {".glb", ".gltf"}) {
    SCOPED_TRACE(extension);
    Result r = runIn(dir, {"-in", "g.uugxyz", "-nodes", "t.tsv", "-out", "g" + extension});
    ASSERT_EQ(r.status, 0) << r.out;
    const GltfFile f = readWorld(dir.path() + "/g" + extension);
    const JsonValue& nodes = *f.json.get("nodes");
    ASSERT_EQ(nodes.size(), 3u + 2u + 1u);  // spheres, edges, camera
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      const JsonValue& node = nodes.items[size_t(i)];
      EXPECT_EQ(node.get("name")->text, expectedName(i));
      const JsonValue* extras = node.get("extras");
      ASSERT_NE(extras, nullptr);
      EXPECT_EQ(extras->get("index")->value, i);
      EXPECT_EQ(extras->get("name")->text, expectedName(i));
      const JsonValue* columns = extras->get("columns");
      ASSERT_NE(columns, nullptr);
      EXPECT_EQ(columns->keys, (std::vector<std::string>{"index", "id", "name", "label", "community"}));
      EXPECT_EQ(columns->get("index")->text, std::to_string(i));
      EXPECT_EQ(columns->get("label")->text, i == 1 ? "" : expectedName(i));
      EXPECT_EQ(columns->get("community")->text, std::to_string(i % 3));
    }
    EXPECT_EQ(nodes.items[3].get("name")->text, "0-1");  // edges keep their indices
    EXPECT_EQ(nodes.items[3].get("extras"), nullptr);
    // Coloured by community, one material (and sphere mesh) per colour:
    // three communities of one node each, in order of first appearance.
    const JsonValue& meshes = *f.json.get("meshes");
    const JsonValue& materials = *f.json.get("materials");
    ASSERT_EQ(materials.size(), 3u + 1u);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      const JsonValue& mesh = meshes.items[size_t(nodes.items[size_t(i)].get("mesh")->value)];
      EXPECT_EQ(mesh.get("name")->text, "sphere");
      const JsonValue& material = materials.items[size_t(mesh.get("primitives")->items[0].get("material")->value)];
      EXPECT_EQ(material.get("name")->text, "node " + std::string(kCategoryPalette[i]));
      const JsonValue& factor = *material.get("pbrMetallicRoughness")->get("baseColorFactor");
      const std::vector<float> want = linearOf(kCategoryPalette[i]);
      for (size_t k = 0; k < 3; ++k) EXPECT_EQ(float(factor.items[k].value), want[k]);
      EXPECT_EQ(factor.items[3].value, 0.5);  // as translucent as without colours
      EXPECT_EQ(material.get("alphaMode")->text, "BLEND");
    }
    EXPECT_EQ(materials.items[3].get("name")->text, "edge");
  }
  // -columns chooses what a row carries.
  Result r = runIn(dir, {"-in", "g.uugxyz", "-nodes", "t.tsv", "-columns", "label", "-out", "l.glb"});
  ASSERT_EQ(r.status, 0) << r.out;
  const GltfFile f = readWorld(dir.path() + "/l.glb");
  EXPECT_EQ(f.json.get("nodes")->items[0].get("extras")->get("columns")->keys, std::vector<std::string>{"label"});
  // Without a column to colour by, the one colour of a world without a table.
  EXPECT_EQ(f.json.get("meshes")->size(), 2u);
  EXPECT_EQ(f.json.get("materials")->items[0].get("name")->text, "node");
}

TEST(EndToEndNodes, InstancedGltfSpheresCarryNamesAndRowsInNodeOrder) {
  // One sphere past the threshold, without edges, in ranges of rows.
  const int nodes = int(kGltfInstancingThreshold) + 1;
  std::string layout = std::to_string(nodes) + " 0\n";
  for (int i = 0; i < nodes; ++i) layout += std::to_string(i % 150) + " " + std::to_string(i / 150) + " 0\n";
  ScratchDir dir;
  dir.write("g.uugxyz", layout);
  dir.write("t.tsv", namedTable(layout, nodes));
  for (std::string extension : {".glb", ".gltf"}) {
    SCOPED_TRACE(extension);
    std::string one;
    for (std::string threads : {"1", "3"}) {
      Result r = runIn(dir, {"-in", "g.uugxyz", "-nodes", "t.tsv", "-threads", threads, "-out", "g" + extension});
      ASSERT_EQ(r.status, 0) << r.out;
      if (one.empty()) {
        one = readFile(dir.path() + "/g" + extension);
      } else {
        EXPECT_TRUE(readFile(dir.path() + "/g" + extension) == one) << "threads " << threads;
      }
    }
    const GltfFile f = readWorld(dir.path() + "/g" + extension);
    const JsonValue& spheres = f.json.get("nodes")->items[0];
    ASSERT_NE(spheres.get("extensions"), nullptr);
    EXPECT_EQ(spheres.get("name")->text, "spheres");
    const JsonValue* extras = spheres.get("extras");
    ASSERT_NE(extras, nullptr);
    const JsonValue& names = *extras->get("names");
    ASSERT_EQ(names.size(), size_t(nodes));
    const JsonValue& columns = *extras->get("columns");
    EXPECT_EQ(columns.keys, (std::vector<std::string>{"index", "id", "name", "label", "community"}));
    for (int i : {0, 1, 2, 3, 2047, 2048, 16384, nodes - 1}) {
      SCOPED_TRACE(i);
      EXPECT_EQ(names.items[size_t(i)].text, expectedName(i));
      EXPECT_EQ(columns.get("index")->items[size_t(i)].text, std::to_string(i));
      EXPECT_EQ(columns.get("label")->items[size_t(i)].text, i == 1 ? "" : expectedName(i));
    }
    for (const JsonValue& column : columns.items) EXPECT_EQ(column.size(), size_t(nodes));
    // Each instance's colour, community i % 3's, tints one white material.
    const JsonValue& attributes = *spheres.get("extensions")->get("EXT_mesh_gpu_instancing")->get("attributes");
    ASSERT_NE(attributes.get("_COLOR_0"), nullptr);
    const JsonValue& accessor = f.json.get("accessors")->items[size_t(attributes.get("_COLOR_0")->value)];
    EXPECT_EQ(accessor.get("type")->text, "VEC3");
    EXPECT_EQ(accessor.get("count")->value, nodes);
    const JsonValue& view = f.json.get("bufferViews")->items[size_t(accessor.get("bufferView")->value)];
    const char* colours = f.buffer.data() + size_t(view.get("byteOffset")->value);
    for (int i : {0, 1, 2, 3, 16384, nodes - 1}) {
      SCOPED_TRACE(i);
      float got[3];
      std::memcpy(got, colours + 12 * size_t(i), 12);
      EXPECT_EQ(std::vector<float>(got, got + 3), linearOf(kCategoryPalette[i % 3]));
    }
    const JsonValue& material = f.json.get("materials")->items[0];
    const JsonValue& factor = *material.get("pbrMetallicRoughness")->get("baseColorFactor");
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(factor.items[k].value, k < 3 ? 1.0 : 0.5);
  }
  // Into a pipe the rows take the other way through the emitter: the same
  // bytes.
  Launch launch{dir.path(), {"-in", "g.uugxyz", "-nodes", "t.tsv", "-threads", "3", "-format", "glb", "-out", "-"}};
  Result piped = run(launch);
  EXPECT_EQ(piped.status, 0);
  EXPECT_TRUE(piped.out == readFile(dir.path() + "/g.glb"));
}

TEST(EndToEndNodes, ColumnsWithoutATableAreWarnedAbout) {
  ScratchDir dir;
  dir.write("g.uugxyz", kLayout);
  Result r = runIn(dir, {"-in", "g.uugxyz", "-columns", "label"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "vantrel: warning: -columns is ignored without -nodes\n");
}

}  // namespace

namespace {

// A large table through the binary: read in pieces on the workers, its
// columns deflated there, the layout hashed from the start of the run; the
// page is the same for every thread count, and a bad row late in the table
// is refused with the same line.
TEST(EndToEndNodes, EveryThreadCountWritesTheSamePageWithATable) {
  ScratchDir dir;
  constexpr int kNodes = 80000;
  std::string layout = std::to_string(kNodes) + " 0\n";
  for (int i = 0; i < kNodes; ++i) layout += std::to_string(i % 400) + " " + std::to_string(i / 400) + " 0\n";
  dir.write("g.uugxyz", layout);
  std::string table = tableHead(layout) + "index\tid\tname\tlabel\tkind\tdegree\tcommunity\n";
  for (int i = 0; i < kNodes; ++i) {
    table += std::to_string(i) + "\t" + std::to_string(i + 1) + "\tn" + std::to_string(i) + "\tperson " +
             std::to_string(i * 7919 % 100003) + (i % 1000 == 0 ? "\\twith a tab" : "") + "\tk" +
             std::to_string(i % 9) + "\t0\t" + std::to_string(i % 13) + "\n";
  }
  dir.write("t.tsv", table);
  std::string bad = table;
  bad.insert(bad.rfind("\n", bad.size() - 2000) + 1, "7\tx\n");
  dir.write("bad.tsv", bad);
  const std::string cores = std::to_string(std::max(1u, std::thread::hardware_concurrency()));
  std::string want, refused;
  for (const std::string& threads : {std::string("1"), std::string("2"), std::string("3"), cores}) {
    SCOPED_TRACE(threads);
    Result r = runIn(dir, {"-in", "g.uugxyz", "-nodes", "t.tsv", "-out", "g.html", "-threads", threads});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string page = readFile(dir.path() + "/g.html");
    if (want.empty()) want = page;
    EXPECT_TRUE(page == want);
    Result failed = runIn(dir, {"-in", "g.uugxyz", "-nodes", "bad.tsv", "-out", "b.html", "-threads", threads});
    EXPECT_EQ(failed.status, 1);
    if (refused.empty()) refused = failed.out;
    EXPECT_EQ(failed.out, refused);
  }
  EXPECT_NE(refused.find("bad.tsv:"), std::string::npos) << refused;
  EXPECT_NE(refused.find(": row has 2 fields, the header has 7\n"), std::string::npos) << refused;
  EXPECT_NE(pageTableText(want).find("person 7919\nperson"), std::string::npos);
}

}  // namespace
