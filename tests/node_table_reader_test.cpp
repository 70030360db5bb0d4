#include "nodes/node_table_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/parallel.h"
#include "base/sha256.h"
#include "support/test_support.h"

namespace {

// A three-node layout beside the tables of the cases.
constexpr const char* kLayout = "3 1\n0 0 0 2\n1 0 0 1\n0 1 0\n";

std::string fingerprintOf(std::string_view bytes) {
  Sha256 hash;
  hash.add(bytes.data(), bytes.size());
  return hash.hexDigest();
}

std::string toolHead() { return "# layout sha256:" + fingerprintOf(kLayout) + " g.uugxyz\n"; }

struct Loaded {
  NodeTable table;
  std::vector<std::string> row(int32_t node) const {
    std::vector<std::string> fields;
    for (int c = 0; c < table.columnCount(); ++c) fields.emplace_back(table.field(node, c));
    return fields;
  }
};

void load(const std::string& content, Loaded& loaded, const std::vector<std::string>& columns = {}) {
  ScratchDir dir;
  std::string layout = dir.write("g.uugxyz", kLayout);
  std::string table = dir.write("g.names.tsv", content);
  loadNodeTable(table.c_str(), layout.c_str(), 3, columns, loaded.table);
}

RunEnded refuse(const std::string& content, const std::vector<std::string>& columns = {}) {
  ScratchDir dir;
  std::string layout = dir.write("g.uugxyz", kLayout);
  std::string table = dir.write("g.names.tsv", content);
  NodeTable nodes;
  RunEnded ended = runEnd([&] { loadNodeTable(table.c_str(), layout.c_str(), 3, columns, nodes); });
  std::string prefix = dir.path() + "/";
  for (size_t at; (at = ended.message.find(prefix)) != std::string::npos;) ended.message.erase(at, prefix.size());
  return ended;
}

TEST(Sha256, KnownDigests) {
  EXPECT_EQ(fingerprintOf(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(fingerprintOf("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Fed in pieces across the 64-byte blocks, the same as in one.
  std::string long_text(1000, 'x');
  Sha256 pieces;
  for (size_t at = 0; at < long_text.size(); at += 7)
    pieces.add(long_text.data() + at, std::min<size_t>(7, long_text.size() - at));
  EXPECT_EQ(pieces.hexDigest(), fingerprintOf(long_text));
  // A million 'a' (FIPS 180-4's long example), in pieces of many blocks.
  const std::string a(1000000, 'a');
  for (bool portable : {false, true}) {
    Sha256 hash(portable);
    for (size_t at = 0; at < a.size(); at += 100000) hash.add(a.data() + at, 100000);
    EXPECT_EQ(hash.hexDigest(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  }
  // The SHA instructions (where the processor has them) and the plain code
  // agree on every length across a few blocks.
  std::string text;
  for (int length = 0; length < 300; ++length) {
    Sha256 fast, plain(true);
    fast.add(text.data(), text.size());
    plain.add(text.data(), text.size());
    EXPECT_EQ(fast.hexDigest(), plain.hexDigest()) << length;
    text += static_cast<char>('a' + length * 7 % 26);
  }
}

TEST(NodeTableReader, VantrelLayoutTablesAreUnescaped) {
  Loaded g;
  load(toolHead() +
           "index\tid\tname\tlabel\tattr:name\tdegree\tcommunity\n"
           "0\t1\tn0\tVal\\tjean\t\t1\t0\n"
           "1\t2\tn1\t\tJa\\\\vert\\n\\0\t1\t0\n"
           "2\t3\tn2\t\"q\"\t\t0\t1\n",
       g);
  EXPECT_EQ(g.table.columns,
            (std::vector<std::string>{"index", "id", "name", "label", "attr:name", "degree", "community"}));
  EXPECT_EQ(g.row(1), (std::vector<std::string>{"1", "2", "n1", "", std::string("Ja\\vert\n\0", 9), "1", "0"}));
  EXPECT_EQ(displayName(g.table, 0), "Val\tjean");
  EXPECT_EQ(displayName(g.table, 1), std::string_view("Ja\\vert\n\0", 9));
  EXPECT_EQ(displayName(g.table, 2), "\"q\"");  // no quotes in vantrel-layout's tables
}

TEST(NodeTableReader, TablesAsPandasAndRWriteThem) {
  Loaded pandas;
  load("\tname\tnote\n0\t\"a \"\"b\"\"\"\t\"two\nlines\"\n1\tc\\d\t\r\n2\te\tf\r\n", pandas);
  EXPECT_EQ(pandas.row(0), (std::vector<std::string>{"0", "a \"b\"", "two\nlines"}));
  EXPECT_EQ(pandas.row(1), (std::vector<std::string>{"1", "c\\d", ""}));
  EXPECT_EQ(displayName(pandas.table, 2), "e");
  // R: quoted names, and a header without its row names' column.
  Loaded r;
  load("\"label\"\t\"size\"\n\"1\"\t\"x\"\t2\n\"2\"\t\"y\"\t3\n\"3\"\t\"z\"\t4\n", r);
  EXPECT_EQ(r.table.columns, (std::vector<std::string>{"", "label", "size"}));
  EXPECT_EQ(r.row(2), (std::vector<std::string>{"3", "z", "4"}));
  EXPECT_EQ(displayName(r.table, 1), "y");
  // A header that ends in a tab too has an unnamed last column.
  Loaded trailing;
  load("label\tw\t\na\t1\t\nb\t2\t\nc\t3\t\n", trailing);
  EXPECT_EQ(trailing.table.columns, (std::vector<std::string>{"label", "w", ""}));
  EXPECT_EQ(trailing.row(1), (std::vector<std::string>{"b", "2", ""}));
}

TEST(NodeTableReader, RowsKeyedByIndexOrIdAndColumnsChosen) {
  Loaded byIndex;
  load("\xEF\xBB\xBFname\tindex\tw\nc\t2\t9\na\t0\t7\nb\t1\t8\n", byIndex, {"w", "name"});
  EXPECT_EQ(byIndex.table.columns, (std::vector<std::string>{"name", "w"}));  // the table's order
  EXPECT_EQ(byIndex.row(0), (std::vector<std::string>{"a", "7"}));
  EXPECT_EQ(byIndex.row(2), (std::vector<std::string>{"c", "9"}));
  Loaded byId;
  load("id\tlabel\n3\tz\n1\tx\n2\ty\n", byId, {"label"});
  EXPECT_EQ(byId.row(0), (std::vector<std::string>{"x"}));
  EXPECT_EQ(displayName(byId.table, 2), "z");
  // Without a name column there is no display name.
  Loaded none;
  load("w\n1\n2\n3\n", none);
  EXPECT_EQ(displayName(none.table, 0), "");
}

struct Refusal {
  std::string content;
  std::string message;
  std::vector<std::string> columns = {};
};

TEST(NodeTableReader, TablesThatDoNotFitAreRefusedInOneLine) {
  const std::string head = toolHead();
  const Refusal cases[] = {
      {"", "g.names.tsv: no header row: the file is empty\n"},
      {"label\na\nb\n", "g.names.tsv: file ends after 2 rows, the layout has 3 nodes\n"},
      {"label\na\nb\nc\nd\n", "g.names.tsv:5: row for no node: the layout has 3 nodes\n"},
      {"label\tw\na\t1\nb\nc\t3\n", "g.names.tsv:3: row has 1 fields, the header has 2\n"},
      {"w\tw\n", "g.names.tsv:1: column w appears twice in the header\n"},
      {"a\tb\tc\td\tb\n", "g.names.tsv:1: column b appears twice in the header\n"},
      // A row that ends in a tab has an empty last field: not R's row names.
      {"label\tw\na\t1\t\nb\t2\t\nc\t3\t\n", "g.names.tsv:2: row has 3 fields, the header has 2\n"},
      {"label\tw\na\t1\nb\t2\t\nc\t3\n", "g.names.tsv:3: row has 3 fields, the header has 2\n"},
      {"index\tlabel\n0\ta\n3\tb\n1\tc\n", "g.names.tsv:3: index 3 is not a node index from 0 to 2\n"},
      {"index\tlabel\n0\ta\n-1\tb\n1\tc\n", "g.names.tsv:3: index -1 is not a node index from 0 to 2\n"},
      {"index\tlabel\n0\ta\n1.0\tb\n2\tc\n", "g.names.tsv:3: index 1.0 is not a node index from 0 to 2\n"},
      {"id\tlabel\n0\ta\n", "g.names.tsv:2: id 0 is not a node id from 1 to 3\n"},
      {"index\tlabel\n0\ta\n2\tb\n0\tc\n", "g.names.tsv:4: index 0 is given twice\n"},
      {"id\tlabel\n1\ta\n1\tb\n", "g.names.tsv:3: id 1 is given twice\n"},
      {"label\na\n\"b\nc\n", "g.names.tsv:3: quoted field is not closed before the end of the file\n"},
      {"label\na\n\"b\"c\nd\n", "g.names.tsv:3: text follows the closing quote of a field\n"},
      {"label\na\n" + std::string(4097, 'x') + "\nc\n", "g.names.tsv:3: field 1 is longer than 4096 bytes\n"},
      // A quoted field is refused once it is too long, whatever follows.
      {"label\na\n\"" + std::string(5000, 'x'), "g.names.tsv:3: field 1 is longer than 4096 bytes\n"},
      {"label\tw\na\t1\nb\t\xC3\x28\nc\t3\n", "g.names.tsv:3: field 2 is not UTF-8 text\n"},
      {"label\na\n\xED\xA0\x80\nc\n", "g.names.tsv:3: field 1 is not UTF-8 text\n"},  // a surrogate
      {"label\na\n\xC0\xAF\nc\n", "g.names.tsv:3: field 1 is not UTF-8 text\n"},      // overlong
      {"label\na\nb\nc\n", "g.names.tsv: no column size; the columns are: label\n", {"label", "size"}},
      {"# layout sha256:abc g.uugxyz\nlabel\na\nb\nc\n",
       "g.names.tsv:1: the first line must give the layout's SHA-256 as 64 hex digits after \"# layout sha256:\"\n"},
      {"# layout sha256:" + std::string(64, '0') + " " + std::string(4097, 'n') + "\nlabel\na\nb\nc\n",
       "g.names.tsv:1: the first line must give the layout's SHA-256 as 64 hex digits after \"# layout sha256:\"\n"},
      {"# layout sha256:" + std::string(64, '0') + " other\x1b.uugxyz\nlabel\na\nb\nc\n",
       "g.names.tsv:1: the table belongs to another layout (other\\x1b.uugxyz), not to g.uugxyz\n"},
      {head + "index\tlabel\n0\ta\n1\tb\n", "g.names.tsv: file ends after 2 rows, the layout has 3 nodes\n"},
      {head + "index\tlabel\n0\ta\n1\tb\n2\tc\n2\td\n", "g.names.tsv:6: row for no node: the layout has 3 nodes\n"},
  };
  for (const Refusal& c : cases) {
    RunEnded ended = refuse(c.content, c.columns);
    EXPECT_EQ(ended.status, 1) << c.content;
    EXPECT_EQ(ended.message, c.message) << c.content;
  }
}

// A table read from a FIFO whose writer never closes it: the first lines
// already hold a fault, so the reader must stop reading and refuse the
// table there (a reader that waits for the end never returns).
TEST(NodeTableReader, AStreamWhoseFirstLinesNeverEndIsRefusedAtThem) {
  const Refusal cases[] = {
      {std::string(20000, '\0'), "t.fifo:1: field 1 is longer than 4096 bytes\n"},
      {"label\tw\t" + std::string(20000, 'x'), "t.fifo:1: field 3 is longer than 4096 bytes\n"},
      {"\"a\t\n" + std::string(20000, 'x'), "t.fifo:1: field 1 is longer than 4096 bytes\n"},
      {"# layout sha256:" + std::string(64, '0') + " " + std::string(20000, 'n'),
       "t.fifo:1: the first line must give the layout's SHA-256 as 64 hex digits after \"# layout sha256:\"\n"},
      {toolHead() + "index\t" + std::string(20000, 'x'), "t.fifo:2: field 2 is longer than 4096 bytes\n"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.message);
    ScratchDir dir;
    const std::string layout = dir.write("g.uugxyz", kLayout);
    const std::string fifo = dir.path() + "/t.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::atomic<bool> done{false};
    // The content fits in the pipe's buffer, so the write never waits on a
    // reader that has stopped; the pipe stays open until the reader is done.
    std::thread writer([&] {
      const int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd < 0) return;
      EXPECT_EQ(write(fd, c.content.data(), c.content.size()), static_cast<ssize_t>(c.content.size()));
      while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      close(fd);
    });
    NodeTable nodes;
    RunEnded ended = runEnd([&] { loadNodeTable(fifo.c_str(), layout.c_str(), 3, {}, nodes); });
    done = true;
    writer.join();
    EXPECT_EQ(ended.status, 1);
    EXPECT_EQ(ended.message, dir.path() + "/" + c.message);
  }
}

TEST(NodeTableReader, AMissingTableIsRefused) {
  ScratchDir dir;
  std::string layout = dir.write("g.uugxyz", kLayout);
  NodeTable nodes;
  RunEnded ended = runEnd([&] { loadNodeTable((dir.path() + "/none.tsv").c_str(), layout.c_str(), 3, {}, nodes); });
  EXPECT_EQ(ended.status, 1);
  EXPECT_EQ(ended.message, dir.path() + "/none.tsv: cannot open the file: No such file or directory.\n");
}

}  // namespace

// A large table is read in pieces on the workers: the same table as on one
// thread (keyed rows in any order, pieces that end mid-way through a quoted
// table's rows are not taken), and a fault anywhere in it refused with the
// message of reading it on one thread, which names the first fault.
TEST(NodeTableReader, ALargeTableOnTheWorkersIsReadAsOnOneThread) {
  captureRunEnds();
  constexpr int32_t kNodes = 200000;  // some 5 MB: read in two pieces, decoded in several
  std::string layout = std::to_string(kNodes) + " 0\n";
  for (int32_t i = 0; i < kNodes; ++i) layout += "0 0 0\n";
  auto tableOf = [&](int32_t rows, auto rowOf) {
    std::string text = "index\tlabel\tkind\n";
    for (int32_t r = 0; r < rows; ++r) text += rowOf(r);
    return text;
  };
  auto plain = [](int32_t r) {
    const int32_t i = (r * 7919) % kNodes;  // every node, out of order
    return std::to_string(i) + "\tnode \\t" + std::to_string(i) + "\tk" + std::to_string(i % 5) + "\n";
  };
  struct Case {
    std::string name;
    std::string table;
  };
  const std::string good = tableOf(kNodes, plain);
  auto replaced = [&](int32_t row, const std::string& line) {
    return tableOf(kNodes, [&](int32_t r) { return r == row ? line : plain(r); });
  };
  const Case cases[] = {
      {"good", good},
      {"good, a quoted field", replaced(100000, "100000\t\"node \\t100000\"\tk0\n")},
      {"field count late", replaced(150000, "7\tx\n")},
      {"two faults: the first is named",
       tableOf(kNodes, [&](int32_t r) { return r == 60000    ? "1\tx\n"
                                               : r == 190000 ? "2\t\xff\tk\n"
                                                             : plain(r); })},
      {"repeated across pieces", replaced(190000, "0\tagain\tk\n")},
      // Row r names node (r * 7919) % kNodes: row 10 names node 79190.
      {"repeated, the first time in a late piece", replaced(180000, "79190\tagain\tk\n")},
      {"repeated early, a fault in a later piece",
       tableOf(kNodes,
               [&](int32_t r) { return r == 30000    ? "0079190\tagain\tk\n"
                                       : r == 150000 ? "7\tx\n"
                                                     : plain(r); })},
      {"a fault early, repeated in a later piece",
       tableOf(kNodes,
               [&](int32_t r) { return r == 30000    ? "7\tx\n"
                                       : r == 150000 ? "79190\tagain\tk\n"
                                                     : plain(r); })},
      {"key out of range", replaced(120000, "200000\tx\tk\n")},
      {"rows missing", tableOf(kNodes - 1, plain)},
      {"a row too many", tableOf(kNodes, plain) + "5\tx\tk\n"},
      {"bad UTF-8", replaced(170000, "3\t\xff\tk\n")},
      // vantrel-layout's: the layout is hashed while the rows are read.
      {"good, the tool's", "# layout sha256:" + fingerprintOf(layout) + " g.uugxyz\n" + good},
      {"another layout's, and a fault: the layout is named",
       "# layout sha256:" + std::string(64, '0') + " h.uugxyz\n" + replaced(150000, "7\tx\n")},
      {"the tool's, a fault late",
       "# layout sha256:" + fingerprintOf(layout) + " g.uugxyz\n" + replaced(150000, "7\tx\n")},
  };
  ScratchDir dir;
  const std::string layoutPath = dir.write("g.uugxyz", layout);
  WorkerPool pool(4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.write("t.tsv", c.table);
    auto read = [&](WorkerPool* workers, NodeTable& table) {
      try {
        loadNodeTable(path.c_str(), layoutPath.c_str(), kNodes, {}, table, workers);
      } catch (const RunEnded& ended) {
        return ended;
      }
      return RunEnded{0, ""};
    };
    NodeTable one, many;
    const RunEnded want = read(nullptr, one);
    const RunEnded got = read(&pool, many);
    EXPECT_EQ(got.message, want.message);
    EXPECT_EQ(got.status, want.status);
    if (c.name.starts_with("good")) {
      EXPECT_EQ(want.status, 0) << want.message;
      for (int32_t i : {0, 1, 99999, kNodes - 1}) {
        for (int col = 0; col < 3; ++col) EXPECT_EQ(many.field(i, col), one.field(i, col));
      }
      const bool tools = c.name.find("tool") != std::string::npos;
      EXPECT_EQ(many.field(12345, 1), tools ? "node \t12345" : "node \\t12345");  // escapes in the tool's alone
      if (!tools) {
        EXPECT_EQ(displayName(many, 100000), "node \\t100000");
      }
    } else {
      EXPECT_EQ(want.status, 1);
    }
  }
}
