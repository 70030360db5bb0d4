// -edges TABLE and -edgecolumns through the real binary: every refusal is
// one line, status 1, and leaves an existing output as it was (bytes and
// time); vantrel-layout's own tables of a directed and an undirected graph
// are taken; the formats that show no edge table keep their bytes.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <sstream>
#include <thread>
#include <utility>
#include <functional>
#include <string>
#include <vector>

#include "base/sha256.h"
#include "support/gunzip.h"
#include "support/launch.h"
#include "support/test_support.h"

namespace {

// Three nodes; node 0 lists 1 and 2, each of them lists 0.
constexpr const char* kLayout = "3 2\n0 0 0 2 3\n1 0 0 1\n0 1 0 1\n";
constexpr const char* kSentinel = "an older file\n";
const std::string kEdges = std::string(VANTREL_TEST_DATA) + "/edges/";

std::string edgeHead(const char* direction, std::string_view layout = kLayout) {
  Sha256 hash;
  hash.add(layout.data(), layout.size());
  return std::string("# ") + direction + " layout sha256:" + hash.hexDigest() + " g.uugxyz\n";
}

Result runIn(const ScratchDir& dir, const std::vector<std::string>& words) {
  Launch launch{dir.path(), words};
  launch.captureStderr = true;
  return run(launch);
}

struct Refusal {
  std::string name;
  std::string table;
  std::vector<std::string> words;  // after -in g.uugxyz -edges e.tsv
  std::string out;                 // the one line printed
};

timespec modifiedTime(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0);
  return info.st_mtim;
}

