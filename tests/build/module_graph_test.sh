#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# module_graph_test.sh TARGET "VISIBLE;MODULES" INCLUDES_FILE CXX SRC_DIR
# Compiles probes with TARGET's include directories: every header of each visible module must
# compile; one header of every other module must fail, because the compiler cannot find it.
set -uo pipefail
target=$1
IFS=';' read -r -a visible <<<"$2"
includes_file=$3
cxx=$4
src=$5

flags=()
while IFS= read -r dir; do
  [ -n "$dir" ] && flags+=("-I$dir")
done <"$includes_file"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
checked=0
for module_dir in "$src"/*/; do
  module=$(basename "$module_dir")
  headers=()
  for h in "$module_dir"*.h; do
    [ -e "$h" ] && headers+=("$module/$(basename "$h")")
  done
  [ ${#headers[@]} -gt 0 ] || continue
  allowed=no
  for v in "${visible[@]}"; do
    [ "$v" = "$module" ] && allowed=yes
  done
  probe="$work/probe_$module.cpp"
  if [ $allowed = yes ]; then
    printf '#include "%s"\n' "${headers[@]}" >"$probe"
    if ! "$cxx" -std=c++20 -fsyntax-only "${flags[@]}" "$probe" >"$work/out" 2>&1; then
      echo "$target: the headers of $module, which it may use, do not compile:"
      head -5 "$work/out"
      failures=$((failures + 1))
    fi
  else
    printf '#include "%s"\n' "${headers[0]}" >"$probe"
    if "$cxx" -std=c++20 -fsyntax-only "${flags[@]}" "$probe" >"$work/out" 2>&1; then
      echo "$target: includes ${headers[0]} although it does not depend on $module"
      failures=$((failures + 1))
    elif ! grep -q "${headers[0]}" "$work/out" || ! grep -qiE 'no such file|not found' "$work/out"; then
      echo "$target: ${headers[0]} failed for another reason than not being found:"
      head -5 "$work/out"
      failures=$((failures + 1))
    fi
  fi
  checked=$((checked + 1))
done
echo "$target: may use ${visible[*]:-nothing}; $checked modules probed, $failures wrong"
[ "$checked" -gt 1 ] && [ "$failures" -eq 0 ]
