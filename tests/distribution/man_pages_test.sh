#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The manual pages: clean for groff and mandoc, and listing what the programs
# offer, so that an option added to a program without its page fails here.
#   man_pages_test.sh groff PAGE...
#   man_pages_test.sh mandoc PAGE...
#   man_pages_test.sh afb120 PAGE AFB120
#   man_pages_test.sh relvex PAGE RELVEX HEADER...
# Exits 77 (skipped) when the checking program is missing.
set -u  # no pipefail: grep -q may close a pipe early, and that is no failure

fail() {
  echo "FAIL: $*"
  failed=1
}
skip() {
  echo "skipped: $*"
  exit 77
}
failed=0

# The page's text with roff's escapes for hyphens, fonts and hyphenation
# points taken out, so that options read as the program prints them.
plain() {
  sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' -e 's/\\%//g' -e 's/\\(aq/'"'"'/g' "$1"
}

# Prints "SECTION<TAB>TAG" for every tag of a .TP list, SECTION being the
# .SH heading, or "SS:" and the .SS heading inside SUBCOMMANDS.
tags() {
  plain "$1" | awk '
    function heading(line) { sub(/^\.S[HS] +/, "", line); gsub(/"/, "", line); return line }
    /^\.SH/ { section = heading($0); next }
    /^\.SS/ { section = "SS:" heading($0); next }
    /^\.TP/ { want = 1; next }
    want && !/^\.(PD|IP)/ { print section "\t" $0; want = 0 }'
}

# The options of one --help text: the first field of each line under
# "Options:", split at commas ("-o,--output TEXT" gives -o and --output).
help_options() {
  awk '/^Options:/ { on = 1; next } /^[^ ]/ { on = 0 } on && NF { print $1 }' |
    tr ',' '\n' | grep -E '^-'
}
help_subcommands() {
  awk '/^Subcommands:/ { on = 1; next } /^[^ ]/ { on = 0 } on && NF { print $1 }'
}

# True when a tag of one of the sections (a regular expression) lists option.
listed() {
  local page=$1 sections=$2 option=$3
  tags "$page" | awk -F'\t' -v s="^($sections)\$" '$1 ~ s { print $2 }' |
    grep -Eq -- "(^|[[:space:]\"|,[])${option}([[:space:]\"|,]|\$)"
}

mode=$1
shift
case $mode in
  groff)
    command -v groff >/dev/null || skip "groff is not installed"
    for page in "$@"; do
      out=$(groff -man -ww -z "$page" 2>&1)
      [ -z "$out" ] || fail "groff warns on $page: $out"
    done
    ;;
  mandoc)
    command -v mandoc >/dev/null || skip "mandoc is not installed"
    for page in "$@"; do
      out=$(mandoc -T lint "$page" 2>&1) || fail "mandoc -T lint on $page: $out"
      [ -z "$out" ] || fail "mandoc -T lint on $page: $out"
    done
    ;;
  afb120)
    page=$1 afb120=$2
    top=$("$afb120" --help) || fail "afb120 --help failed"
    options=$(help_options <<<"$top")
    [ -n "$options" ] || fail "no option read from afb120 --help"
    for option in $options; do
      listed "$page" "OPTIONS" "$option" ||
        fail "afb120 $option is not listed under OPTIONS"
    done
    subcommands=$(help_subcommands <<<"$top")
    [ -n "$subcommands" ] || fail "no subcommand read from afb120 --help"
    for subcommand in $subcommands; do
      plain "$page" | grep -Eqx "\.SS \"?afb120 $subcommand\"?" ||
        fail "no section 'afb120 $subcommand'"
      help=$("$afb120" "$subcommand" --help) ||
        fail "afb120 $subcommand --help failed"
      for option in $(help_options <<<"$help"); do
        listed "$page" "SS:afb120 $subcommand|OPTIONS OF EVERY SUBCOMMAND" \
          "$option" || fail "afb120 $subcommand $option is not listed"
      done
    done
    ;;
  relvex)
    page=$1 relvex=$2
    shift 2
    # relvex has no --help: its usage line, and every result code that its
    # headers name, must be in the page.
    usage=$("$relvex" | grep '^Syntax ')
    [ -n "$usage" ] || fail "relvex printed no usage line"
    plain "$page" | grep -qF -- "$usage" || fail "the page lacks '$usage'"
    codes=$(sed -nE 's/.*constexpr int (RESULT|RECFILE)_[A-Z_]+ = ([0-9]+);.*/\2/p' "$@" |
      sort -un)
    [ -n "$codes" ] || fail "no result code read from $*"
    for code in $codes; do
      tags "$page" | grep -qxF "EXIT STATUS	.B $code" ||
        fail "result $code is not listed under EXIT STATUS"
    done
    ;;
  *)
    echo "unknown mode $mode" >&2
    exit 2
    ;;
esac
[ $failed -eq 0 ] && echo "ok"
exit $failed