TEST(EndToEndEdges, RefusedTablesLeaveTheOutputAlone) {
  const std::string directed = edgeHead("directed") + "source\ttarget\n";
  const std::string undirected = edgeHead("undirected") + "source\ttarget\n";
  const Refusal cases[] = {
      {"another layout",
       "# directed layout sha256:" + std::string(64, 'f') + " old.uugxyz\nsource\ttarget\n0\t1\n0\t2\n",
       {"-out", "g.html"},
       "e.tsv:1: the edge table belongs to another layout (old.uugxyz), not to g.uugxyz\n"},
      // Every other fault waits for the fingerprint's check.
      {"another layout and a bad row",
       "# undirected layout sha256:" + std::string(64, 'f') + " old.uugxyz\nsource\ttarget\n0\t9\n",
       {"-out", "g.html"},
       "e.tsv:1: the edge table belongs to another layout (old.uugxyz), not to g.uugxyz\n"},
      {"a malformed first line",
       "# directed layout sha256:12\nsource\ttarget\n",
       {"-out", "g.wrl"},
       "e.tsv:1: the first line must give the layout's SHA-256 as 64 hex digits after \"# directed "
       "layout sha256:\"\n"},
      {"a node table",
       "# layout sha256:" + std::string(64, 'f') + " g.uugxyz\nindex\n0\n",
       {"-out", "g.wrl"},
       "e.tsv:1: this is a node table, not an edge table\n"},
      {"a pair that is no edge of the layout",
       directed + "0\t1\n0\t2\n2\t1\n",
       {"-out", "g.html"},
       "e.tsv:5: nodes 2 and 1 are not neighbours in the layout\n"},
      {"a layout edge without its row",
       undirected + "0\t1\n",
       {"-out", "g.glb"},
       "e.tsv: no row for the layout's edge between nodes 0 and 2\n"},
      {"an unordered pair twice, undirected",
       undirected + "0\t1\n2\t0\n1\t0\n",
       {"-out", "g.wrl"},
       "e.tsv:5: the edge between 1 and 0 is given twice\n"},
      {"an ordered pair twice, directed",
       directed + "0\t1\n1\t0\n0\t2\n0\t1\n",
       {"-out", "g.wrl"},
       "e.tsv:6: the edge from 0 to 1 is given twice\n"},
      {"a self loop",
       directed + "0\t1\n0\t0\n0\t2\n",
       {"-out", "g.html"},
       "e.tsv:4: source and target are both node 0: a self loop has no row\n"},
      {"an index out of range",
       directed + "0\t3\n",
       {"-out", "g.html"},
       "e.tsv:3: target 3 is not a node index from 0 to 2\n"},
      {"an index that is not a number",
       directed + "-1\t0\n",
       {"-out", "g.html"},
       "e.tsv:3: source -1 is not a node index from 0 to 2\n"},
      {"a field over 4 KiB",
       edgeHead("directed") + "source\ttarget\tw\n0\t1\t" + std::string(4097, 'w') + "\n",
       {"-out", "g.stl"},
       "e.tsv:3: field 3 is longer than 4096 bytes\n"},
      {"a row of the wrong width",
       edgeHead("directed") + "source\ttarget\tw\n0\t1\t1\n0\t2\n",
       {"-out", "g.html"},
       "e.tsv:4: row has 2 fields, the header has 3\n"},
      {"a header without source and target first",
       edgeHead("directed") + "target\tsource\n1\t0\n2\t0\n",
       {"-out", "g.html"},
       "e.tsv:2: the header must begin with the columns source and target\n"},
      {"a column asked for that the table lacks",
       edgeHead("directed") + "source\ttarget\tweight\n0\t1\t1\n0\t2\t1\n",
       {"-edgecolumns", "weight,secret", "-out", "g.html"},
       "e.tsv: no column secret; the columns are: source, target, weight\n"},
      {"an empty file", "", {"-out", "g.wrl"}, "e.tsv: no header row: the file is empty\n"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool outputExists : {false, true}) {
      ScratchDir dir;
      dir.write("g.uugxyz", kLayout);
      dir.write("e.tsv", c.table);
      const std::string output = dir.path() + "/" + c.words.back();
      timespec before{};
      if (outputExists) {
        dir.write(c.words.back(), kSentinel);
        // An hour back, so that a rewrite within the same tick still shows.
        const timespec times[2] = {{.tv_sec = time(nullptr) - 3600, .tv_nsec = 0},
                                   {.tv_sec = time(nullptr) - 3600, .tv_nsec = 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, output.c_str(), times, 0), 0);
        before = modifiedTime(output);
      }
      std::vector<std::string> words = {"-in", "g.uugxyz", "-edges", "e.tsv"};
      words.insert(words.end(), c.words.begin(), c.words.end());
      Result r = runIn(dir, words);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, c.out);
      if (outputExists) {
        EXPECT_EQ(readFile(output), kSentinel);
        const timespec after = modifiedTime(output);
        EXPECT_EQ(after.tv_sec, before.tv_sec);
        EXPECT_EQ(after.tv_nsec, before.tv_nsec);
      } else {
        EXPECT_FALSE(fileExists(output));
      }
    }
  }
  ScratchDir dir;
  dir.write("g.uugxyz", kLayout);
  Result missing = runIn(dir, {"-in", "g.uugxyz", "-edges", "none.tsv", "-out", "g.html"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "none.tsv: cannot open the file: No such file or directory.\n");
  EXPECT_FALSE(fileExists(dir.path() + "/g.html"));
}

