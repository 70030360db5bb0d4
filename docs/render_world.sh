#!/bin/sh
# Renders a world to a PNG without a window: Castle Game Engine's viewer
# takes a screenshot under a virtual X server (Debian packages
# castle-model-viewer, or view3dscene before Debian 13, and xvfb).
#   docs/render_world.sh WORLD.wrl PICTURE.png [WIDTHxHEIGHT]
set -eu
world=$1 picture=$2 size=${3:-480x360}
viewer=$(command -v castle-model-viewer || command -v view3dscene) ||
  { echo "render_world: neither castle-model-viewer nor view3dscene is installed" >&2; exit 1; }
command -v xvfb-run >/dev/null || { echo "render_world: xvfb-run (package xvfb) is not installed" >&2; exit 1; }
xvfb-run -a -s "-screen 0 1024x768x24" "$viewer" "$world" --geometry "$size" --screenshot 0 "$picture"
