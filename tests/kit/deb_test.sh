#!/usr/bin/env bash
# The kit's Debian package: cpack makes it, its dependencies name the Qt 6
# and zlib packages, apt accepts it (simulated), and the tools work from the
# unpacked files alone.
# Usage: deb_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$1 source=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kit-test.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$scratch"/zorvane-kit_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for package in libqt6widgets6 libqt6uitools6 qt6-image-formats-plugins qt6-l10n-tools zlib1g-dev libc6; do
  [[ ",$depends," == *"$package"* ]] || fail "Depends lacks $package: $depends"
done
pass "Depends: $depends"
if apt-get install --simulate "$deb" >"$scratch/apt.log" 2>&1; then
  pass "apt accepts the package"
else
  cat "$scratch/apt.log"; fail "apt refuses the package"
fi
dpkg-deb -x "$deb" "$scratch/root"
usr=$scratch/root/usr
file "$usr/bin/zpack" "$usr/lib/zorvane/installer" | grep -q "not stripped" && fail "binaries are not stripped"
"$usr/bin/zorvane-bundle" --module "$source/consumer/TinySaver.saver" \
  --background "$usr/share/zorvane/pictures/bg.tif" -o "$scratch/Tiny Installer" --single-file &&
  [ -x "$scratch/Tiny Installer.run" ] && pass "the packaged zorvane-bundle makes a single file" ||
  fail "the packaged zorvane-bundle does not work"
[ -f "$usr/share/man/man1/zpack.1" ] && [ -f "$usr/share/man/man1/FileCopy.1" ] || fail "man pages missing"
echo "$failures failure(s)"
[ $failures -eq 0 ]