TEST(EndToEndEdges, TheOutputMayNotBeTheEdgeTable) {
  struct Route {
    std::string name;
    std::function<void(const ScratchDir&)> setUp;
    std::vector<std::string> words;  // after -in g.uugxyz -edges e.tsv
    std::string out;
  };
  const Route routes[] = {
      {"the same name",
       nullptr,
       {"-out", "e.tsv", "-format", "html"},
       "e.tsv: output e.tsv is the same file as the edge table\n"},
      {"another spelling",
       nullptr,
       {"-out", "./e.tsv", "-format", "wrl"},
       "e.tsv: output ./e.tsv is the same file as the edge table\n"},
      {"a symbolic link",
       [](const ScratchDir& d) { ASSERT_EQ(symlink("e.tsv", (d.path() + "/s.glb").c_str()), 0); },
       {"-out", "s.glb"},
       "e.tsv: output s.glb is the same file as the edge table\n"},
      {"a hard link",
       [](const ScratchDir& d) { ASSERT_EQ(link((d.path() + "/e.tsv").c_str(), (d.path() + "/h.wrl").c_str()), 0); },
       {"-out", "h.wrl"},
       "e.tsv: output h.wrl is the same file as the edge table\n"},
      {"the derived name",
       [](const ScratchDir& d) { ASSERT_EQ(symlink("e.tsv", (d.path() + "/g.wrl").c_str()), 0); },
       {},
       "e.tsv: output g.wrl is the same file as the edge table\n"},
  };
  const std::string table = edgeHead("undirected") + "source\ttarget\n0\t1\n0\t2\n";
  for (const Route& r : routes) {
    SCOPED_TRACE(r.name);
    ScratchDir dir;
    dir.write("g.uugxyz", kLayout);
    dir.write("e.tsv", table);
    if (r.setUp) r.setUp(dir);
    std::vector<std::string> words = {"-in", "g.uugxyz", "-edges", "e.tsv"};
    words.insert(words.end(), r.words.begin(), r.words.end());
    Result result = runIn(dir, words);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, r.out);
    EXPECT_EQ(readFile(dir.path() + "/e.tsv"), table);
  }
}

// A run in the folder of the committed fixtures' copies: vantrel-layout's
// layout and tables of one graph.
struct Fixture {
  ScratchDir dir;
  explicit Fixture(const std::string& graph) {
    for (const char* ending : {".uugxyz", ".names.tsv", ".edges.tsv"})
      dir.write(graph + ending, readFile(kEdges + graph + ending));
  }
};

// Tables of a directed graph (a reciprocal pair, a field with a tab and one
// with a newline) and of an undirected one (a pair given by two edges), as
// vantrel-layout wrote them, are taken with and without the node table and
// -edgecolumns; both tables may hold `weight`. The formats that show no
// edge table write the same bytes as without it, and so does any format
// with -showedge false.
TEST(EndToEndEdges, VantrelLayoutsTablesAreTaken) {
  for (const std::string graph : {"directed", "undirected"}) {
    SCOPED_TRACE(graph);
    Fixture f(graph);
    const std::string layout = graph + ".uugxyz";
    const std::string edges = graph + ".edges.tsv";
    for (const std::string extension : {".stl", ".wrl"}) {
      Result plain = runIn(f.dir, {"-in", layout, "-out", "plain" + extension});
      ASSERT_EQ(plain.status, 0) << plain.out;
      const std::vector<std::vector<std::string>> variants = {
          {"-edges", edges},
          {"-edges", edges, "-nodes", graph + ".names.tsv"},
          {"-edges", edges, "-edgecolumns", "weight"},
          // The node table holds a weight of its own.
          {"-edges", edges, "-nodes", graph + ".names.tsv", "-columns", "weight", "-edgecolumns", "weight"},
      };
      for (const std::vector<std::string>& variant : variants) {
        std::vector<std::string> words = {"-in", layout, "-out", "t" + extension};
        words.insert(words.end(), variant.begin(), variant.end());
        Result r = runIn(f.dir, words);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out, "");
        if (extension == ".stl") {
          EXPECT_TRUE(readFile(f.dir.path() + "/t.stl") == readFile(f.dir.path() + "/plain.stl"));
        }
      }
    }
    Result page = runIn(f.dir, {"-in", layout, "-edges", edges, "-showedge", "false", "-out", "n.html"});
    Result bare = runIn(f.dir, {"-in", layout, "-showedge", "false", "-out", "b.html"});
    EXPECT_EQ(page.status, 0);
    EXPECT_EQ(bare.status, 0);
    EXPECT_TRUE(readFile(f.dir.path() + "/n.html") == readFile(f.dir.path() + "/b.html"));
  }
}

