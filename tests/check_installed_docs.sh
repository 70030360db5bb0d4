#!/bin/sh
# Installs the build into a scratch prefix and checks what a reader of the
# installed documentation meets: every relative link of the installed
# README leads to an installed file, the manual page names the installed
# format document, the copyright file, vantrel-layout, its manual page and
# both bash completions are there, and the Debian-only files (changelog,
# lintian override) are not: they come with the component "debian" alone.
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
for target in $(grep -o '](\([^) ]*\))' "$doc/README.md" | sed 's/^](\(.*\))$/\1/'); do
  case $target in
    http://* | https://* | mailto:* | '#'*) continue ;;
  esac
  links=$((links + 1))
  [ -e "$doc/${target%%#*}" ] || { echo "FAIL: the installed README links to $target, which is not installed"; status=1; }
done
# Every installed document: its relative links lead to installed files, and
# one that names files of the source tree says that the package leaves them out.
for md in "$doc"/*.md; do
  for target in $(grep -o '](\([^) ]*\))' "$md" | sed 's/^](\(.*\))$/\1/'); do
    case $target in
      http://* | https://* | mailto:* | '#'*) continue ;;
    esac
    [ -e "$doc/${target%%#*}" ] || { echo "FAIL: $(basename "$md") links to $target, which is not installed"; status=1; }
  done
  if grep -q '`\(src\|tests\|bench\|fuzz\|tools\|packaging\|\.ci\)/' "$md" && [ "$(basename "$md")" != README.md ] &&
     ! grep -q "are those of Vantrel's source tree, which this package" "$md"; then
    echo "FAIL: $(basename "$md") names files of the source tree without saying that they are not installed"
    status=1
  fi
done
gzip -dc "$prefix/share/man/man1/vantrel.1.gz" >"$tmp/vantrel.1" || { echo "FAIL: no compressed manual page"; exit 1; }
format=$(sed -n 's/^\.I \\%\(.*\/layout-format\.md\)$/\1/p' "$tmp/vantrel.1")
[ "$format" = "$doc/layout-format.md" ] ||
  { echo "FAIL: the manual page names the format document as \"$format\", installed as $doc/layout-format.md"; status=1; }
[ -f "$format" ] || { echo "FAIL: $format is not installed"; status=1; }
grep -q 'internet' "$tmp/vantrel.1" && { echo "FAIL: the manual page still says the page loads three.js from the internet"; status=1; }
head -n 1 "$doc/copyright" | grep -q '^Format: ' || { echo "FAIL: no machine-readable copyright file"; status=1; }
for file in bin/vantrel-layout share/man/man1/vantrel-layout.1.gz share/bash-completion/completions/vantrel \
            share/bash-completion/completions/vantrel-layout share/doc/vantrel/NEWS.md; do
  [ -e "$prefix/$file" ] || { echo "FAIL: $file is not installed"; status=1; }
done
[ -x "$prefix/bin/vantrel-layout" ] || { echo "FAIL: bin/vantrel-layout is not executable"; status=1; }
# The installed tool finds its installed modules (share/vantrel/vantrel_layout).
version=$("$prefix/bin/vantrel-layout" --version 2>&1) && [ "${version#vantrel-layout }" != "$version" ] ||
  { echo "FAIL: the installed vantrel-layout does not run: $version"; status=1; }
# The installed Python module finds the installed tool's modules, engine
# and converter from its own place, wherever the program that imports it is.
if /usr/bin/python3 -c "import numpy, networkx" 2>/dev/null; then
  found=$(cd "$tmp" && PATH=/usr/bin:/bin PYTHONPATH="$prefix/lib/python3/dist-packages" /usr/bin/python3 -c "
import sys; sys.argv[0] = '/nowhere/kernel.py'
import vantrel, networkx as nx
print(len(vantrel.layout(nx.path_graph(2000), engine='native')))
print(vantrel.write(nx.path_graph(3), 'three.html', quiet=True))" 2>&1)
  [ "$found" = "$(printf '2000\nthree.html')" ] && [ -s "$tmp/three.html" ] ||
    { echo "FAIL: the installed module vantrel does not run: $found"; status=1; }
fi
for file in share/doc/vantrel/changelog.Debian.gz share/lintian/overrides/vantrel; do
  [ ! -e "$prefix/$file" ] || { echo "FAIL: a plain installation installs the Debian-only $file"; status=1; }
done
"$cmake" --install "$build" --prefix "$tmp/debian" --component debian >"$tmp/debian.log" 2>&1 ||
  { cat "$tmp/debian.log"; echo "FAIL: cmake --install --component debian"; exit 1; }
gzip -t "$tmp/debian/share/doc/vantrel/changelog.Debian.gz" || { echo "FAIL: the component debian has no changelog.Debian.gz"; status=1; }
[ -f "$tmp/debian/share/lintian/overrides/vantrel" ] || { echo "FAIL: the component debian has no lintian override"; status=1; }
[ $status -eq 0 ] && echo "installed documentation: $links relative links lead to installed files; the manual page names $format"
exit $status
