"""The input: a file or standard input ("-"), packed with gzip or not.

A gzip stream is recognised by its first two bytes, whatever the name
says, and unpacked as it is read; past the limit on the unpacked size the
read stops and the run is refused (a small file can unpack to terabytes).
The default limit follows the machine: reading takes up to 21 times the
unpacked size in memory (an edge list of one edge repeated, measured by
bench/layout_tool_unpacked.py), so a 64th of the memory (at least 64 MiB,
enough for an edge list of 3M edges; at most 4096 MiB) keeps a read
within a third of it.
"""

import gzip
import io
import os
import resource
import sys
import zlib

from .text import shown


class Refusal(Exception):
    """A failure that ends the run with one line on standard error."""


class Limited(io.RawIOBase):
    """Reads from a stream and refuses past a number of bytes."""

    def __init__(self, stream, limit, what):
        self.stream, self.left, self.limit, self.what = stream, limit, limit, what

    def readable(self):
        return True

    def readinto(self, buffer):
        data = self.stream.read(min(len(buffer), self.left + 1))
        if len(data) > self.left:
            raise Refusal(f"{self.what}: unpacks to more than {self.limit // (1 << 20)} MiB "
                          "(--unpacked-limit); refused")
        self.left -= len(data)
        buffer[:len(data)] = data
        return len(data)


MEMORY_SHARE = 64
LIMIT_CAP_MIB = 4096


def _memory_bytes():
    """The memory this process may use: the machine's, or its control
    group's or its address space's limit where that is smaller; None when
    none is known."""
    found = []
    limit = resource.getrlimit(resource.RLIMIT_AS)[0]
    if limit != resource.RLIM_INFINITY:
        found.append(limit)
    try:
        found.append(os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES"))
    except (ValueError, OSError):
        pass
    try:
        with open("/sys/fs/cgroup/memory.max") as f:
            text = f.read().strip()
        if text.isdigit():
            found.append(int(text))
    except OSError:
        pass
    return min(found) if found else None


def default_unpacked_limit():
    """The default of --unpacked-limit, in MiB."""
    memory = _memory_bytes()
    if memory is None:
        return 1024
    return max(64, min(LIMIT_CAP_MIB, (memory // MEMORY_SHARE) >> 20))


def describe(path):
    return "standard input" if path == "-" else shown(path)


def open_input(path, limit_bytes):
    """A binary stream of the input's bytes, unpacked when it is gzip."""
    if path == "-":
        raw = sys.stdin.buffer
    else:
        try:
            raw = open(path, "rb")
        except FileNotFoundError:
            raise Refusal(f"{shown(path)}: no such file")
        except IsADirectoryError:
            raise Refusal(f"{shown(path)}: is a folder, not a graph file")
        except OSError as error:
            raise Refusal(f"{shown(path)}: {error.strerror}")
    buffered = raw if hasattr(raw, "peek") else io.BufferedReader(raw)
    try:
        start = buffered.peek(2)[:2]
    except OSError as error:
        raise Refusal(f"{describe(path)}: {error.strerror}")
    if start == b"\x1f\x8b":
        unpacked = gzip.GzipFile(fileobj=buffered, mode="rb")
        return io.BufferedReader(Limited(unpacked, limit_bytes, describe(path)), 1 << 20)
    return buffered


UNPACKING_ERRORS = (EOFError, gzip.BadGzipFile, zlib.error)


def unpacking_failed(error, what):
    """The refusal for a gzip stream that is cut or damaged."""
    return Refusal(f"{what}: cannot unpack: {' '.join(str(error).split())}")


def read_all(stream, what):
    try:
        return stream.read()
    except UNPACKING_ERRORS as error:
        raise unpacking_failed(error, what)
    except OSError as error:
        raise Refusal(f"{what}: {error.strerror or error}")


def format_name(path):
    """The name that gives the format: less a final .gz."""
    name = os.path.basename(path)
    return name[:-3] if name.lower().endswith(".gz") else name
