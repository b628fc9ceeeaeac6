#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Differential run: two builds of relvex (each its fixed-clock binary,
# tests/app/relvex_fixed_clock.cpp) over the same statements must leave the
# same output bytes, exit status and standard error. Not part of the tests:
# it needs a second build, of the revision to compare with.
#   bench/differential.sh OLD_FIXED_CLOCK NEW_FIXED_CLOCK BENCH_BUILD_DIR [RANDOM]
# BENCH_BUILD_DIR holds relvex_make_statement and relvex_random_statement
# (the bench preset). Statements: 10 000, 100 000 and 1 000 000 movements
# from the benchmark's generator, easy and realistic (with and without line
# feeds in labels), then RANDOM (default 300) random ones.
set -euo pipefail
old=${1:?usage: bench/differential.sh OLD NEW BENCH_BUILD_DIR [RANDOM]}
new=${2:?}
build=${3:?}
count=${4:-300}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export RELVEX_TEST_TIME=20240315140509

differ=0
# Same bytes, or both absent (a run that failed before creating its output).
same_file() {
  if [ -e "$1" ] || [ -e "$2" ]; then cmp -s "$1" "$2"; fi
}
compare() {  # compare NAME INPUT
  local name=$1 input=$2 status_old status_new
  set +e
  "$old" convert "$input" "$work/old.edi" >"$work/old.out" 2>"$work/old.err"
  status_old=$?
  "$new" convert "$input" "$work/new.edi" >"$work/new.out" 2>"$work/new.err"
  status_new=$?
  set -e
  sed -i "s|$work/old.edi|OUT|g" "$work/old.err"
  sed -i "s|$work/new.edi|OUT|g" "$work/new.err"
  if [ "$status_old" != "$status_new" ] ||
     ! same_file "$work/old.edi" "$work/new.edi" ||
     ! cmp -s "$work/old.out" "$work/new.out" ||
     ! cmp -s "$work/old.err" "$work/new.err"; then
    echo "DIFFERS: $name (exit $status_old / $status_new)"
    differ=$((differ + 1))
  fi
  rm -f "$work/old.edi" "$work/new.edi"
  statuses["$status_new"]=$(( ${statuses["$status_new"]:-0} + 1 ))
}

declare -A statuses
for n in 10000 100000 1000000; do
  "$build/bench/relvex_make_statement" "$n" "$work/in.afb"
  compare "movements-$n" "$work/in.afb"
  for shape in realistic realistic-line-feeds; do
    "$build/bench/relvex_make_statement" "--$shape" "$n" "$work/in.afb"
    compare "$shape-$n" "$work/in.afb"
  done
done
for seed in $(seq 1 "$count"); do
  "$build/bench/relvex_random_statement" "$seed" "$work/in.afb"
  compare "random-$seed" "$work/in.afb"
done
summary=""
for status in $(printf '%s\n' "${!statuses[@]}" | sort -n); do
  summary+=" exit $status: ${statuses[$status]};"
done
echo "compared $((count + 9)) statements;$summary differing: $differ"
[ "$differ" -eq 0 ]
