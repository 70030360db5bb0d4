#!/bin/sh
# Runs vantrel under valgrind's memcheck: a labelled example, a run without
# edges, an STL file, the two glTF forms, a refused layout and a failed
# write. Any memory error fails, and so does any leak: a completed run must
# free every block.
# Exit 77 (skipped) when valgrind is not installed.
set -u
bin=$1
examples=$2
command -v valgrind >/dev/null 2>&1 || { echo "valgrind is not installed: memory check skipped"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0

check() {  # check EXPECTED-STATUS WANT-ALL-FREED ARGS...
  want=$1 freed=$2
  shift 2
  valgrind --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect,possible \
    --log-file="$tmp/log" "$bin" "$@" >/dev/null
  got=$?
  if [ "$got" != "$want" ]; then
    echo "FAIL: vantrel $* exited $got, expected $want"; cat "$tmp/log"; status=1; return
  fi
  if [ "$freed" = yes ] && ! grep -q "All heap blocks were freed" "$tmp/log"; then
    echo "FAIL: vantrel $* left blocks allocated"; cat "$tmp/log"; status=1; return
  fi
  echo "ok: vantrel $* (status $got)"
}

printf '2 1\n0 0 0 2\n1 1 nan 1\n' > "$tmp/bad.uugxyz"
check 0 yes -in "$examples/c60.uugxyz" -out "$tmp/c60.wrl" -showlabel true
check 0 yes -in "$examples/grid5.uugxyz" -out "$tmp/grid.wrl" -showedge false
check 0 yes -in "$examples/c60.uugxyz" -out "$tmp/c60.stl"
check 1 no -in "$tmp/bad.uugxyz"
check 1 no -in "$examples/cube.uugxyz" -out /dev/full
check 0 yes -in "$examples/c60.uugxyz" -out "$tmp/c60.glb"
check 0 yes -in "$examples/c60.uugxyz" -out "$tmp/c60.gltf"
exit $status
