#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The programs of the package that make package built, as hardening-check
# (Debian's devscripts) judges them: position-independent, stack protector,
# fortified libc calls, full RELRO with bind-now, stack-clash protection.
#   hardening_test.sh RELEASE_BUILD_DIR VERSION
# The package is found as lintian_test.sh finds it. Exits 77 (skipped) when
# hardening-check or the package is missing.
set -uo pipefail
release=$1 version=$2
for tool in hardening-check dpkg-deb readelf; do
  command -v $tool >/dev/null || {
    echo "skipped: $tool is not installed (scripts/install-deps installs it)"
    exit 77
  }
done
deb=${RELVEX_PACKAGE:-}
if [ -z "$deb" ]; then
  for candidate in "$release"/relvex_"$version"_*.deb; do
    [ -f "$candidate" ] && deb=$candidate
  done
fi
[ -n "$deb" ] && [ -f "$deb" ] || {
  echo "skipped: no package to judge: make package builds $release/relvex_${version}_ARCH.deb"
  exit 77
}
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
dpkg-deb -x "$deb" "$folder/root" || fail "dpkg-deb -x failed"

# Control-flow protection marks a program only when every object linked in
# carries the mark; where the C library's start file lacks it (Debian 12's
# Scrt1.o), no program of the system has it, and it is no fault of ours.
start_file=$(g++ -print-file-name=Scrt1.o 2>/dev/null)
start_file_marked=yes
readelf -n "$start_file" 2>/dev/null | grep -q 'x86 feature: IBT' || start_file_marked=no

for program in relvex afb120; do
  path=$folder/root/usr/bin/$program
  report=$(hardening-check "$path" 2>&1)
  echo "$report"
  # The stripped programs carry no symbol table left to read.
  readelf -S "$path" | grep -q ' \.symtab ' && fail "$program is not stripped"
  readelf -d "$path" | grep -q '(NEEDED)' || fail "$program is not dynamically linked"
  while IFS= read -r line; do
    case $line in
      *"Control flow integrity: no"*)
        [ $start_file_marked = no ] ||
          fail "$program: $line, though $start_file carries the mark"
        ;;
      *": no"*) fail "$program: $line" ;;
    esac
  done <<<"$report"
done
[ $failed -eq 0 ] && echo "ok (control-flow mark: the start file has it: $start_file_marked)"
exit $failed
