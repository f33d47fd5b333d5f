#!/usr/bin/env bash
# Bundle benchmark: making the demo's installer with `zorvane-bundle
# --single-file` against `tar -czf` of the same files (module, background,
# licence, read-me, string tables, interface, fc.bin and the installer
# program, the single file's stub), in turn within each run. Both read the
# same bytes; zorvane-bundle writes the bundle folder and the single file,
# tar one .tar.gz. Prints the best time of each and the ratio (goal <= 1.5),
# the best processor time (user + sys, children included) and its ratio,
# and the size of the single file against the .tar.gz of the inputs without
# the installer program plus that program as it is (goal <= 1.05). For
# comparison it also prints the single file's payload (all but the stub and
# the trailer) against `tar -czf` of the very bundle folder it carries.
#
#   bench/bundle/run.sh [BUILD_DIR] [RUNS]     (defaults: build, 5)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
runs=${2:-5}
cmake --build "$build" --target zorvane-bundle zorvane-run-stub zv_kit zv_demo_bundle -j 2 >/dev/null
work=$build/bench-bundle
rm -rf "$work" && mkdir -p "$work/inputs"

# The inputs, gathered in one folder so that tar sees the same files.
in=$work/inputs
cp -a "$build/demo/module/Driftwood.saver" "$in/"
cp "$build/demo/art/bg.tif" demo/texts/EULA.rtf demo/texts/Readme.rtf "$in/"
cp demo/texts/Localizable_en.ts "$in/strings_en.ts"
cp demo/texts/Localizable_ja.ts "$in/strings_ja.ts"
mkdir -p "$in/kit/Resources" "$in/kit/strings"
cp "$build/kit/installer" "$build/fc.bin" "$build/kit/zorvane-run-stub" "$in/kit/"
cp "$build/src/installer/Resources/"* "$in/kit/Resources/"
cp src/installer/wizard/Localizable_*.ts "$in/kit/strings/"

# timed NAME COMMAND...: runs the command and leaves "real user+sys" (in
# seconds, children included) in $work/NAME.time.
timed() {
  local name=$1 TIMEFORMAT='%R %U %S'
  shift
  { time "$@" >"$work/$name.log" 2>&1 || { cat "$work/$name.log"; exit 1; }; } 2>"$work/$name.raw"
  awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' "$work/$name.raw" >"$work/$name.time"
}
field() { awk -v f="$2" '{ print $f }' "$work/$1.time"; }
min() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a < b) ? a : b }'; }
best_zb="" best_tar="" cpu_zb="" cpu_tar=""
for ((i = 1; i <= runs; i++)); do
  rm -rf "$work/out" "$work/inputs.tar.gz" && mkdir -p "$work/out"
  timed zb "$build/bin/zorvane-bundle" --module "$in/Driftwood.saver" --background "$in/bg.tif" \
    --license "$in/EULA.rtf" --readme "$in/Readme.rtf" --strings "en=$in/strings_en.ts" \
    --strings "ja=$in/strings_ja.ts" --requires xscreensaver \
    --kit-installer "$in/kit/installer" --kit-fc-bin "$in/kit/fc.bin" \
    --kit-resources "$in/kit/Resources" --kit-strings "$in/kit/strings" \
    --kit-stub "$in/kit/zorvane-run-stub" --single-file -o "$work/out/Driftwood Installer"
  timed tar tar -C "$work" -czf "$work/inputs.tar.gz" inputs
  printf 'run %d: zorvane-bundle %.3f s (cpu %.3f s), tar -czf %.3f s (cpu %.3f s)\n' "$i" \
    "$(field zb 1)" "$(field zb 2)" "$(field tar 1)" "$(field tar 2)"
  best_zb=$(min "$(field zb 1)" "$best_zb")
  best_tar=$(min "$(field tar 1)" "$best_tar")
  cpu_zb=$(min "$(field zb 2)" "$cpu_zb")
  cpu_tar=$(min "$(field tar 2)" "$cpu_tar")
done

# Size: the single file against the inputs' .tar.gz without the installer
# program, plus the installer program as it is.
tar -C "$work" -czf "$work/payload.tar.gz" --exclude=inputs/kit/installer inputs
run_size=$(stat -c %s "$work/out/Driftwood Installer.run")
tgz_size=$(stat -c %s "$work/payload.tar.gz")
installer_size=$(stat -c %s "$in/kit/installer")
peer=$((tgz_size + installer_size))
printf 'best: zorvane-bundle %.3f s, tar -czf %.3f s, ratio %.2f (goal <= 1.5)\n' \
  "$best_zb" "$best_tar" "$(awk "BEGIN{print $best_zb / $best_tar}")"
printf 'cpu (user + sys, the steadier figure on a busy machine): zorvane-bundle %.3f s, tar -czf %.3f s, ratio %.2f\n' \
  "$cpu_zb" "$cpu_tar" "$(awk "BEGIN{print $cpu_zb / $cpu_tar}")"
printf 'size: single file %d bytes, .tar.gz %d + installer %d = %d bytes, ratio %.3f (goal <= 1.05)\n' \
  "$run_size" "$tgz_size" "$installer_size" "$peer" "$(awk "BEGIN{print $run_size / $peer}")"

# The payload against the same folder as a .tar.gz.
tar -C "$work/out" -czf "$work/bundle.tar.gz" "Driftwood Installer"
stub_size=$(stat -c %s "$in/kit/zorvane-run-stub")
payload_size=$((run_size - stub_size - 40))
bundle_tgz=$(stat -c %s "$work/bundle.tar.gz")
printf 'payload: %d bytes, tar -czf of the bundle folder %d bytes, ratio %.3f\n' \
  "$payload_size" "$bundle_tgz" "$(awk "BEGIN{print $payload_size / $bundle_tgz}")"
