#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The README's examples work on the files the project ships: every file of
# examples/ it names exists, and every "$ command" line of its code blocks
# runs, in a temporary copy of examples/, with the built programs first on
# PATH; where the README shows a command's output (and no "..." in it), the
# output (standard output and error together) must be exactly that.
# The commands of one block run in one shell, so "$ echo $?" reads the exit
# status of the command before it.
#   readme_examples_test.sh README EXAMPLES_DIR RELVEX AFB120
# Exits 77 (skipped) when the README uses jq and it is missing.
set -uo pipefail
readme=$(realpath "$1") examples=$(realpath "$2")
relvex=$(realpath "$3") afb120=$(realpath "$4")
if grep -q '| jq ' "$readme" && ! command -v jq >/dev/null; then
  echo "skipped: the README pipes into jq, which is not installed"
  exit 77
fi
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

for name in $(grep -oE 'examples/[A-Za-z0-9_.-]+' "$readme" | sort -u); do
  [ -e "$examples/../$name" ] || fail "the README names $name, which the project does not ship"
done

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
mkdir -p "$folder/bin" "$folder/project/build"
ln -s "$relvex" "$folder/bin/relvex"
ln -s "$afb120" "$folder/bin/afb120"
cp -r "$examples" "$folder/project/examples"

# Cuts the README into blocks of commands: for each "$ " line of a code
# block, writes folder/cmd.N (the command), folder/want.N (the output shown
# under it) and folder/block.N (the number of its block).
awk -v dir="$folder" '
  /^```/ { inside = !inside; block++; n_open = 0; next }
  inside && /^\$ / { n++; print substr($0, 3) > (dir "/cmd." n); close(dir "/cmd." n)
                     print block > (dir "/block." n); close(dir "/block." n)
                     printf "" > (dir "/want." n); close(dir "/want." n); current = n; next }
  inside && current { print >> (dir "/want." current); close(dir "/want." current) }
  !inside { current = 0 }' "$readme"

count=$(ls "$folder"/cmd.* 2>/dev/null | wc -l)
[ "$count" -gt 0 ] || fail "no \$ command found in the README"

# One script per block; each command's output goes to its own file, and the
# shell's $? is kept across the redirection.
for ((n = 1; n <= count; n++)); do
  block=$(<"$folder/block.$n")
  {
    echo "{ $(<"$folder/cmd.$n")"
    echo "} >'$folder/got.$n' 2>&1; (exit \$?)"
  } >>"$folder/script.$block"
done
for script in "$folder"/script.*; do
  (cd "$folder/project" && PATH="$folder/bin:$PATH" bash "$script")
done

ran=0 compared=0
for ((n = 1; n <= count; n++)); do
  command=$(<"$folder/cmd.$n")
  got=$(<"$folder/got.$n")
  want=$(<"$folder/want.$n")
  ((ran++))
  if grep -qE 'No such file|command not found' <<<"$got"; then
    fail "\$ $command: $got"
    continue
  fi
  grep -qF "..." <<<"$want" && continue
  ((compared++))
  [ "$got" = "$want" ] || fail "\$ $command printed:
$got
--- the README shows:
$want"
done
echo "$ran commands run, $compared outputs compared"
[ $failed -eq 0 ] && echo "ok"
exit $failed
