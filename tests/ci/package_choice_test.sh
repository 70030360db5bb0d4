#!/usr/bin/env bash
# The package choice of .ci/run (.ci/package_choice.sh) against stand-ins for
# dpkg-query, apt-cache and the list update, on a machine where nothing is
# installed and the lists are empty until they are updated. The stand-in
# apt-cache goes on writing long after its Candidate line, as the real one
# does with a version table: a reader that stops at the match makes it die
# of SIGPIPE, which under pipefail is a failure.
# Usage: package_choice_test.sh [CHOICE-SCRIPT]
set -euo pipefail
script=${1:-$(dirname "$0")/../../.ci/package_choice.sh}
stand_ins=$(mktemp -d)
trap 'rm -rf "$stand_ins"' EXIT
lists=$stand_ins/lists-updated

cat >"$stand_ins/dpkg-query" <<'STAND_IN'
#!/bin/sh
# Installed: only "installed-tool".
for last; do :; done
[ "$last" = installed-tool ] && { printf 'install ok installed'; exit 0; }
echo "dpkg-query: no packages found matching $last" >&2
exit 1
STAND_IN
cat >"$stand_ins/apt-cache" <<STAND_IN
#!/bin/sh
# The archive holds view3dscene and plain-tool, but not castle-model-viewer;
# before the update the lists are empty.
[ "\$1" = policy ] || exit 100
case \$2 in
  view3dscene|plain-tool) ;;
  *) echo "N: Unable to locate package \$2" >&2; exit 0 ;;
esac
echo "\$2:"
echo "  Installed: (none)"
if [ -e "$lists" ]; then
  echo "  Candidate: 4.3.1-1"
  echo "  Version table:"
  i=0
  while [ \$i -lt 20000 ]; do
    echo "     4.3.1-\$i 500"
    echo "        500 file:/stand-in/archive bookworm/main amd64 Packages"
    i=\$((i + 1))
  done
else
  echo "  Candidate: (none)"
fi
STAND_IN
chmod +x "$stand_ins/dpkg-query" "$stand_ins/apt-cache"
export PATH="$stand_ins:$PATH"
export APT_UPDATE="touch $lists"

# shellcheck source=/dev/null
source "$script"
failed=0
check() {  # check NAME EXPECTED ENTRY...
  local name=$1 expected=$2 got
  shift 2
  rm -f "$lists"
  got=$(missing_packages "$@" | paste -sd' ')
  if [[ $got == "$expected" ]]; then
    echo "ok: $name: \"$got\""
  else
    echo "FAIL: $name: chose \"$got\", expected \"$expected\""
    failed=1
  fi
}
check "the renamed viewer on Debian 12" "view3dscene" "castle-model-viewer|view3dscene"
check "a plain package" "plain-tool" plain-tool
check "an installed package" "" installed-tool
check "an installed second choice" "" "castle-model-viewer|installed-tool"
check "a package the archive lacks" "no-such-package" no-such-package
check "a command that is there" "" "plain-tool:sh"
check "a command that is missing" "plain-tool" "plain-tool:no-such-command-here"
check "a whole list" "view3dscene plain-tool" installed-tool "castle-model-viewer|view3dscene" plain-tool
# Nothing missing: the lists are not updated.
rm -f "$lists"
missing_packages installed-tool >/dev/null
if [[ -e $lists ]]; then
  echo "FAIL: the lists were updated though nothing was missing"
  failed=1
fi
exit $failed
