#!/bin/sh
# Renders a world to a PNG without a window: view3dscene's screenshot under
# a virtual X server (Debian packages view3dscene and xvfb).
#   docs/render_world.sh WORLD.wrl PICTURE.png [WIDTHxHEIGHT]
set -eu
world=$1 picture=$2 size=${3:-480x360}
command -v view3dscene >/dev/null || { echo "render_world: view3dscene is not installed" >&2; exit 1; }
command -v xvfb-run >/dev/null || { echo "render_world: xvfb-run (package xvfb) is not installed" >&2; exit 1; }
xvfb-run -a -s "-screen 0 1024x768x24" view3dscene "$world" --geometry "$size" --screenshot 0 "$picture"
