#!/usr/bin/env bash
# The kit's Debian package on a fresh Debian 12, as a screen-saver maker and
# then the maker's users meet it. debootstrap makes a minimal bookworm in a
# scratch folder and apt installs the package there without recommended
# packages, so only what it declares it depends on comes along. Inside, an
# unprivileged maker:
#   - makes a bundle and a single file for a made-up module with
#     zorvane-bundle and installs the module unattended from each;
#   - with the packages the kit suggests (cmake, g++), builds a project that
#     finds the kit with find_package(Zorvane), makes the same bundle and
#     links the archive library.
# Then the kit and everything only it needed are purged, only the packages
# the single file's --help names are installed, and the single file installs
# the module again. The scratch folder is removed at the end.
#
# Opt-in (a few minutes, most of it downloading): it skips with a message
# when not run as root or when debootstrap, unshare or the Debian mirror is
# not there. Everything that mounts happens in a private mount namespace.
#
# Usage: fresh_debian_test.sh BUILD_DIR SOURCE_DIR SCRATCH_DIR [--keep]
#   SOURCE_DIR is tests/kit; the mirror is the host's first apt source unless
#   ZV_DEBIAN_MIRROR names one
set -uo pipefail
build=$1 source=$2 scratch=$3 keep=${4:-}
skip() { echo "SKIP: $*"; exit 0; }

