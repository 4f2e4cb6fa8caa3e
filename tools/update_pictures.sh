#!/usr/bin/env bash
# Writes the reference pictures of tests/pictures (one PNG per line of
# tests/pictures/cases.txt) and the contact sheet docs/gauges.png, with the
# panelhost of the native build. Run it after a change that is meant to change
# what the gauges look like, look at the pictures, and commit them.
# Usage: tools/update_pictures.sh [CASE...]   (no CASE: all of them)
# PANEL_BUILD_DIR picks another build directory (default build/default).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${PANEL_BUILD_DIR:-$root/build/default}
panelhost=$build/bin/panelhost
dir=$root/tests/pictures
if [[ ! -x $panelhost ]]; then
  echo "update_pictures: $panelhost not built (cmake --build --preset default)" >&2
  exit 2
fi
export PANELHOST_MODULE_DIR=${PANELHOST_MODULE_DIR:-$build/modules}
cd "$root"

# The words of a case line with every @NAME replaced by the words of NAME.args
# (without its comments).
expand() {
  local word
  for word in "$@"; do
    if [[ $word == @* ]]; then
      sed -e 's/#.*//' "$dir/${word#@}.args"
    else
      printf '%s\n' "$word"
    fi
  done
}

render() {  # OUT WORD...
  local out=$1
  shift
  local -a args
  mapfile -t args < <(expand "$@" | tr -s ' \t' '\n\n' | sed '/^$/d')
  "$panelhost" render "${args[@]}" --out "$out" >/dev/null
}

wanted=("$@")
while read -r name rest; do
  [[ -z $name || $name == \#* ]] && continue
  if ((${#wanted[@]})) && [[ ! " ${wanted[*]} " == *" $name "* ]]; then
    continue
  fi
  # shellcheck disable=SC2086  # the words of the case are meant to split
  render "$dir/$name.png" $rest
  echo "$dir/$name.png"
  if [[ $name == sheet_day ]]; then
    render "$root/docs/gauges.png" $rest --scale 2
    echo "$root/docs/gauges.png"
  fi
done <"$dir/cases.txt"
