#!/bin/sh
# What -edges costs a conversion: a layout of NODES nodes (make_layout, six
# neighbours a node: 3M edges at a million), its node table
# (make_node_table.py) and a directed edge table with a weight and a type
# column (make_edge_table.py), converted to a page and to VRML with -nodes
# alone and with -nodes and -edges, on all cores and on two
# (taskset -c 0,1), the runs of each case interleaved, RUNS each, from the
# same warm state (the output removed and the folder synced before every
# run). Prints each case's median and minimum wall time and their ratio,
# and what the edge table adds to the page against the gzip'd size of its
# shown columns (weight, type, count; gzip -6, one stream, as the page's).
# Usage: edge_table_cost.sh VANTREL MAKE_LAYOUT FOLDER [RUNS] [NODES]
set -eu
vantrel=$1 make_layout=$2 folder=$3 runs=${4:-5} nodes=${5:-1000000}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$folder"
cd "$folder"
layout=edges-$nodes.uugxyz
[ -f "$layout" ] || "$make_layout" "$nodes" 6 1 "$layout"
[ -f "edges-$nodes.names.tsv" ] || /usr/bin/python3 "$here/make_node_table.py" "$layout" "edges-$nodes.names.tsv"
[ -f "edges-$nodes.edges.tsv" ] ||
  /usr/bin/python3 "$here/make_edge_table.py" "$layout" "edges-$nodes.edges.tsv" --directed
echo "layout $(wc -c <"$layout") B, node table $(wc -c <"edges-$nodes.names.tsv") B," \
     "edge table $(wc -c <"edges-$nodes.edges.tsv") B, $(($(wc -l <"edges-$nodes.edges.tsv") - 2)) rows;" \
     "load $(cut -d' ' -f1-3 /proc/loadavg)"

# One timed run: its wall time in seconds.
timed() {  # timed CORES OUTPUT WORDS...
  cores=$1 out=$2
  shift 2
  rm -f "$out"
  sync
  start=$(date +%s.%N)
  if [ "$cores" = all ]; then
    "$vantrel" -in "$layout" -quiet -out "$out" "$@"
  else
    taskset -c "$cores" "$vantrel" -in "$layout" -quiet -out "$out" "$@"
  fi
  end=$(date +%s.%N)
  echo "$start $end" | awk '{ printf "%.3f\n", $2 - $1 }'
}

# The median and the minimum of the numbers in a file.
summary() {
  sort -n "$1" | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.3f %.3f\n", m, v[1] }'
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for cores in all 0,1; do
  for format in html wrl; do
    for _ in $(seq "$runs"); do
      timed "$cores" "nodes.$format" -nodes "edges-$nodes.names.tsv" >>"$tmp/$cores-$format-nodes"
      timed "$cores" "edges.$format" -nodes "edges-$nodes.names.tsv" \
            -edges "edges-$nodes.edges.tsv" >>"$tmp/$cores-$format-edges"
    done
    read -r nodesMedian nodesMin <<EOF2
$(summary "$tmp/$cores-$format-nodes")
EOF2
    read -r edgesMedian edgesMin <<EOF2
$(summary "$tmp/$cores-$format-edges")
EOF2
    echo "$cores cores, $format: -nodes ${nodesMedian} s (${nodesMin}), -nodes -edges $edgesMedian s ($edgesMin)," \
         "ratio $(echo "$edgesMedian $nodesMedian" | awk '{ printf "%.2f", $1 / $2 }')"
  done
done
added=$(($(wc -c <edges.html) - $(wc -c <nodes.html)))
columns=$( (for c in 3 4 5; do tail -n +3 "edges-$nodes.edges.tsv" | cut -f$c; done) | gzip -6 | wc -c)
echo "page: $(wc -c <nodes.html) B with -nodes, $(wc -c <edges.html) B with -edges: $added B added," \
     "the shown columns gzip'd $columns B, ratio $(echo "$added $columns" | awk '{ printf "%.2f", $1 / $2 }')"
rm -f nodes.html edges.html nodes.wrl edges.wrl
