"""Writes a node table for a layout, as vantrel-layout writes one (the
layout's fingerprint first, then a header, fields in its escapes), with
names that test what importers do with a name:

    python3 make_named_table.py LAYOUT TABLE NAMES

NAMES is a JSON file for the checks: {"names": [each node's name as meant],
"colours": [each node's colour, "#rrggbb"]}.

node 0  </script><img src=x onerror=alert(1)>   (markup)
node 1  no label and no name: keeps its index as its name
node 2  q"\\<tab><newline>Éponine            (quote, backslash, controls, accents)
node 3  92 bytes: "ab", 40 "é", "0123456789"  (past Blender's 63-byte names,
                                               its 63rd byte inside an "é")
node 4  the same label as node 5             (names repeat)
others  n<i>
Every node's community is i % 4, so community k is the k-th largest (ties
go by first appearance) and takes the palette's k-th colour.

"""

import hashlib
import json
import os
import sys

HOSTILE = "</script><img src=x onerror=alert(1)>"
TRICKY = 'q"\\\t\n\u00c9ponine'
LONG = "ab" + "\u00e9" * 40 + "0123456789"
PALETTE = ["#e69f00", "#56b4e9", "#009e73", "#f0e442"]


def node_count(layout):
    with open(layout) as f:
        for line in f:
            if not line.startswith("%") and line.strip():
                return int(line.split()[0])
    return 0


def label_of(i):
    return {0: HOSTILE, 1: "", 2: TRICKY, 3: LONG, 4: "twin", 5: "twin"}.get(i, f"n{i}")


def expected_names(layout):
    """Each node's name: its label, else its name (empty for node 1), else its index."""
    return [label_of(i) or str(i) for i in range(node_count(layout))]


def escaped(text):
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


def main():
    layout, table, names = sys.argv[1], sys.argv[2], sys.argv[3]
    count = node_count(layout)
    with open(names, "w", encoding="utf-8") as out:
        json.dump({"names": expected_names(layout), "colours": [PALETTE[i % 4] for i in range(count)]}, out)
    with open(layout, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    with open(table, "w", encoding="utf-8") as out:
        out.write(f"# layout sha256:{digest} {os.path.basename(layout)}\n")
        out.write("index\tid\tname\tlabel\tcommunity\n")
        for i in range(count):
            name = "" if i == 1 else f"k{i}"
            out.write(f"{i}\t{i + 1}\t{name}\t{escaped(label_of(i))}\t{i % 4}\n")


if __name__ == "__main__":
    main()
