# shellcheck shell=bash
# Sourced by .ci/run (and by its test, tests/ci/package_choice_test.sh): which
# Debian packages a run has to install. Bash, safe under set -euo pipefail.
#
# missing_packages ENTRY...: prints, one a line, the package to install for
# every entry that is not installed yet. An entry is a package name, or
# "a|b" (the first of these that the archive has: a package renamed between
# Debian releases), or "name:command" (only when the command is missing).
# When something is missing, the package lists are updated first (a fresh
# machine has empty lists, and so no candidate at all), then each choice is
# asked for its candidate; an entry none of whose choices has one yields its
# first choice, for apt-get to name in its error.
#
# The output of dpkg-query and apt-cache is read whole into a variable and
# matched there: a "grep -q" in a pipeline stops reading at its first match,
# the writer then dies of SIGPIPE, and under pipefail the pipeline fails
# although it matched.
#
# APT_UPDATE (default "apt-get update -qq -o DPkg::Lock::Timeout=600") is the
# command that updates the lists.

package_installed() {
  local status
  status=$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null) || return 1
  [[ $status == *"install ok installed"* ]]
}

package_candidate() {
  local policy line
  policy=$(apt-cache policy "$1" 2>/dev/null) || return 1
  while IFS= read -r line; do
    [[ $line =~ ^[[:space:]]*Candidate:[[:space:]]*([^[:space:]]+) ]] || continue
    [[ ${BASH_REMATCH[1]} != "(none)" ]]
    return
  done <<<"$policy"
  return 1
}

missing_packages() {
  local entry name choice installed candidate
  local -a choices pending=()
  for entry in "$@"; do
    name=${entry%%:*}
    if [[ $entry == *:* ]] && command -v "${entry#*:}" >/dev/null 2>&1; then
      continue
    fi
    installed=0
    IFS='|' read -r -a choices <<<"$name"
    for choice in "${choices[@]}"; do
      if package_installed "$choice"; then
        installed=1
        break
      fi
    done
    ((installed)) || pending+=("$name")
  done
  ((${#pending[@]})) || return 0
  ${APT_UPDATE:-apt-get update -qq -o DPkg::Lock::Timeout=600} >&2
  for name in "${pending[@]}"; do
    IFS='|' read -r -a choices <<<"$name"
    candidate=""
    for choice in "${choices[@]}"; do
      if package_candidate "$choice"; then
        candidate=$choice
        break
      fi
    done
    echo "${candidate:-${choices[0]}}"
  done
}
