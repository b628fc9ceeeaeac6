#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian package: built by CPack from this build tree into a folder of our
# own, its control fields and contents checked, then unpacked into a
# temporary root with dpkg-deb -x and both programs run from there.
#   package_test.sh BUILD_DIR VERSION EXAMPLES_DIR COMPLETION_SCRIPT
# Exits 77 (skipped) without Debian's packaging tools.
set -uo pipefail
build=$(realpath "$1") version=$2 examples=$(realpath "$3")
completion=$(realpath "$4")
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
for tool in dpkg-deb dpkg-shlibdeps cpack; do
  command -v $tool >/dev/null || {
    echo "skipped: $tool is not installed"
    exit 77
  }
done

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$folder/out" \
  >"$folder/cpack.log" 2>&1; then
  cat "$folder/cpack.log"
  echo "FAIL: cpack failed"
  exit 1
fi
packages=("$folder"/out/*.deb)
[ ${#packages[@]} -eq 1 ] && [ -f "${packages[0]}" ] || {
  echo "FAIL: expected one .deb, found: ${packages[*]}"
  exit 1
}
deb=${packages[0]}
echo "built $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = relvex ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ -n "$(field Maintainer)" ] || fail "no Maintainer field"
# Computed from the programs' shared libraries: the C library at least, and
# the C++ runtime that afb120 links.
depends=$(field Depends)
grep -q 'libc6' <<<"$depends" || fail "Depends lacks libc6: '$depends'"
grep -q 'libstdc++6' <<<"$depends" || fail "Depends lacks libstdc++6: '$depends'"

contents=$(dpkg-deb -c "$deb" | awk '{ print $NF }')
for path in ./usr/bin/relvex ./usr/bin/afb120 \
  ./usr/share/man/man1/relvex.1.gz ./usr/share/man/man1/afb120.1.gz \
  ./usr/share/bash-completion/completions/afb120 \
  ./usr/share/doc/relvex/copyright ./usr/share/doc/relvex/changelog.gz; do
  grep -qxF "$path" <<<"$contents" || fail "the package lacks $path"
done

root=$folder/root
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x failed"
cd "$folder" || exit 1

"$root/usr/bin/relvex" convert "$examples/statement.afb" statement.edi >relvex.out
status=$?
[ $status -eq 0 ] || fail "relvex from the package ended with $status"
grep -q '^Conversion result: (0)$' relvex.out || fail "relvex printed: $(cat relvex.out)"
interchange=$(cat statement.edi 2>/dev/null)
[[ $interchange == "UNB+UNOA:2+MYBANK+COMPANY+"*"UNZ+1+STATUS240315'" ]] ||
  fail "relvex's interchange is not whole: ${interchange:0:80}..."

[ "$("$root/usr/bin/afb120" --version)" = "afb120 $version" ] ||
  fail "afb120 --version from the package is not 'afb120 $version'"
check=$("$root/usr/bin/afb120" check "$examples/two-accounts.txt")
status=$?
[ $status -eq 0 ] || fail "afb120 check from the package ended with $status"
[ "$check" = "1 file checked: 0 errors, 0 warnings" ] || fail "afb120 check printed: $check"

for page in relvex afb120; do
  text=$(gzip -dc "$root/usr/share/man/man1/$page.1.gz") || fail "$page.1.gz is not gzip"
  grep -q "^\.TH ${page^^} 1 .*$version" <<<"$text" ||
    fail "$page.1 does not carry version $version"
done
# Debian's copyright file, machine-readable, with the licence of LICENSE;
# the changelog, gzip'ed, opening on this version's entry.
copyright=$root/usr/share/doc/relvex/copyright
head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not machine-readable: $(head -n 1 "$copyright")"
grep -qx 'Copyright: [0-9]* the relvex authors' "$copyright" || fail "the copyright file names no holder"
grep -qx 'License: Expat' "$copyright" || fail "the copyright file names no licence"
grep -q '^ THE SOFTWARE IS PROVIDED "AS IS"' "$copyright" || fail "the copyright file lacks the licence's text"
changelog=$(gzip -dc "$root/usr/share/doc/relvex/changelog.gz") || fail "changelog.gz is not gzip"
[ "$(head -n 1 <<<"$changelog")" = "relvex ($version) unstable; urgency=medium" ] ||
  fail "the changelog opens on: $(head -n 1 <<<"$changelog")"
trailer=$(grep '^ -- ' <<<"$changelog" | head -n 1)
[[ $trailer == " -- $(field Maintainer)  "* ]] ||
  fail "the changelog's trailer does not name the Maintainer: $trailer"
grep -qE '  [A-Z][a-z]{2}, [0-9]{2} [A-Z][a-z]{2} [0-9]{4} 00:00:00 \+0000$' <<<"$trailer" ||
  fail "the changelog's trailer has no RFC 5322 date: $trailer"

cmp -s "$completion" "$root/usr/share/bash-completion/completions/afb120" ||
  fail "the packaged completion differs from $completion"

[ $failed -eq 0 ] && echo "ok"
exit $failed
