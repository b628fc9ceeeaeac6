#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# make bench: relvex and afb120 against cat over the same inputs, on this
# machine.
# Usage: bench/run.sh BUILD_DIR [RUNS]. Installs nothing; says what is missing.
set -euo pipefail
build=${1:?usage: bench/run.sh BUILD_DIR [RUNS]}
runs=${2:-7}
cd "$(dirname "$0")/.."

missing=()
command -v hyperfine >/dev/null || missing+=(hyperfine)
[ -x /usr/bin/time ] && /usr/bin/time -f %M true >/dev/null 2>&1 || missing+=(time)
if [ ${#missing[@]} -gt 0 ]; then
  echo "make bench needs: ${missing[*]} (Debian: apt-get install ${missing[*]})" >&2
  exit 1
fi

relvex=$build/src/app/relvex
make_statement=$build/bench/relvex_make_statement
compare=$build/bench/relvex_compare_with_cat
data=$build/bench-data   # inputs and outputs share one file system
mkdir -p "$data/batch"

echo "machine: $(nproc) cores; $(uname -sr); runs per figure: $runs (median, relvex and cat alternating)"
echo
echo "== one large statement (N movements, each followed by one complement)"
# The 0-movement statement measures what a run costs besides its movements;
# the per-movement figures are given raw and net of it.
sizes=()
for n in 0 10000 100000 1000000; do
  input=$data/statement-$n.afb
  [ -f "$input" ] || "$make_statement" "$n" "$input"
  [ "$n" -eq 0 ] || sizes+=("$n" "$input")
done
"$compare" sizes "$relvex" "$data" "$runs" "$data/statement-0.afb" "${sizes[@]}"

echo
echo "== over an existing output, truncated by each program (1 000 000 movements)"
"$compare" existing "$relvex" "$data/statement-1000000.afb" "$data" "$runs" 1000000

echo
echo "== peak resident memory by GNU time (1 000 000 movements)"
input=$data/statement-1000000.afb
peak_kib=$(/usr/bin/time -f %M "$relvex" convert "$input" "$data/time.edi" 2>&1 >/dev/null | tail -1)
input_kib=$(( $(stat -c %s "$input") / 1024 ))
difference=$(( peak_kib - input_kib ))
echo "relvex peak RSS ${peak_kib} KiB, input ${input_kib} KiB, difference ${difference} KiB"
echo "target: at most the input + 2 MiB: $([ "$difference" -le 2048 ] && echo met || echo 'not met')"

echo
echo "== instructions per movement (valgrind --tool=callgrind; user space only, independent of the machine's load)"
# Each statement alone in its file: relvex converts one statement a file.
# The realistic ones: complements whose header differs, service characters
# in labels; then the same with a line feed in every label, which takes the
# writer's translating path.
for shape in realistic realistic-line-feeds; do
  for n in 0 100000; do
    file=$data/$shape-one-$n.afb
    [ -f "$file" ] || "$make_statement" "--$shape" "$n" "$file"
  done
done
if command -v valgrind >/dev/null; then
  instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$relvex" convert "$1" "$data/callgrind.edi" 2>&1 >/dev/null |
      sed -n 's/.*Collected : *\([0-9]*\).*/\1/p'
  }
  # per_movement NAME ZERO_INPUT INPUT TARGET: the figure at 100 000 movements.
  per_movement() {
    local fixed total
    fixed=$(instructions "$2")
    total=$(instructions "$3")
    echo "$1: 0 movements: $fixed instructions; 100 000 movements: $total instructions"
    printf '  per movement: %d.%02d (raw), %d (net of the 0-movement run)\n' \
      $(( total / 100000 )) $(( total / 1000 % 100 )) $(( (total - fixed) / 100000 ))
    echo "  target: at most $4: $([ $(( total / 100000 )) -le "$4" ] && echo met || echo 'not met')"
  }
  per_movement "easy statement" "$data/statement-0.afb" "$data/statement-100000.afb" 700
  per_movement "realistic, clean labels" "$data/realistic-one-0.afb" "$data/realistic-one-100000.afb" 750
  per_movement "realistic, a line feed in every label" "$data/realistic-line-feeds-one-0.afb" "$data/realistic-line-feeds-one-100000.afb" 900
else
  echo "valgrind is missing (Debian: apt-get install valgrind); perf stat is the other way"
fi

echo
echo "== batch: 2000 copies of examples/statement.afb, one process each"
for i in $(seq -f %04g 0 1999); do
  [ -f "$data/batch/s$i.afb" ] || cp examples/statement.afb "$data/batch/s$i.afb"
done
"$compare" batch "$relvex" "$data/batch" 2000 "$runs"

echo
echo "== cross-check by hyperfine (consecutive, not alternating), 1 000 000 movements"
input=$data/statement-1000000.afb
hyperfine --warmup 1 --runs "$runs" --style basic \
  --prepare "rm -f $data/hf.edi" --prepare "rm -f $data/hf.cat" \
  "$relvex convert $input $data/hf.edi" "cat $input > $data/hf.cat" 2>&1 | grep -v '^ *$'

echo
echo "== afb120: every subcommand, against cat of its input and (writers) cat of its own output"
echo "   median of $runs runs alternating with them (and relvex for finsta on raw files); peak RSS by wait4"
echo "   easy: one clean statement; realistic: statements of 10 000 movements, complements whose header"
echo "   differs, service characters in labels (relvex, beside finsta, converts the same movements as one statement)"
afb120_inputs=()
for n in 10000 100000 1000000; do
  afb120_inputs+=("easy:raw:$n:$data/statement-$n.afb")
done
for n in 10000 100000 200000 1000000; do
  input=$data/statement-$n-lf.afb
  [ -f "$input" ] || "$make_statement" "$n" "$input" lf
  afb120_inputs+=("easy:lf:$n:$input")
done
for n in 100000 1000000; do
  statements=$(( n / 10000 ))
  one=$data/realistic-one-$n.afb
  [ -f "$one" ] || "$make_statement" --realistic "$n" "$one"
  for framing in raw lf; do
    input=$data/realistic-$n-$framing.afb
    if [ ! -f "$input" ]; then
      if [ "$framing" = raw ]; then
        "$make_statement" --realistic "--statements=$statements" "$n" "$input"
      else
        "$make_statement" --realistic "--statements=$statements" "$n" "$input" lf
      fi
    fi
    if [ "$framing" = raw ]; then
      afb120_inputs+=("realistic:raw:$n:$input:$one")
    else
      afb120_inputs+=("realistic:lf:$n:$input")
    fi
  done
done
"$build/bench/afb120_compare_with_cat" "$build/src/afb120/afb120" "$relvex" \
  "$data" "$runs" "${afb120_inputs[@]}"

echo
echo "== heap allocations per movement (valgrind --tool=dhat), realistic raw statement"
echo "   (blocks at 11 000 movements - blocks at 1 000) / 10 000"
for n in 1000 11000; do
  input=$data/realistic-one-$n.afb
  [ -f "$input" ] || "$make_statement" --realistic "$n" "$input"
done
if command -v valgrind >/dev/null; then
  blocks() {
    valgrind --tool=dhat --dhat-out-file=/dev/null "$@" 2>&1 >/dev/null |
      sed -n 's/.*Total: .* in \([0-9,]*\) blocks.*/\1/p' | tr -d ,
  }
  for sub in show json csv camt053 finsta mt940 ofx; do
    output=()
    case $sub in finsta|camt053) output=(-o -) ;; esac
    small=$(blocks "$build/src/afb120/afb120" "$sub" "$data/realistic-one-1000.afb" "${output[@]}")
    large=$(blocks "$build/src/afb120/afb120" "$sub" "$data/realistic-one-11000.afb" "${output[@]}")
    # Every run allocates something: none seen means dhat saw no malloc
    # (a static binary), not a figure.
    if [ "${small:-0}" -eq 0 ]; then
      echo "afb120 $sub: dhat saw no allocation (a statically linked build?); no figure"
      continue
    fi
    printf 'afb120 %s: %d blocks at 1 000, %d at 11 000: %d.%02d a movement (target 0)\n' \
      "$sub" "$small" "$large" $(( (large - small) / 10000 )) $(( (large - small) / 100 % 100 ))
  done
  # relvex is linked statically (the release preset): dhat cannot see its
  # allocations, so it has no line here.
