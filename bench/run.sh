#!/usr/bin/env bash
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
if command -v valgrind >/dev/null; then
  instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$relvex" convert "$1" "$data/callgrind.edi" 2>&1 >/dev/null |
      sed -n 's/.*Collected : *\([0-9]*\).*/\1/p'
  }
  fixed=$(instructions "$data/statement-0.afb")
  total=$(instructions "$data/statement-100000.afb")
  echo "0 movements: $fixed instructions; 100 000 movements: $total instructions"
  echo "per movement: $(( total / 100000 )) (raw), $(( (total - fixed) / 100000 )) (net of the 0-movement run)"
  echo "target: at most 700 at 100 000 movements: $([ $(( total / 100000 )) -le 700 ] && echo met || echo 'not met')"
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
hyperfine --warmup 1 --runs "$runs" --style basic \
  --prepare "rm -f $data/hf.edi" --prepare "rm -f $data/hf.cat" \
  "$relvex convert $input $data/hf.edi" "cat $input > $data/hf.cat" 2>&1 | grep -v '^ *$'

echo
echo "== afb120: every subcommand on one clean statement (N movements, each followed by one complement)"
echo "   median of $runs runs alternating with cat (and relvex for finsta on raw files); peak RSS by wait4"
afb120_inputs=()
for n in 10000 100000 1000000; do
  afb120_inputs+=("raw:$n:$data/statement-$n.afb")
done
for n in 10000 100000 200000 1000000; do
  input=$data/statement-$n-lf.afb
  [ -f "$input" ] || "$make_statement" "$n" "$input" lf
  afb120_inputs+=("lf:$n:$input")
done
"$build/bench/afb120_compare_with_cat" "$build/src/afb120/afb120" "$relvex" \
  "$data" "$runs" "${afb120_inputs[@]}"

echo
echo "== in process (Google Benchmark): convert_statement_in_memory"
"$build/bench/relvex_convert_benchmark" --benchmark_min_time=0.5
