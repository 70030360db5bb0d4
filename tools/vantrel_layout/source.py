"""The input: a file or standard input ("-"), packed with gzip or not.

A gzip stream is recognised by its first two bytes, whatever the name
says, and unpacked as it is read; past the limit on the unpacked size the
read stops and the run is refused (a small file can unpack to terabytes).
"""

import gzip
import io
import os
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