[ "$(id -u)" -eq 0 ] || skip "needs root (debootstrap and chroot)"
command -v debootstrap >/dev/null || skip "needs debootstrap (Debian package debootstrap)"
command -v unshare >/dev/null || skip "needs unshare"
host_mirror() {
  awk '/^URIs:/ && $2 !~ /security/ { print $2; exit }' /etc/apt/sources.list.d/*.sources 2>/dev/null
  awk '$1 == "deb" && $2 !~ /security/ { print $2; exit }' /etc/apt/sources.list 2>/dev/null
}
mirror=${ZV_DEBIAN_MIRROR:-$(host_mirror | head -n 1)}
[ -n "$mirror" ] || skip "no Debian mirror in the host's apt sources; set ZV_DEBIAN_MIRROR"

scratch=$(realpath -m "$scratch")
root=$scratch/root
cleanup() {
  # Mounts live only in the namespace that made them; none can remain here.
  if [ -z "$keep" ] && ! findmnt -rn -o TARGET | grep -q "^$root"; then
    rm -rf "$scratch"
  fi
}
rm -rf "$scratch" && mkdir -p "$scratch"
trap cleanup EXIT

started=$(date +%s)
step() { echo "[$(($(date +%s) - started)) s] $*"; }

step "cpack -G DEB"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/pkg" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$scratch"/pkg/zorvane-kit_*.deb)

step "debootstrap --variant=minbase bookworm"
if ! debootstrap --variant=minbase bookworm "$root" "$mirror" >"$scratch/debootstrap.log" 2>&1; then
  tail -n 5 "$scratch/debootstrap.log"
  skip "debootstrap could not make a Debian 12 (mirror unreachable?)"
fi

# The package, the made-up module and the separate project, handed over.
cp "$deb" "$root/tmp/zorvane-kit.deb"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mkdir -p "$root/home/maker/work"
cp -r "$source/consumer" "$root/home/maker/work/project"
cp -r "$source/consumer/TinySaver.saver" "$source/consumer/EULA.rtf" "$root/home/maker/work/"

# What the maker does, and what the maker's user does; each prints an
# "ok:" or "FAIL:" line per check. No display: Qt draws offscreen.
cat >"$root/home/maker/work/checks.sh" <<'CHECKS'
set -u
cd "$HOME/work"
export QT_QPA_PLATFORM=offscreen
check() { local what=$1; shift; if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; fi; }
target="$HOME/.local/share/Screen Savers/TinySaver.saver/Contents/Linux/tinysaver"
installs() {  # installs PROGRAM: installs the module unattended, leaves no unpacked copy
  rm -rf "$HOME/.local/share/Screen Savers"
  "$1" --unattended --for me --accept-license && [ -x "$target" ] &&
    [ -z "$(find /tmp -maxdepth 1 -name 'zorvane-run.*')" ]
}
case $1 in
  bundle)
    check "zorvane-bundle makes a bundle and a single file" \
      zorvane-bundle --module TinySaver.saver --background /usr/share/zorvane/pictures/bg.tif \
      --license EULA.rtf --requires sh --single-file -o "Tiny Installer"
    check "the bundle installs" installs "./Tiny Installer/installer"
    check "the single file installs" installs "./Tiny Installer.run"
    "./Tiny Installer.run" --help >help.txt 2>&1
    sed -n 's/.*It needs the Debian packages \(.*\)\./\1/p' help.txt >packages.txt
    check "the single file's --help names its packages" grep -q libqt6widgets6 packages.txt ;;
  cmake)
    check "find_package(Zorvane) project builds" \
      bash -c 'cmake -S project -B project-build -DTINY_BACKGROUND=/usr/share/zorvane/pictures/bg.tif >cmake.log 2>&1 &&
               cmake --build project-build >>cmake.log 2>&1 || { cat cmake.log; false; }'
    check "its archive program reads the bundle's saver.bin" \
      bash -c '"project-build/archive_probe" "project-build/Tiny Installer/Resources/saver.bin" | grep -qx Info.plist'
    check "its bundle installs" installs "./project-build/Tiny Installer/installer" ;;
  handout)
    check "the single file installs with only the packages it names" installs "./Tiny Installer.run" ;;
esac
CHECKS

step "apt-get install the package; the maker's checks; the hand-out check"
unshare -m --propagation private bash -s "$root" >"$scratch/inside.log" 2>&1 <<'INSIDE'
set -u
root=$1
mount -t proc proc "$root/proc" || exit 90
mount -t tmpfs tmpfs "$root/dev/shm" || exit 90
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }
apt_get() { in_root apt-get -y -q --no-install-recommends "$@" >>"$root/apt.log" 2>&1; }
as_maker() {
  chroot --userspec=maker:maker "$root" env -i PATH=/usr/bin:/bin HOME=/home/maker LANG=C.UTF-8 \
    bash /home/maker/work/checks.sh "$1"
}
echo "step: apt-get update"
apt_get update || { tail -n 20 "$root/apt.log"; exit 91; }
echo "step: apt-get install zorvane-kit"
apt_get install /tmp/zorvane-kit.deb || { tail -n 40 "$root/apt.log"; exit 92; }
echo "packages set up with the kit: $(grep -c '^Setting up' "$root/apt.log")"
in_root useradd -m -d /home/maker maker 2>/dev/null
in_root chown -R maker:maker /home/maker
as_maker bundle
echo "step: apt-get install cmake g++ make (the kit suggests them)"
apt_get install cmake g++ make || { tail -n 40 "$root/apt.log"; exit 92; }
as_maker cmake
echo "step: purge the kit and what only it needed; install the packages the single file names"
apt_get purge zorvane-kit cmake g++ make && apt_get autoremove --purge || exit 92
echo "packages left: $(in_root dpkg-query -W -f '${db:Status-Abbrev}\n' | grep -c '^ii')"
apt_get install $(cat "$root/home/maker/work/packages.txt") || { tail -n 40 "$root/apt.log"; exit 92; }
as_maker handout
INSIDE
status=$?
step "done"
cat "$scratch/inside.log"
case $status in
  90) skip "cannot mount inside a private namespace" ;;
  91) skip "apt in the new system cannot reach the mirror" ;;
  92) echo "FAIL: apt could not install or remove packages on Debian 12" ;;
esac
failures=$(grep -c '^FAIL' "$scratch/inside.log")
[ $status -eq 92 ] && failures=$((failures + 1))
grep -q '^ok: the single file installs with only' "$scratch/inside.log" || [ $failures -gt 0 ] ||
  { echo "FAIL: the checks did not run to the end"; failures=1; }
echo "$failures failure(s)"
[ "$failures" -eq 0 ]
