"""Temporary files and child processes, removed however the run ends.

The handlers are installed before the run makes any file. A signal whose
default action ends the process (HUP, INT, QUIT, TERM, USR1, USR2, ALRM,
VTALRM, PROF, XCPU, IO, PWR) stops the child that runs, removes every
temporary file and folder this run made, and then ends the process by
that same signal, so that the parent sees how it ended. A signal that was
ignored when the run began (nohup) stays ignored.

Python runs a handler between two steps of the main thread; while a long
call into a library runs (a reader, community detection) the handler
waits for it to return.
"""

import os
import shutil
import signal
import time

ENDING_SIGNALS = [getattr(signal, name) for name in (
    "SIGHUP", "SIGINT", "SIGQUIT", "SIGTERM", "SIGUSR1", "SIGUSR2", "SIGALRM",
    "SIGVTALRM", "SIGPROF", "SIGXCPU", "SIGIO", "SIGPWR") if hasattr(signal, name)]

_temporary = []   # paths of files and folders to remove
_children = []    # running subprocess.Popen objects


def _remove_all():
    for path in reversed(_temporary):
        try:
            if os.path.isdir(path) and not os.path.islink(path):
                shutil.rmtree(path, ignore_errors=True)
            else:
                os.unlink(path)
        except OSError:
            pass
    _temporary.clear()


def _on_signal(signum, frame):
    for child in list(_children):
        try:
            child.send_signal(signal.SIGTERM)
        except OSError:
            pass
    deadline = time.monotonic() + 2.0
    for child in list(_children):
        try:
            child.wait(max(0.0, deadline - time.monotonic()))
        except Exception:
            try:
                child.kill()
            except OSError:
                pass
    _remove_all()
    signal.signal(signum, signal.SIG_DFL)
    signal.pthread_sigmask(signal.SIG_UNBLOCK, [signum])
    os.kill(os.getpid(), signum)


def install():
    for signum in ENDING_SIGNALS:
        if signal.getsignal(signum) != signal.SIG_IGN:
            signal.signal(signum, _on_signal)


class held:
    """Blocks the ending signals for a few steps that must not be parted:
    making a temporary file and noting it, renaming the layout and its
    table. A signal that comes meanwhile is handled when the block ends."""

    def __enter__(self):
        self.old = signal.pthread_sigmask(signal.SIG_BLOCK, ENDING_SIGNALS)
        return self

    def __exit__(self, *exc):
        signal.pthread_sigmask(signal.SIG_SETMASK, self.old)
        return False


def unblock_in_child():
    """A child is started with the ending signals held (so that it is
    noted before a handler can run); it must not keep them held, or it
    could not be stopped."""
    signal.pthread_sigmask(signal.SIG_SETMASK, [])


def note_temporary(path):
    _temporary.append(path)


def forget_temporary(path):
    """The path was renamed into place or removed by the run itself."""
    try:
        _temporary.remove(path)
    except ValueError:
        pass


def remove_temporary(path):
    with held():
        forget_temporary(path)
        try:
            if os.path.isdir(path) and not os.path.islink(path):
                shutil.rmtree(path, ignore_errors=True)
            else:
                os.unlink(path)
        except FileNotFoundError:
            pass


def remove_everything():
    """At a failure: every temporary file this run made goes."""
    with held():
        _remove_all()


def note_child(child):
    _children.append(child)


def forget_child(child):
    try:
        _children.remove(child)
    except ValueError:
        pass


def stop_children():
    """Ends every child still running (a run stopped by an exception in a
    program that imports these modules, such as a notebook's interrupt)."""
    for child in list(_children):
        try:
            child.kill()
            child.wait()
        except OSError:
            pass
        forget_child(child)