// The bytes of a page's blocks of one class, joined and base64 decoded.
std::string blockBytes(const std::string& page, const std::string& blockClass) {
  const std::string open = "<script type=\"application/octet-stream\" class=\"" + blockClass + "\">";
  const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  for (size_t at = 0; (at = page.find(open, at)) != std::string::npos;) {
    at += open.size();
    const size_t end = page.find("</script>", at);
    unsigned group = 0;
    int bits = 0;
    for (size_t k = at; k < end; ++k) {
      const char* found = std::strchr(alphabet, page[k]);
      if (found == nullptr) continue;  // padding
      group = (group << 6) | static_cast<unsigned>(found - alphabet);
      bits += 6;
      if (bits >= 8) {
        bits -= 8;
        bytes += static_cast<char>((group >> bits) & 255);
      }
    }
  }
  return bytes;
}

// The page's cylinders' node pairs, in order: each edge record's last 8
// bytes, after the spheres' 12 each.
std::vector<std::pair<uint32_t, uint32_t>> cylinderPairs(const std::string& page, size_t nodes) {
  const std::string data = blockBytes(page, "vantrel-data");
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
  for (size_t at = nodes * 12; at + 24 <= data.size(); at += 24) {
    uint32_t ends[2];
    std::memcpy(ends, data.data() + at + 16, 8);
    pairs.emplace_back(ends[0], ends[1]);
  }
  return pairs;
}

// The fields of a table's text (a vantrel-layout table: escapes, no
// quotes) by row, its first line and header left out.
std::vector<std::vector<std::string>> tableRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  std::string line;
  for (int skip = 0; skip < 2 && std::getline(lines, line); ++skip) {
  }
  while (std::getline(lines, line)) {
    std::vector<std::string> fields(1);
    for (size_t k = 0; k < line.size(); ++k) {
      if (line[k] == '\t') {
        fields.emplace_back();
      } else if (line[k] == '\\' && k + 1 < line.size()) {
        const char c = line[++k];
        fields.back() += c == 'n' ? '\n' : c == 't' ? '\t' : c == '0' ? '\0' : c == 'r' ? '\r' : c;
      } else {
        fields.back() += line[k];
      }
    }
    rows.push_back(fields);
  }
  return rows;
}

// What the page's edge table block must hold for the page's own cylinders
// and a table whose columns 2 .. are shown: the codes, then each column's
// fields over the shipped rows, escaped as the page's, NUL-ended.
std::string expectedStream(const std::vector<std::pair<uint32_t, uint32_t>>& cylinders,
                           const std::vector<std::vector<std::string>>& rows, bool directed, size_t columns) {
  std::map<std::pair<uint32_t, uint32_t>, size_t> rowOf;
  for (size_t r = 0; r < rows.size(); ++r) {
    const auto s = static_cast<uint32_t>(std::stoul(rows[r][0]));
    const auto t = static_cast<uint32_t>(std::stoul(rows[r][1]));
    rowOf[directed ? std::pair(s, t) : std::pair(std::min(s, t), std::max(s, t))] = r;
  }
  std::string codes;
  std::vector<size_t> shipped;
  for (const auto& [from, to] : cylinders) {
    const auto along = rowOf.find({from, to});
    const auto against = directed ? rowOf.find({to, from}) : rowOf.end();
    const bool a = along != rowOf.end(), b = against != rowOf.end();
    codes += !directed ? '0' : static_cast<char>('0' + (a ? 1 : 0) + (b ? 2 : 0));
    if (a) shipped.push_back(along->second);
    if (b) shipped.push_back(against->second);
  }
  std::string text = codes + '\0';
  for (size_t c = 2; c < columns; ++c) {
    for (size_t k = 0; k < shipped.size(); ++k) {
      if (k > 0) text += '\n';
      for (char ch : rows[shipped[k]][c]) {
        if (ch == '\\' || ch == '\n' || ch == '\0') {
          text += '\\';
          text += ch == '\\' ? '\\' : ch == '\n' ? 'n' : '0';
        } else {
          text += ch;
        }
      }
    }
    text += '\0';
  }
  return text;
}

std::string jsonBlock(const std::string& page, const std::string& id) {
  const std::string open = "<script type=\"application/json\" id=\"" + id + "\">";
  const size_t at = page.find(open);
  if (at == std::string::npos) return "";
  return page.substr(at + open.size(), page.find("</script>", at) - at - open.size());
}

