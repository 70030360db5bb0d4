#!/bin/bash
# The bash completions complete what they should: options by their
# beginning, the values of -format, -showedge and --engine, and the file
# endings each file option takes, in a folder of sample files.
# Usage: check_completion.sh COMPLETIONS-FOLDER
set -u
shopt -s extglob
folder=$1
source "$folder/vantrel" && source "$folder/vantrel-layout" || { echo "FAIL: the completions do not load"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" && touch g.uugxyz g.wrl g.html g.graphml g.gexf notes.txt g.obj && mkdir sub
status=0
expect() {  # expect FUNCTION "WANTED" WORDS...
  local function=$1 want=$2
  shift 2
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  "$function"
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
  want=$(printf '%s\n' $want | sort | tr '\n' ' ')
  [ "$got" = "$want" ] || { echo "FAIL: ${COMP_WORDS[*]}: got \"$got\", want \"$want\""; status=1; }
}
expect _vantrel "-showlabel -showedge" vantrel -sh
expect _vantrel "-h" vantrel -h
expect _vantrel "-edges -edgecolumns" vantrel -edge
expect _vantrel "notes.txt sub" vantrel -in g.uugxyz -edges ""
expect _vantrel "" vantrel -edges e.tsv -edgecolumns ""
expect _vantrel "g.uugxyz sub -" vantrel -in ""
expect _vantrel "g.wrl g.html sub" vantrel -in g.uugxyz -out ""
expect _vantrel "glb gltf" vantrel -format g
expect _vantrel "true false" vantrel -showedge ""
expect _vantrel_layout "g.graphml g.gexf notes.txt sub" vantrel-layout ""
expect _vantrel_layout "g.uugxyz g.wrl g.html sub" vantrel-layout --seed 3 g.gexf ""
expect _vantrel_layout "g.uugxyz sub" vantrel-layout --layout ""
expect _vantrel_layout "g.uugxyz g.wrl g.html sub" vantrel-layout --layout g.uugxyz g.gexf ""
expect _vantrel_layout "sfdp spring" vantrel-layout --engine s
expect _vantrel_layout "native" vantrel-layout --engine n
expect _vantrel_layout "--ignore-positions" vantrel-layout --ig
[ $status -eq 0 ] && echo "bash completion: options, values and file endings complete as they should"
exit $status
