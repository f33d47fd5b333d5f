#!/usr/bin/env bash
# Memory benchmark: the peak resident size of zpack on a catalogue bomb and on
# a 1 GiB entry, measured by /usr/bin/time.
#
# - The bomb (587 kB that claim a million entries) is refused; list, verify
#   and extract must stay within 4 x the archive's size + 16 MiB (the goal).
# - The 1 GiB entry is extracted beside `tar -xzf` of the same 1 GiB in a
#   tar.gz (the peer) and the ratio of the peaks is printed (goal: the
#   entry is never held whole, so zpack stays within 64 MiB of the peer).
#
#   bench/memory/run.sh [BUILD_DIR]     (default: build; needs about 2 GiB of disk)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
cmake --build "$build" --target zpack -j 2 >/dev/null
zpack=$(pwd)/$build/bin/zpack
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

peak() {  # peak resident size in KiB of a command
  /usr/bin/time -f %M -o "$work/peak" "$@" >/dev/null 2>&1 || true
  tail -n 1 "$work/peak"
}

python3 bench/memory/make_hostile.py bomb "$work/bomb.zpk"
size=$(stat -c %s "$work/bomb.zpk")
goal=$(( (4 * size + 16 * 1048576) / 1024 ))
for cmd in list verify extract; do
  mkdir -p "$work/out"
  args=("$cmd" "$work/bomb.zpk")
  [ "$cmd" = extract ] && args+=(-C "$work/out")
  kb=$(peak "$zpack" "${args[@]}")
  printf 'bomb (%d kB) %-8s zpack %6d KiB   goal %6d KiB   ratio %.2f\n' \
    $((size / 1024)) "$cmd" "$kb" "$goal" "$(awk -v a="$kb" -v b="$goal" 'BEGIN{print a/b}')"
  rm -rf "$work/out"
done

python3 bench/memory/make_hostile.py large "$work/large.zpk"
mkdir -p "$work/src"
truncate -s 1G "$work/src/large.bin"
tar -C "$work/src" -cf - large.bin | gzip -9 > "$work/large.tar.gz"
rm -rf "$work/src"
mkdir -p "$work/out"
z=$(peak "$zpack" extract "$work/large.zpk" -C "$work/out")
rm -rf "$work/out" && mkdir -p "$work/out"
t=$(peak tar -C "$work/out" -xzf "$work/large.tar.gz")
rm -rf "$work/out"
printf '1 GiB entry extract   zpack %6d KiB   tar -xzf %6d KiB   ratio %.2f\n' "$z" "$t" \
  "$(awk -v a="$z" -v b="$t" 'BEGIN{print a/b}')"
