"""The page in a Jupyter cell. A small page goes into the cell itself, as
an iframe's srcdoc, so that the notebook holds it and opens offline; a
large one (over INLINE_LIMIT bytes, where a notebook would grow slow to
save and load) is written beside the notebook and the cell's iframe
points at that file, which the notebook's server serves.
"""

import hashlib
import html
import os
import sys
import tempfile

INLINE_LIMIT = 8 << 20


def in_notebook():
    """Whether a Jupyter kernel runs this (not a terminal's IPython)."""
    ipython = sys.modules.get("IPython")
    if ipython is None:
        return False
    shell = ipython.get_ipython()
    return shell is not None and getattr(shell, "kernel", None) is not None


def page_view(data=None, path=None, height=600):
    from IPython.display import HTML, display
    if data is not None:
        source = 'srcdoc="' + html.escape(data.decode("utf-8"), quote=True) + '"'
    else:
        source = 'src="' + html.escape(path, quote=True) + '"'
    display(HTML(f'<iframe {source} style="width: 100%; height: {int(height)}px; border: 0" '
                 'allow="fullscreen; clipboard-write"></iframe>'))


def page_file(data, path=None):
    """Writes the page (whole, under a temporary name first) and returns
    its name: path, or vantrel-HASH.html in the current folder, named by
    its content so that two cells never share one."""
    if path is None:
        path = f"vantrel-{hashlib.sha256(data).hexdigest()[:12]}.html"
    path = os.fspath(path)
    folder = os.path.dirname(os.path.abspath(path))
    fd, part = tempfile.mkstemp(prefix="." + os.path.basename(path) + ".", dir=folder)
    try:
        with os.fdopen(fd, "wb") as f:
            umask = os.umask(0)
            os.umask(umask)
            os.fchmod(f.fileno(), 0o666 & ~umask)
            f.write(data)
        os.replace(part, path)
    except BaseException:
        try:
            os.unlink(part)
        except OSError:
            pass
        raise
    return path