else
  echo "valgrind is missing (Debian: apt-get install valgrind)"
fi

echo
echo "== peak resident memory of every subcommand, realistic raw statements, 4 000 000 movements (one run each, output to /dev/null)"
input=$data/realistic-4000000-raw.afb
[ -f "$input" ] || "$make_statement" --realistic --statements=300 4000000 "$input"
input_kib=$(( $(stat -c %s "$input") / 1024 ))
for sub in check show json csv finsta camt053 mt940 ofx; do
  args=("$sub" "$input")
  case $sub in finsta|camt053) args+=(-o -) ;; esac
  peak_kib=$(/usr/bin/time -f %M "$build/src/afb120/afb120" "${args[@]}" 2>&1 >/dev/null | tail -1)
  difference=$(( peak_kib - input_kib ))
  echo "afb120 $sub: peak RSS ${peak_kib} KiB, input ${input_kib} KiB, difference ${difference} KiB (target <= 32 MiB: $([ "$difference" -le 32768 ] && echo met || echo 'not met'))"
done

echo
echo "== camt.053 input: afb120 check on a generated camt.053 of 1 000 000 entries (100 statements)"
echo "   against xmllint --noout on it (median of $runs runs, alternating), peak RSS by GNU time against its size"
camt=$data/realistic-1000000.camt053.xml
[ -f "$camt" ] || "$build/src/afb120/afb120" camt053 "$data/realistic-1000000-raw.afb" -o "$camt" 2>/dev/null
camt_kib=$(( $(stat -c %s "$camt") / 1024 ))
if command -v xmllint >/dev/null; then
  # seconds COMMAND...: the wall time of one run, output and findings dropped.
  seconds() {
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s%N)
    echo $(( (end - start) / 1000000 ))
  }
  ours=() theirs=()
  for _ in $(seq "$runs"); do
    ours+=("$(seconds "$build/src/afb120/afb120" check "$camt")")
    theirs+=("$(seconds xmllint --noout "$camt")")
  done
  median() { printf '%s\n' "$@" | sort -n | sed -n "$(( ($# + 1) / 2 ))p"; }
  ours_ms=$(median "${ours[@]}")
  theirs_ms=$(median "${theirs[@]}")
  echo "afb120 check: ${ours_ms} ms; xmllint --noout: ${theirs_ms} ms (target: no more than xmllint: $([ "$ours_ms" -le "$theirs_ms" ] && echo met || echo 'not met'))"
  xmllint_kib=$(/usr/bin/time -f %M xmllint --noout "$camt" 2>&1 >/dev/null | tail -1)
  echo "xmllint --noout: peak RSS ${xmllint_kib} KiB"
else
  echo "xmllint is missing (Debian: apt-get install libxml2-utils); no time against it"
fi
peak_kib=$(/usr/bin/time -f %M "$build/src/afb120/afb120" check "$camt" 2>&1 >/dev/null | tail -1)
printf 'afb120 check: peak RSS %d KiB, document %d KiB: %d.%02dx (target <= 3x: %s)\n' \
  "$peak_kib" "$camt_kib" $(( peak_kib / camt_kib )) $(( peak_kib * 100 / camt_kib % 100 )) \
  "$([ "$peak_kib" -le $(( 3 * camt_kib )) ] && echo met || echo 'not met')"

echo
echo "== in process (Google Benchmark): convert_statement_in_memory"
"$build/bench/relvex_convert_benchmark" --benchmark_min_time=0.5
