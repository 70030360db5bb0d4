"""How text from outside (file names, node names, values) is shown.

A name may hold anything a file system or a graph file allows: control
characters, a newline, bytes that are not UTF-8 (Python carries them as
lone surrogates U+DC80..U+DCFF). Shown raw, such a name breaks a message
line, a terminal, or a comment line of the layout. Every name therefore
passes through shown() before it reaches a message or a comment, and
through table_field() before it reaches the node table.
"""


def shown(text):
    """The text with every character that is not printable written as an
    escape: \\n \\t \\r, \\xNN for other control characters and for a byte
    that is not UTF-8, \\uNNNN for a lone surrogate, and \\\\ for a
    backslash. The result is one line of printable characters."""
    text = str(text)
    if text.isprintable() and "\\" not in text:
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
        elif 0xDC80 <= code <= 0xDCFF:  # a byte that was not UTF-8
            out.append("\\x%02x" % (code - 0xDC00))
        elif 0xD800 <= code <= 0xDFFF:
            out.append("\\u%04x" % code)
        elif code < 0x20 or 0x7F <= code < 0xA0:
            out.append("\\x%02x" % code)
        elif not ch.isprintable() and code > 0xFF:
            out.append("\\u%04x" % code if code <= 0xFFFF else "\\U%08x" % code)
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


def count(n, thing):
    return f"{n} {thing}" + ("" if n == 1 else "s")
