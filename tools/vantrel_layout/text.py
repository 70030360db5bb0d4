"""How text from outside (file names, node names, values) is shown.

A name may hold anything a file system or a graph file allows: control
characters, a newline, bytes that are not UTF-8 (Python carries them as
lone surrogates U+DC80..U+DCFF). Shown raw, such a name breaks a message
line, a terminal, or a comment line of the layout. Every name therefore
passes through shown() before it reaches a message or a comment, and
through table_field() before it reaches the node table.
"""

import json


def _moves_or_hides_text(code):
    """Characters that show nothing themselves but reorder, hide or break
    the text around them: bidirectional controls, line and paragraph
    separators, zero-width characters, the byte order mark."""
    return (code == 0x061C or 0x200B <= code <= 0x200F or 0x2028 <= code <= 0x202E or 0x2060 <= code <= 0x2064
            or 0x2066 <= code <= 0x206F or code == 0xFEFF or 0xFFF9 <= code <= 0xFFFB)


def shown(text):
    """The text as a message shows it, by the rule vantrel itself follows
    (both are held to tests/escaping/cases.tsv): a backslash doubled; \\n
    \\t \\r by name; other control characters (C0, DEL, U+0080..U+009F)
    and every byte that was not UTF-8 (carried as a lone surrogate
    U+DC80..U+DCFF) as \\xNN; other lone surrogates and the characters that
    reorder, hide or break text as \\uNNNN; every other character as it
    is. The result is one line that cannot drive a terminal."""
    text = str(text)
    if text.isascii() and text.isprintable() and "\\" not in text:
        return text
    out = []
    for ch in text:
        code = ord(ch)
        if ch == "\\":
            out.append("\\\\")
        elif ch == "\n":
            out.append("\\n")
        elif ch == "\t":
            out.append("\\t")
        elif ch == "\r":
            out.append("\\r")
        elif code < 0x20 or 0x7F <= code <= 0x9F:
            out.append("\\x%02x" % code)
        elif 0xDC80 <= code <= 0xDCFF:  # a byte that was not UTF-8
            out.append("\\x%02x" % (code - 0xDC00))
        elif 0xD800 <= code <= 0xDFFF or _moves_or_hides_text(code):
            out.append("\\u%04x" % code)
        else:
            out.append(ch)
    return "".join(out)


_FIELD_ESCAPES = str.maketrans({"\\": "\\\\", "\t": "\\t", "\n": "\\n", "\r": "\\r", "\0": "\\0"})


def table_field(value):
    """A value of the node table: tab, newline, carriage return, backslash
    and NUL written as \\t \\n \\r \\\\ \\0, so that a field never splits a
    row and reads back exactly."""
    if value is None:
        return ""
    return str(value).translate(_FIELD_ESCAPES)


def value_text(value):
    """A parsed value (JSON's, or a Python literal's) as an attribute's
    text: strings as they are, true/false, "" for none, numbers by repr,
    lists and objects as their JSON."""
    if isinstance(value, str):
        return value
    if isinstance(value, bool):
        return "true" if value else "false"
    if value is None:
        return ""
    if isinstance(value, (int, float)):
        return repr(value)
    try:
        return json.dumps(value, ensure_ascii=False, sort_keys=True, default=repr)
    except (TypeError, ValueError):
        return repr(value)


def count(n, thing):
    return f"{n} {thing}" + ("" if n == 1 else "s")
