#!/bin/sh
# Installs the build into a scratch prefix and checks what a reader of the
# installed documentation meets: every relative link of the installed
# README leads to an installed file, the manual page names the installed
# format document, and the copyright file and the changelog are there.
# Usage: check_installed_docs.sh CMAKE BUILD-FOLDER
set -u
cmake=$1 build=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 ||
  { cat "$tmp/install.log"; echo "FAIL: cmake --install"; exit 1; }
doc=$prefix/share/doc/vantrel
status=0
[ -f "$doc/README.md" ] || { echo "FAIL: no README.md in $doc"; exit 1; }
links=0
for target in $(grep -o '](\([^)]*\))' "$doc/README.md" | sed 's/^](\(.*\))$/\1/'); do
  case $target in
    http://* | https://* | mailto:* | '#'*) continue ;;
  esac
  links=$((links + 1))
  [ -e "$doc/${target%%#*}" ] || { echo "FAIL: the installed README links to $target, which is not installed"; status=1; }
done
gzip -dc "$prefix/share/man/man1/vantrel.1.gz" >"$tmp/vantrel.1" || { echo "FAIL: no compressed manual page"; exit 1; }
format=$(sed -n 's/^\.I \\%\(.*\/layout-format\.md\)$/\1/p' "$tmp/vantrel.1")
[ "$format" = "$doc/layout-format.md" ] ||
  { echo "FAIL: the manual page names the format document as \"$format\", installed as $doc/layout-format.md"; status=1; }
[ -f "$format" ] || { echo "FAIL: $format is not installed"; status=1; }
head -n 1 "$doc/copyright" | grep -q '^Format: ' || { echo "FAIL: no machine-readable copyright file"; status=1; }
gzip -t "$doc/changelog.Debian.gz" || { echo "FAIL: no changelog.Debian.gz"; status=1; }
[ $status -eq 0 ] && echo "installed documentation: $links relative links lead to installed files; the manual page names $format"
exit $status
