#include "RunHead.h"

namespace zvkit {

namespace {

// Every number in the script takes this many characters, so the script's
// length is fixed.
constexpr int kNumberWidth = 20;

// The script. The first command group checks the length and the digest: the
// shell parses a whole group before it runs any of it, so a file cut inside
// the group ends with a syntax error, and a file cut after it fails the
// length check. The second group is only parsed once every byte is known to
// be right. Only tools of every Debian system are used (dash, coreutils).
constexpr char kScript[] = R"(#!/bin/sh
{
zv_damaged() {
  echo "$0: this installer file is damaged: $1. Nothing was unpacked; download it again." >&2
  exit 125
}
zv_n=$(wc -c <"$0") && [ "$zv_n" -eq @TOTAL@ ] ||
  zv_damaged "its length is not the length it was made with"
zv_sum=$(head -c $((zv_n - 16)) "$0" | md5sum) &&
  zv_want=$(tail -c 16 "$0" | od -An -v -tx1 | tr -d ' \n') &&
  [ "${zv_sum%% *}" = "$zv_want" ] || zv_damaged "its contents do not match their digest"
}
# A single-file screen-saver installer. The group above checks every byte of
# this file; the group below unpacks it into a private temporary folder, runs
# its installer with this file's arguments and removes the folder.
{
# Signals are handled before the folder exists, so no way out leaves it.
zv_dir= zv_done=
zv_stop() {
  if [ -n "$!" ] && [ -z "$zv_done" ]; then kill -s "$1" "$!" 2>/dev/null; wait "$!"; fi
  [ -z "$zv_dir" ] || rm -rf "$zv_dir"
  trap - "$1"
  kill -s "$1" $$
  exit 1
}
trap 'zv_stop INT' INT
trap 'zv_stop TERM' TERM
trap 'zv_stop HUP' HUP
zv_dir=$(mktemp -d "${TMPDIR:-/tmp}/zorvane-run.XXXXXX") || {
  echo "$0: cannot make a temporary folder in ${TMPDIR:-/tmp}." >&2; exit 125; }
tail -c +@STUBSTART@ "$0" | head -c @STUBSIZE@ >"$zv_dir/zorvane-run-stub" &&
  chmod 700 "$zv_dir/zorvane-run-stub" || {
  echo "$0: cannot write into $zv_dir." >&2; rm -rf "$zv_dir"; exit 125; }
# The installer runs in the background so that a signal reaches the trap at
# once; it keeps this script's standard input.
if { true <&0; } 2>/dev/null; then exec 3<&0; else exec 3</dev/null; fi
"$zv_dir/zorvane-run-stub" "$0" "$zv_dir" "$@" <&3 3<&- &
wait "$!"
zv_status=$?
zv_done=1
rm -rf "$zv_dir"
exit "$zv_status"
}
)";

QByteArray Field(std::uint64_t value) {
    return QByteArray::number(static_cast<qulonglong>(value)).leftJustified(kNumberWidth, ' ');
}

QByteArray Fill(std::uint64_t total, std::uint64_t stubStart, std::uint64_t stubSize) {
    QByteArray script(kScript);
    script.replace("@TOTAL@", Field(total));
    script.replace("@STUBSTART@", Field(stubStart));
    script.replace("@STUBSIZE@", Field(stubSize));
    return script;
}

}  // namespace

QByteArray MakeRunHead(const RunLayout& layout) {
    // The program starts right after the head; tail counts bytes from 1.
    const auto headSize = static_cast<std::uint64_t>(Fill(0, 0, 0).size());
    return Fill(layout.total, headSize + 1, layout.stubSize);
}

}  // namespace zvkit
