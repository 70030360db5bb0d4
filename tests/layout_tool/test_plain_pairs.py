#!/usr/bin/python3
"""The edge list of two whole numbers a line, read at once: the same
nodes (names, order of first mention) and edges, in file order, as the
general edge-list reader gives; every other text left to that reader,
whose result the run then is. Checked on the modules the build folder
holds, and through the tool on a file.

    test_plain_pairs.py TOOL VANTREL
"""

import io
import os
import sys
import unittest
from unittest import mock

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from support import ToolCase, main, read_layout, read_table, TOOL  # noqa: E402

sys.path.insert(0, os.path.dirname(TOOL))
from vantrel_layout import edge_list, plain_pairs  # noqa: E402


def general(data):
    with mock.patch.object(plain_pairs, "read", lambda data: None):
        return edge_list.read(io.BytesIO(data), "test", "edges")


class PlainPairs(ToolCase):
    def test_plain_lists_read_as_the_general_reader_reads_them(self):
        for data in [b"1 2\n2 3\n", b"1 2\n\n3 1\r\n", b"10\t20\n20 10\n5 5\n", b"1 2\n3 4",
                     b" 4 5 \n\n 6   4\n", b"0 0\n0 1\n", b"999999999999999999 1\n1 999999999999999999\n",
                     b"3 1\r\n1 2\r\n"]:
            fast, slow = plain_pairs.read(data), general(data)
            self.assertIsNotNone(fast, data)
            self.assertEqual((fast.keys, list(fast.ends)), (slow.keys, list(slow.ends)), data)

    def test_anything_else_is_left_to_the_general_reader(self):
        for data in [b"", b"\n\n", b"1 2 3\n", b"1\n2 3\n", b"1 2\n3\n", b"1 2\n3 4\n5", b"07 7\n",
                     b"1234567890123456789 1\n", b"-1 2\n", b"# a comment\n1 2\n", b"1 2 # a comment\n",
                     b"source target\n1 2\n", b"a b\n", b"1.5 2\n", b"\xef\xbb\xbf1 2\n", b"1,2\n", b"1\x0b2\n"]:
            self.assertIsNone(plain_pairs.read(data), data)

    def test_a_run_on_a_plain_list(self):
        # Names kept as written, in order of first mention; repeats and
        # loops dropped as for every format.
        graph = self.write("g.edges", "30 10\n10 20\n20 30\n10 30\n7 7\n")
        self.tool(graph, self.path("out.uugxyz"), "--quiet", status=0)
        _, rows = read_layout(self.path("out.uugxyz"))
        self.assertEqual([sorted(ids) for _, ids in rows], [[2, 3], [1, 3], [1, 2], []])
        _, _, table = read_table(self.path("out.names.tsv"))
        self.assertEqual([r["name"] for r in table], ["30", "10", "20", "7"])


if __name__ == "__main__":
    main()
