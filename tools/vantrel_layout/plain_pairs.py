"""The common large input read at once: an edge list whose every line is
two whole numbers (or blank), as generators and exports write them.

read(data) gives the Builder that the general edge-list reader would give
for such bytes (nodes in order of first mention, named by their text,
every edge in file order), or None for anything else: a comment, a
header, a third field, a sign, a leading zero ("07" and "7" are two
names), a number of 19 digits or more, any other byte. The whole text is
parsed by numpy, with no Python object per line or per edge.
"""

from array import array

from .graph import Builder, import_numpy

# Whole numbers of up to 18 digits fit an int64.
MOST_DIGITS = 18


def read(data):
    numpy = import_numpy()
    if not data:
        return None
    raw = numpy.frombuffer(data, numpy.uint8)
    digit = (raw >= ord("0")) & (raw <= ord("9"))
    newline = (raw == ord("\n")) | (raw == ord("\r"))
    blank = newline | (raw == ord(" ")) | (raw == ord("\t"))
    if not (digit | blank).all():
        return None
    # Where each number starts and ends.
    starts = numpy.flatnonzero(digit[1:] > digit[:-1]) + 1
    ends = numpy.flatnonzero(digit[:-1] > digit[1:]) + 1
    if digit[0]:
        starts = numpy.concatenate([[0], starts])
    if digit[-1]:
        ends = numpy.concatenate([ends, [len(raw)]])
    if len(starts) == 0:
        return None
    if int((ends - starts).max()) > MOST_DIGITS:
        return None
    if ((raw[starts] == ord("0")) & (ends - starts > 1)).any():
        return None
    # Two numbers on every line that has any.
    line = numpy.searchsorted(numpy.flatnonzero(newline), starts)
    del digit, newline, blank
    if len(starts) % 2 or (line[0::2] != line[1::2]).any() or \
            (len(line) > 2 and (line[2::2] == line[1:-1:2]).any()):
        return None
    del line
    lengths = (ends - starts).astype(numpy.uint8)  # at most MOST_DIGITS
    del ends
    values = _parse(raw, starts, lengths, numpy)
    del starts, lengths
    return _builder(values, numpy)


def _builder(values, numpy):
    """The Builder of the edges whose ends are named values: each name's
    node numbered in order of first mention."""
    labels, first, inverse = numpy.unique(values, return_index=True, return_inverse=True)
    del values
    order = numpy.argsort(first, kind="stable")  # first mention
    del first
    rank = numpy.empty(len(labels), numpy.int64)
    rank[order] = numpy.arange(len(labels))
    builder = Builder()
    builder.keys = list(map(str, labels[order].tolist()))
    del labels, order
    ranked = rank[inverse.ravel()]
    del inverse, rank
    builder.ends = array("q")
    builder.ends.frombytes(numpy.ascontiguousarray(ranked, numpy.int64).data.cast("B"))  # no copy as bytes
    return builder


def _parse(raw, starts, lengths, numpy):
    """The numbers of lengths[i] digits from starts[i] on, by digit
    position: numbers of one length at a time, so no loop per number, and
    each step in place, so no array per digit."""
    values = numpy.zeros(len(starts), numpy.int64)
    for length in numpy.unique(lengths).tolist():
        which = numpy.flatnonzero(lengths == length)
        at = starts[which]
        total = numpy.zeros(len(which), numpy.int64)
        for _ in range(length):
            total *= 10
            total += raw[at]
            total -= ord("0")
            at += 1
        values[which] = total
    return values
