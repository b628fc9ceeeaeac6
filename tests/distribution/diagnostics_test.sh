#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What the DIAGNOSTICS section of each manual page says, checked by running
# the program: every example line of the section is printed by a run, and
# each statement of it (which stream, what form, when) holds for runs on
# small files made here from the shipped examples.
#   diagnostics_test.sh relvex PAGE RELVEX EXAMPLES_DIR
#   diagnostics_test.sh afb120 PAGE AFB120 EXAMPLES_DIR
# Exits 77 (skipped) when /dev/full, which the write failures need, is missing.
set -uo pipefail
mode=$1 page=$(realpath "$2") program=$(realpath "$3") examples=$(realpath "$4")
[ -c /dev/full ] || {
  echo "skipped: /dev/full is missing: no write can be made to fail"
  exit 77
}
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder" || exit 1
cp -r "$examples" examples

# The example lines of the page's DIAGNOSTICS section, roff's escapes out.
examples_of_page() {
  sed -e 's/\\-/-/g' -e 's/\\(aq/'"'"'/g' "$page" |
    awk '/^\.SH/ { on = /^\.SH DIAGNOSTICS/ } on && /^\.nf/ { nf = 1; next }
         on && /^\.fi/ { nf = 0 } on && nf'
}

# run NAME COMMAND...: runs the command, keeping NAME.out, NAME.err and
# NAME.status.
run() {
  local name=$1
  shift
  "$@" >"$name.out" 2>"$name.err"
  echo $? >"$name.status"
}
status_of() { cat "$1.status"; }

