#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The package that make package built, as Debian's lintian judges it: no
# error and no warning tag (information tags are listed, and pass).
#   lintian_test.sh RELEASE_BUILD_DIR VERSION
# The package is RELEASE_BUILD_DIR/relvex_VERSION_*.deb, or the file that
# RELVEX_PACKAGE names. Exits 77 (skipped) when lintian or the package is
# missing: building the release tree and its package takes minutes, so this
# test judges the one make package left (CI builds it first, with a
# Maintainer set, as a packager would).
set -uo pipefail
release=$1 version=$2
command -v lintian >/dev/null || {
  echo "skipped: lintian is not installed (scripts/install-deps installs it)"
  exit 77
}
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
echo "lintian $(basename "$deb") (Maintainer: $(dpkg-deb -f "$deb" Maintainer))"
tags=$(lintian --display-info "$deb" 2>&1)
status=$?
[ -z "$tags" ] || echo "$tags"
if grep -qE '^[EW]: ' <<<"$tags"; then
  echo "FAIL: lintian gives error or warning tags"
  exit 1
fi
if [ $status -ne 0 ]; then
  echo "FAIL: lintian ended with status $status"
  exit 1
fi
echo "ok"
