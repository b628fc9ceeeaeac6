#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# afb120's bash completion, driven as bash drives it: COMP_WORDS and
# COMP_CWORD set, the function that `complete -p afb120` names called, and
# COMPREPLY read. Every option of every subcommand's --help must complete.
#   completion_test.sh SCRIPT AFB120
set -uo pipefail
script=$1 afb120=$2
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

# shellcheck source=/dev/null
source "$script" || {
  echo "FAIL: cannot source $script"
  exit 1
}
registered=$(complete -p afb120 2>/dev/null) || {
  echo "FAIL: the script registers no completion for afb120"
  exit 1
}
function=$(sed -nE 's/.*-F ([^ ]+) .*/\1/p' <<<"$registered")
[ -n "$function" ] || {
  echo "FAIL: no completion function in: $registered"
  exit 1
}

# Completes the last word of line (a line ending in a space completes an
# empty word) and prints the candidates, one a line.
complete_line() {
  local line=$1
  read -ra COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  "$function" afb120 "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}"
}

# expect LINE WORD...: the candidates for LINE are exactly WORD...
expect() {
  local line=$1
  shift
  local got want
  got=$(complete_line "$line" | sort)
  want=$(printf '%s\n' "$@" | sort)
  [ "$got" = "$want" ] ||
    fail "'$line' completes to [$(echo $got)], expected [$(echo $want)]"
}

expect "afb120 ch" check
expect "afb120 c" check camt053 csv cfonb
expect "afb120 cfonb --framing " raw lf crlf
expect "afb120 ca" camt053
expect "afb120 csv --decimal-" --decimal-comma
expect "afb120 csv --encoding " latin1 cp1252 utf8
expect "afb120 camt053 --c" --country --currency
expect "afb120 finsta --f" --force
expect "afb120 finsta --charset UNO" UNOA UNOB UNOC
expect "afb120 camt053 --message-version " 02 08
expect "afb120 show --o" --output
expect "afb120 camt053 --country M" MC
expect "afb120 check --st" --strict
expect "afb120 show --st"
expect "afb120 json --e" --encoding
expect "afb120 show --encoding " latin1 cp1252 utf8
expect "afb120 json --cu" --currency
expect "afb120 finsta --decimals " 0 1 2 3 4 5 6 7 8 9
expect "afb120 check --currency "

# File names after a subcommand and after -o, in a folder of our own.
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
touch "$folder/march.afb" "$folder/march.edi" "$folder/other.txt"
cd "$folder" || exit 1
expect "afb120 show mar" march.afb march.edi
expect "afb120 finsta march.afb -o o" other.txt
cd - >/dev/null || exit 1

# Every subcommand and option that the program's --help shows completes.
options_of() {
  awk '/^Options:/ { on = 1; next } /^[^ ]/ { on = 0 } on && NF { print $1 }' |
    tr ',' '\n' | grep -E '^-'
}
top=$("$afb120" --help)
subcommands=$(awk '/^Subcommands:/ { on = 1; next } /^[^ ]/ { on = 0 }
                   on && NF { print $1 }' <<<"$top")
[ -n "$subcommands" ] || fail "no subcommand read from afb120 --help"
offered=$(complete_line "afb120 ")
for word in $subcommands $(options_of <<<"$top"); do
  grep -qxF -- "$word" <<<"$offered" || fail "afb120 does not offer $word"
done
for subcommand in $subcommands; do
  offered=$(complete_line "afb120 $subcommand -")
  for option in $(options_of < <("$afb120" "$subcommand" --help)); do
    grep -qxF -- "$option" <<<"$offered" ||
      fail "afb120 $subcommand does not offer $option"
  done
done

[ $failed -eq 0 ] && echo "ok"
exit $failed
