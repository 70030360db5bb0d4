"""The process's heap: large blocks given back to the system when freed.

glibc's malloc serves a block of 128 KiB or more by a mapping of its own,
returned at free(), but after the first such block is freed it raises
that limit to the block's size, up to 32 MiB. numpy's arrays of a graph
of millions of nodes are of that size, and would then come from the heap,
where the temporaries of each step, freed between longer-lived arrays,
stay resident: at a million nodes the run held twice the memory of its
arrays. Fixing the limit keeps every large array in a mapping of its own.

Called by the command (cli.main) only: the vantrel module runs inside
someone else's program, whose heap is not this tool's to set.
"""

import ctypes
import ctypes.util

M_MMAP_THRESHOLD = -3   # mallopt's parameter, from glibc's malloc.h
MAPPED_FROM = 128 << 10  # glibc's own starting value, kept for good


def give_back_large_blocks():
    """Fixes glibc's mapping threshold; elsewhere (no glibc) does nothing."""
    try:
        libc = ctypes.CDLL(ctypes.util.find_library("c") or "libc.so.6")
        mallopt = libc.mallopt
    except (OSError, AttributeError):
        return
    mallopt.argtypes = [ctypes.c_int, ctypes.c_int]
    mallopt.restype = ctypes.c_int
    mallopt(M_MMAP_THRESHOLD, MAPPED_FROM)
