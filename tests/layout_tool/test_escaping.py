"""vantrel-layout shows names in its messages by the rule vantrel follows:
both are held to the one table of cases, tests/escaping/cases.tsv."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from support import TOOL, main  # noqa: E402

CASES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "escaping", "cases.tsv")


class Escaping(unittest.TestCase):
    def test_names_are_shown_as_the_table_says(self):
        sys.path.insert(0, os.path.dirname(TOOL))
        from vantrel_layout.text import shown
        with open(CASES, "rb") as f:
            lines = f.read().decode("utf-8").split("\n")
        cases = [(number, line.split("\t")) for number, line in enumerate(lines, 1) if line and line[0] != "#"]
        self.assertGreaterEqual(len(cases), 20)
        for number, (hex_bytes, expected) in cases:
            # A name reaches the tool as a file name does: bytes that are not
            # UTF-8 as lone surrogates.
            name = bytes.fromhex(hex_bytes).decode("utf-8", "surrogateescape")
            with self.subTest(line=number):
                self.assertEqual(shown(name), expected)


if __name__ == "__main__":
    main()