// vantrel-layout's tables of a directed graph (a reciprocal pair, a field
// with a tab, one with a newline) and of an undirected one (a pair given
// by two edges): the page's stream holds each cylinder's code and rows.
TEST(EndToEndEdges, APageShipsEachCylindersRows) {
  for (const std::string graph : {"directed", "undirected"}) {
    SCOPED_TRACE(graph);
    Fixture f(graph);
    Result r = runIn(f.dir, {"-in", graph + ".uugxyz", "-nodes", graph + ".names.tsv", "-edges", graph + ".edges.tsv",
                             "-out", "g.html"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string page = readFile(f.dir.path() + "/g.html");
    const auto rows = tableRows(readFile(kEdges + graph + ".edges.tsv"));
    const size_t nodes = tableRows(readFile(kEdges + graph + ".names.tsv")).size();
    const auto cylinders = cylinderPairs(page, nodes);
    ASSERT_FALSE(cylinders.empty());
    const bool directed = graph == "directed";
    // source, target, weight, type or kind, count.
    const std::string want = expectedStream(cylinders, rows, directed, 5);
    EXPECT_EQ(gunzip(blockBytes(page, "vantrel-edge-table")), want);
    const std::string json = jsonBlock(page, "vantrel-edges");
    size_t shippedRows = 0;
    for (char code : want.substr(0, cylinders.size())) shippedRows += code == '3' ? 2 : 1;
    const std::string head =
        "{\"rows\":" + std::to_string(shippedRows) + ",\"edges\":" + std::to_string(cylinders.size()) + ",\"bytes\":";
    EXPECT_EQ(json.substr(0, head.size()), head) << json;
    EXPECT_NE(json.find(std::string("\"directed\":") + (directed ? "true" : "false")), std::string::npos);
    EXPECT_NE(json.find(directed ? "\"columns\":[\"weight\",\"type\",\"count\"],\"palette\":["
                                 : "\"columns\":[\"weight\",\"kind\",\"count\"],\"palette\":["),
              std::string::npos)
        << json;
    // The node table's block still stands before it, as without -edges.
    EXPECT_LT(page.find("id=\"vantrel-nodes\""), page.find("class=\"vantrel-edge-table\""));
  }
}

// A hand-made directed table: an edge the layout lists twice ships its rows
// twice, one too short to draw ships nothing, a pair one way only ships
// one row; -edgecolumns picks the columns (both tables hold `weight`).
TEST(EndToEndEdges, DrawnEdgesAloneShipTheirRows) {
  // 0 lists 1 twice and 3; 3 stands on 0 (too short); 1 lists 2, drawn
  // against its one row, from 2 to 1.
  const std::string layout = "4 3\n0 0 0 2 2 4\n3 0 0 3\n0 3 0\n0 0 0\n";
  const std::string table =
      edgeHead("directed", layout) + "source\ttarget\tweight\ttype\n1\t0\t2\ta\n0\t1\t1\tb\n3\t0\t9\tc\n2\t1\t5\td\n";
  ScratchDir dir;
  dir.write("g.uugxyz", layout);
  dir.write("e.tsv", table);
  dir.write("n.tsv", "index\tweight\n0\t1\n1\t2\n2\t3\n3\t4\n");
  Result r =
      runIn(dir, {"-in", "g.uugxyz", "-edges", "e.tsv", "-edgecolumns", "weight", "-nodes", "n.tsv", "-out", "g.html"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string page = readFile(dir.path() + "/g.html");
  const auto cylinders = cylinderPairs(page, 4);
  const std::vector<std::pair<uint32_t, uint32_t>> drawn = {{0, 1}, {0, 1}, {1, 2}};
  EXPECT_EQ(cylinders, drawn);
  // The codes, a NUL, then the weights of the rows shipped: 0->1 along
  // (1), against (2), twice; 1->2 against (5).
  const std::string stream("332\0001\n2\n1\n2\n5\0", 14);
  EXPECT_EQ(gunzip(blockBytes(page, "vantrel-edge-table")), stream);
  EXPECT_NE(jsonBlock(page, "vantrel-edges").find("\"rows\":5,\"edges\":3,"), std::string::npos);
  EXPECT_NE(jsonBlock(page, "vantrel-edges").find("\"columns\":[\"weight\"],"), std::string::npos);
  EXPECT_NE(jsonBlock(page, "vantrel-nodes").find("\"columns\":[\"weight\"],"), std::string::npos);
}

// A layout of `nodes` nodes on a grid, each listing its next three, and
// its edge table (undirected, or directed with every fifth pair both
// ways), with a weight and a type column: over a MiB, read in pieces.
std::pair<std::string, std::string> bigLayoutAndTable(int32_t nodes, bool directed) {
  std::string layout = std::to_string(nodes) + " " + std::to_string(3 * nodes) + "\n";
  std::string rows;
  for (int32_t i = 0; i < nodes; ++i) {
    layout += std::to_string(i % 40) + " " + std::to_string(i / 40 % 40) + " " + std::to_string(i / 1600);
    for (int32_t k = 1; k <= 3; ++k) {
      const int32_t n = (i + k) % nodes;
      layout += " " + std::to_string(n + 1);
      const std::string fields =
          "\t" + std::to_string((i * 7 + k) % 1000) + ".5\tkind" + std::to_string((i + k) % 4) + "\n";
      rows += std::to_string(i) + "\t" + std::to_string(n) + fields;
      if (directed && i % 5 == 0) rows += std::to_string(n) + "\t" + std::to_string(i) + fields;
    }
    layout += "\n";
  }
  const std::string table =
      edgeHead(directed ? "directed" : "undirected", layout) + "source\ttarget\tweight\ttype\n" + rows;
  return {layout, table};
}

TEST(EndToEndEdges, EveryThreadCountWritesTheSamePage) {
  for (bool directed : {false, true}) {
    SCOPED_TRACE(directed ? "directed" : "undirected");
    const auto [layout, table] = bigLayoutAndTable(60000, directed);
    ScratchDir dir;
    dir.write("g.uugxyz", layout);
    dir.write("e.tsv", table);
    // A bad row at the end, met in the last piece on the workers.
    std::string bad = table;
    bad.insert(bad.size() - 1, "\textra");
    dir.write("bad.tsv", bad);
    std::string one, oneFailure;
    for (const std::string threads : {"1", "4"}) {
      SCOPED_TRACE(threads);
      Result r = runIn(dir, {"-in", "g.uugxyz", "-edges", "e.tsv", "-out", "g.html", "-threads", threads});
      ASSERT_EQ(r.status, 0) << r.out;
      Result failed = runIn(dir, {"-in", "g.uugxyz", "-edges", "bad.tsv", "-out", "b.html", "-threads", threads});
      EXPECT_EQ(failed.status, 1);
      const std::string page = readFile(dir.path() + "/g.html");
      if (one.empty()) {
        one = page;
        oneFailure = failed.out;
        const auto cylinders = cylinderPairs(page, 60000);
        // Most edges are drawn (some, of a node's next row, too short).
        EXPECT_GT(cylinders.size(), size_t{100000});
        EXPECT_TRUE(gunzip(blockBytes(page, "vantrel-edge-table")) ==
                    expectedStream(cylinders, tableRows(table), directed, 4));
        const size_t lastLine = 2 + tableRows(table).size();
        EXPECT_EQ(failed.out, "bad.tsv:" + std::to_string(lastLine) + ": row has 5 fields, the header has 4\n");
      } else {
        EXPECT_TRUE(page == one);
        EXPECT_EQ(failed.out, oneFailure);
      }
    }
  }
}

TEST(EndToEndEdges, EdgeColumnsWithoutATableAreWarnedAbout) {
  Fixture f("directed");
  Result r = runIn(f.dir, {"-in", "directed.uugxyz", "-edgecolumns", "weight", "-out", "d.wrl"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "vantrel: warning: -edgecolumns is ignored without -edges\n");
}

}  // namespace
