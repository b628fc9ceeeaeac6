#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/run-tests, the quiet end of make test, on CTest trees of our own
# whose tests pass, fail, skip or carry a long parameterised name: one line
# per failed or skipped test, names within 100 columns, the log named, the
# verdict last and of the form the README shows.
#   run_tests_test.sh RUN_TESTS README
set -uo pipefail
run_tests=$(realpath "$1") readme=$(realpath "$2")
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT

# tree DIR LINE...: a CTest tree whose CTestTestfile.cmake holds the lines.
tree() {
  local dir=$folder/$1
  shift
  mkdir -p "$dir"
  printf '%s\n' "$@" >"$dir/CTestTestfile.cmake"
  echo "$dir"
}
long="Catalogue/HostileInput.FailsCleanlyAndKeepsTheInput/AnInputWhoseNameAloneIsLongerThanTheLineOfAnyTerminalWeKnow"
passing=$(tree passing \
  'add_test(Pass.One /bin/sh -c "exit 0")' \
  "add_test(\"$long  # GetParam() = AnInputWhoseName\" /bin/sh -c \"exit 0\")" \
  'add_test(Skip.One /bin/sh -c "echo skipped: no tool here; exit 77")' \
  'add_test(Skip.Two /bin/sh -c "echo skipped: no tool here; exit 77")' \
  'set_tests_properties(Skip.One Skip.Two PROPERTIES SKIP_RETURN_CODE 77)')
failing=$(tree failing \
  'add_test(Pass.One /bin/sh -c "exit 0")' \
  'add_test(Fail.One /bin/sh -c "echo what-the-failure-said; exit 1")' \
  "add_test(\"$long  # GetParam() = Failing\" /bin/sh -c \"exit 3\")")

out=$(cd "$folder" && env -u CI RUN_TESTS_NAME="make test" "$run_tests" "$passing" 2)
status=$?
[ $status -eq 0 ] || fail "a passing tree ends with $status"
last=$(tail -n 1 <<<"$out")
[ "$last" = "make test: PASSED: 2 of 4 tests passed, 2 skipped (listed above)" ] ||
  fail "the verdict of a passing tree is: $last"
grep -qx "Summary: 2 passed, 0 failed, 2 skipped" <<<"$out" || fail "no summary line in:
$out"
[ "$(grep -c '^  skipped: no tool here$' <<<"$out")" -eq 1 ] ||
  fail "the reason shared by two skipped tests is not said once:
$out"
grep -qx '    Skip.One' <<<"$out" && grep -qx '    Skip.Two' <<<"$out" ||
  fail "a skipped test has no line of its own:
$out"
grep -q 'Pass.One' <<<"$out" && fail "a passing test is listed:
$out"
log=$(sed -n "s/^CTest's whole output.*: //p" <<<"$out")
grep -q 'Skip.One' "$log" 2>/dev/null || fail "the named log '$log' lacks CTest's output"

# The README's verdict example has the form of the real one (numbers aside).
example=$(grep -m1 -E '^make test: PASSED: ' "$readme")
[ -n "$example" ] || fail "the README shows no 'make test: PASSED: ' verdict"
form=$(sed -E -e 's/[][().*+?^$|\\]/\\&/g' -e 's/[0-9]+/[0-9]+/g' <<<"$example")
grep -qxE "$form" <<<"$last" || fail "the README's verdict '$example' is not of the form of '$last'"

out=$(cd "$folder" && env -u CI RUN_TESTS_NAME="make test" "$run_tests" "$failing" 2)
status=$?
[ $status -ne 0 ] || fail "a failing tree ends with status 0"
[ "$(grep -c '^  FAILED   ' <<<"$out")" -eq 2 ] || fail "not one line per failed test:
$out"
grep -qx '  FAILED   Fail.One' <<<"$out" || fail "Fail.One has no line of its own"
last=$(tail -n 1 <<<"$out")
[[ $last == "make test: FAILED: 2 of 3 tests failed ("*"Fail.One"*"); 1 passed, 0 skipped" ]] ||
  fail "the verdict of a failing tree is: $last"
grep -q what-the-failure-said <<<"$out" && fail "outside CI a failed test's output is printed"
out_ci=$(cd "$folder" && CI=true "$run_tests" "$failing" 2)
grep -q what-the-failure-said <<<"$out_ci" ||
  fail "in CI the failed test's output is not printed:
$out_ci"

# Every line that names a test keeps within 100 columns, and the parameter
# value CMake appends to a name is not shown.
for text in "$out" "$out_ci"; do
  while IFS= read -r line; do
    [[ $line == "  FAILED   "* || $line == "    "* ]] || continue
    [ ${#line} -le 100 ] || fail "a test's line is ${#line} columns: $line"
    [[ $line == *GetParam* ]] && fail "a name keeps its parameter value: $line"
  done <<<"$text"
done
[ $failed -eq 0 ] && echo "ok"
exit $failed