# Every example line of the page among the lines the runs printed.
examples_printed() {
  local printed
  printed=$(cat ./*.out ./*.err)
  while IFS= read -r line; do
    grep -qxF -- "$line" <<<"$printed" || fail "no run prints the page's example: $line"
  done < <(examples_of_page)
}

# record N: the Nth record of the shipped raw statement (01, 04, 05, 04, 07).
record() { dd if=examples/statement.afb bs=120 skip=$(($1 - 1)) count=1 status=none; }
# put FILE OFFSET BYTES: overwrites bytes of FILE at a 0-based offset.
put() { printf "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }
# movements N FILE: the statement's opening, N copies of its first
# movement (doubled until long enough), its closing.
movements() {
  local n=$1 file=$2
  record 2 >m.part
  while [ "$(stat -c %s m.part)" -lt $((n * 120)) ]; do
    cat m.part m.part >m.next && mv m.next m.part
  done
  { record 1; head -c $((n * 120)) m.part; record 5; } >"$file"
  rm -f m.part
}

case $mode in
  relvex)
    banner=$'Simple AFB 120 -> KVX/FINSTA  Convertor\nNo REC05 Management- ONE LIN - Simple BUS\nby ZORBEL, Version 0.0 '
    # Failures: a record out of place, a write that fails, a file of lines,
    # raw records a program ended with a line feed.
    { record 1; record 2; record 3 | sed '1s/^05/03/'; record 4; record 5; } >march.afb
    run march "$program" convert march.afb march.edi
    ln -s /dev/full out.edi
    run full "$program" convert examples/statement.afb out.edi
    cp examples/two-accounts.txt two-accounts.txt
    run lines "$program" convert two-accounts.txt lines.edi
    movements 75 records.afb
    { cat records.afb; printf '\n'; } >export.afb
    run export "$program" convert export.afb export.edi
    run usage "$program"
    examples_printed

    # Standard output: the banner and the result line, or the usage line.
    for name in march full lines export; do
      [ "$(cat $name.out)" = "$banner"$'\n'"Conversion result: ($(status_of $name))" ] ||
        fail "$name: standard output holds more than the banner and the result: $(cat $name.out)"
      [ "$(status_of $name)" -ne 0 ] || fail "$name: the run succeeded"
    done
    [ "$(cat usage.out)" = "$banner"$'\n'"Syntax relvex mode inputfile outputfile" ] ||
      fail "without operands standard output is: $(cat usage.out)"
    [ "$(status_of usage)" -eq 2 ] || fail "without operands relvex ends with $(status_of usage)"
    # One line naming the cause; a hint line only for what afb120 reads.
    for name in march full; do
      [ "$(wc -l <$name.err)" -eq 1 ] || fail "$name: not one line on standard error: $(cat $name.err)"
    done
    for name in lines export; do
      [ "$(wc -l <$name.err)" -eq 2 ] && [[ $(sed -n 2p $name.err) == "relvex: hint: "* ]] ||
        fail "$name: no line of its own beginning 'relvex: hint: ': $(cat $name.err)"
    done
    # The record's contents are not echoed (record 3's complement text).
    grep -q INVOICE march.err && fail "a record's contents are echoed: $(cat march.err)"

    # Successes that warn, each in the page's form, the result kept at 0.
    cat examples/statement.afb examples/statement.afb >two.afb
    cp examples/statement.afb decimals.afb && put decimals.afb 19 3
    { record 1; record 2 | sed 's/PAYMENT/PAY\x00ENT/'; record 5; } >zero.afb
    movements 10000 lin.afb
    movements 166665 unt.afb
    run two "$program" convert two.afb two.edi
    run decimals "$program" convert decimals.afb decimals.edi
    run zero "$program" convert zero.afb zero.edi
    run lin "$program" convert lin.afb lin.edi
    run unt "$program" convert unt.afb unt.edi
    form='^relvex: [^:]+: (record [0-9]+: )?warning: '
    expect_warning() {
      local name=$1 text=$2
      [ "$(status_of $name)" -eq 0 ] || fail "$name: a warning changed the result to $(status_of $name)"
      grep -qE "$form" $name.err || fail "$name: no warning of the page's form: $(cat $name.err)"
      grep -vE "$form" $name.err | grep -q . && fail "$name: a line not of the page's form: $(cat $name.err)"
      grep -qE "$text" $name.err || fail "$name: the warning does not say '$text': $(cat $name.err)"
    }
    expect_warning two 'records follow the closing balance.*another statement, and afb120 finsta converts'
    expect_warning decimals '^relvex: decimals.afb: record 1: warning: declares "3" decimals'
    expect_warning zero 'record 2: warning: the label holds a zero byte'
    expect_warning lin '10000 movements stand under one LIN'
    expect_warning unt 'UNT counts [0-9]+ segments, more than its six digits hold'
    ;;
  afb120)
    run check "$program" check examples/faulty.txt
    (cd examples && run ../show "$program" show faulty.txt)
    run json "$program" json examples/faulty.txt
    run csv "$program" csv examples/faulty.txt
    run finsta "$program" finsta examples/faulty.txt -o faulty.edi
    run camt053 "$program" camt053 examples/faulty.txt -o faulty.xml
    ln -s /dev/full out.edi
    run full "$program" finsta examples/statement.afb -o out.edi
    run option "$program" check --no-such-option examples/statement.afb
    run unknown "$program" chek examples/statement.afb
    examples_printed

    finding=$(examples_of_page | head -n 1)
    # check: findings on standard output, the summary last.
    grep -qxF -- "$finding" check.out || fail "check does not print the finding on standard output"
    [ "$(tail -n 1 check.out)" = "1 file checked: 1 error, 0 warnings" ] ||
      fail "check does not end with its summary: $(tail -n 1 check.out)"
    # show and json: nothing on standard error.
    for name in check show json; do
      [ ! -s $name.err ] || fail "$name writes on standard error: $(cat $name.err)"
    done
    [ "$(tail -n 1 show.out)" = "1 error, 0 warnings: afb120 check faulty.txt lists them" ] ||
      fail "show does not end with the findings' count: $(tail -n 1 show.out)"
    message=${finding#examples/faulty.txt:5: error: }
    grep -qF -- "\"message\": \"$message\"" json.out || fail "json has no finding '$message'"
    grep -qE '"findings": \[' json.out || fail "json has no findings array"
    # csv, finsta and camt053: the findings on standard error; the refusals
    # add the line of the page.
    for name in csv finsta camt053; do
      [ "$(head -n 1 $name.err)" = "$finding" ] || fail "$name does not print the finding on standard error"
    done
    [ "$(wc -l <csv.err)" -eq 1 ] || fail "csv prints more than its finding: $(cat csv.err)"
    for name in finsta camt053; do
      [ "$(tail -n 1 $name.err)" = "examples/faulty.txt: not converted: 1 error; nothing written (--force writes the statements that can be written)" ] ||
        fail "$name's refusal does not end with the page's line: $(tail -n 1 $name.err)"
      [ "$(status_of $name)" -eq 1 ] || fail "$name's refusal ends with $(status_of $name)"
    done
    # A system error: the file, error:, the cause and the system's text.
    [ "$(cat full.err)" = "out.edi: error: cannot write: No space left on device" ] ||
      fail "a failed write says: $(cat full.err)"
    # Usage errors: afb120: error:, the parser's message, then its pointer to
    # the subcommand's --help; an unknown subcommand named with the nearest one.
    case "$(cat option.err)" in
      "afb120: error: "*"; see 'afb120 check --help'") ;;
      *) fail "an unknown option says: $(cat option.err)" ;;
    esac
    grep -qF "did you mean 'check'?" unknown.err || fail "an unknown subcommand gets: $(cat unknown.err)"
    for name in option unknown; do
      [ "$(status_of $name)" -eq 2 ] || fail "$name: a usage error ends with $(status_of $name)"
    done
    ;;
  *)
    echo "unknown mode $mode" >&2
    exit 2
    ;;
esac
[ $failed -eq 0 ] && echo "ok"
exit $failed
