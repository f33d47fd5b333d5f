#!/usr/bin/env bash
# The single-file installer (.run) against damage and signals, made by this
# build's zorvane-bundle around a stand-in installer (a script that reports
# its arguments and standard input), so only the file's own machinery runs:
# - a good file runs the installer with its arguments and input and leaves
#   no temporary folder;
# - cut at every 4 KiB and at each section boundary, with bytes appended,
#   or with a byte changed in each section: status 125 with the "damaged ...
#   download it again" message, never a signal, nothing run, nothing left;
# - cut inside its head script: a message and a non-zero status, never a
#   signal;
# - stopped by TERM, INT or HUP at each step (the folder just made, the
#   unpacking program in it, the installer running): no folder left.
# Usage: single_file_test.sh BIN_DIR SOURCE_DIR (BIN_DIR holds zorvane-bundle
# and zorvane-run-stub).
set -uo pipefail
bin=$1 source=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/single file test.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
kit=$scratch/kit
mkdir -p "$kit/resources" "$kit/strings" "$scratch/tmp"
# The stand-in installer: writes its arguments and one line of its input
# beside the .run's temporary folder, then waits when asked to.
cat >"$kit/installer" <<'SH'
#!/bin/sh
report=${ZV_TEST_REPORT:?}
IFS= read -r line || line="(no input)"
printf '%s\n' "$@" >"$report.args"
printf '%s\n' "$line" >"$report.input"
if [ -n "${ZV_TEST_BLOCK:-}" ]; then
  echo $$ >"$report.pid" && mv "$report.pid" "$report.running"
  exec sleep 600
fi
exit 7
SH
chmod +x "$kit/installer"
echo "copy tool stand-in" >"$kit/fc.bin"
echo "<ui/>" >"$kit/resources/installer.ui"
{ printf 'P6\n620 440\n255\n'; head -c $((620 * 440 * 3)) /dev/zero; } >"$scratch/bg.ppm"

# The kit ships the unpacking program stripped, as the file is made here.
strip -o "$kit/zorvane-run-stub" "$bin/zorvane-run-stub" || exit 1
"$bin/zorvane-bundle" --module "$source/consumer/TinySaver.saver" --background "$scratch/bg.ppm" \
  --single-file -o "$scratch/Tiny Installer" --kit-installer "$kit/installer" \
  --kit-fc-bin "$kit/fc.bin" --kit-resources "$kit/resources" --kit-strings "$kit/strings" \
  --kit-stub "$kit/zorvane-run-stub" >"$scratch/bundle.log" 2>&1 ||
  { cat "$scratch/bundle.log"; echo "FAIL: zorvane-bundle cannot make the single file"; exit 1; }
run="$scratch/Tiny Installer.run"
size=$(stat -c %s "$run")

# Runs FILE [args] with a private temporary folder; sets status, log, report.
report=$scratch/report
run_file() {
  local file=$1; shift
  rm -rf "$scratch/tmp" "$report".* && mkdir "$scratch/tmp"
  echo "a line of input" | TMPDIR="$scratch/tmp" ZV_TEST_REPORT="$report" "$file" "$@" \
    >"$scratch/run.log" 2>&1
  status=$?
}
leftover() { [ -n "$(ls -A "$scratch/tmp")" ]; }

run_file "$run" --unattended "two words"
if [ $status -eq 7 ] && [ "$(cat "$report.args" 2>/dev/null)" = $'--unattended\ntwo words' ] &&
   [ "$(cat "$report.input" 2>/dev/null)" = "a line of input" ] && ! leftover; then
  pass "a good file runs the installer with its arguments and input, and cleans up"
else
  cat "$scratch/run.log"; fail "good file: status $status, args $(cat "$report.args" 2>/dev/null)"
fi

# The sections: the head script, the unpacking program, the payload, the
# trailer (its payload offset is the big-endian number at size-32).
head_end=$(($(head -c 4096 "$run" | grep -a -m1 -o 'tail -c +[0-9]*' | grep -o '[0-9]*$') - 1))
payload=$(tail -c 32 "$run" | head -c 8 | od -An -v -tu1 |
  awk '{ for (i = 1; i <= NF; i++) n = n * 256 + $i } END { print n }')
trailer=$((size - 40))
first_line=$(head -n 1 "$run" | wc -c)
# The end of the script's first group, which checks length and digest: the
# line before the comment that follows it.
check_line=$(head -n "$(($(head -c 4096 "$run" | grep -a -n -m1 '^# A single-file' | cut -d: -f1) - 1))" \
  "$run" | wc -c)
if [ "$head_end" -gt "$check_line" ] && [ "$payload" -gt "$head_end" ] && [ "$trailer" -gt "$payload" ] &&
   [ "$head_end" -lt 4096 ] && cmp -s <(tail -c +$((head_end + 1)) "$run" | head -c $((payload - head_end))) \
     "$kit/zorvane-run-stub"; then
  pass "sections: head 0-$head_end, program to $payload, payload to $trailer, size $size"
else
  fail "the sections are not where they should be: $head_end $payload $trailer $size"
  exit 1
fi

# A damaged file: status 125, the message, no signal, nothing run, nothing left.
damaged() {  # damaged CASE
  run_file "$scratch/damaged.run" --unattended
  if [ $status -eq 125 ] && grep -q "this installer file is damaged: .*download it again" \
       "$scratch/run.log" && [ ! -e "$report.args" ] && ! leftover; then
    return 0
  fi
  fail "$1: status $status: $(head -c 300 "$scratch/run.log")"
  return 1
}
cut() { head -c "$1" "$run" >"$scratch/damaged.run" && chmod +x "$scratch/damaged.run"; }

cuts=()
for ((at = 4096; at < size; at += 4096)); do cuts+=("$at"); done
for at in $check_line $((check_line + 1)) $head_end $((head_end + 1)) $((payload - 1)) $payload \
          $((payload + 1)) $((trailer - 1)) $trailer $((trailer + 1)) $((size - 16)) $((size - 1)); do
  cuts+=("$at")
done
bad=0
for at in "${cuts[@]}"; do
  cut "$at"
  damaged "cut to $at bytes" || bad=$((bad + 1))
done
[ $bad -eq 0 ] && pass "${#cuts[@]} cuts (every 4 KiB and each section boundary): 125 and the message"

# Cut inside the head script, past its first line: the shell reads the check
# as one group, so it reports the end of the file; no cut runs anything.
# Every length up to the end of the check, then every 61st (past the check
# every cut is the same case: the length differs).
bad=0
for ((at = first_line + 1; at < head_end; at += (at <= check_line ? 1 : 61))); do
  cut "$at"
  run_file "$scratch/damaged.run"
  if [ $status -eq 0 ] || [ $status -ge 128 ] || [ ! -s "$scratch/run.log" ] ||
     [ -e "$report.args" ] || leftover; then
    fail "cut to $at bytes inside the head: status $status: $(head -c 200 "$scratch/run.log")"
    bad=$((bad + 1))
  elif [ $at -ge "$check_line" ] && [ $status -ne 125 ]; then
    fail "cut to $at bytes after the length check: status $status"
    bad=$((bad + 1))
  fi
done
[ $bad -eq 0 ] && pass "every cut inside the head: a message and a non-zero status, no signal"

# Appended bytes.
for extra in 1 4096 trailer; do
  cp "$run" "$scratch/damaged.run"
  case $extra in
    trailer) tail -c 40 "$run" >>"$scratch/damaged.run" ;;
    *) head -c "$extra" /dev/zero | tr '\0' 'x' >>"$scratch/damaged.run" ;;
  esac
  damaged "appended $extra" && pass "appended $extra: 125 and the message"
done

# One byte changed in each section (and in each field of the trailer).
flip() {  # flip OFFSET: changes the byte there to another value
  cp "$run" "$scratch/damaged.run"
  local old
  old=$(tail -c +$(($1 + 1)) "$run" | head -c 1 | od -An -tu1 | tr -d ' ')
  printf "\\$(printf '%03o' $(((old + 1) % 256)))" |
    dd of="$scratch/damaged.run" bs=1 seek="$1" conv=notrunc status=none
}
while read -r name at; do
  flip "$at"
  damaged "changed byte in $name at $at" && pass "changed byte in $name: 125 and the message"
done <<EOF
head-comment $((check_line + 20))
head-script $(((check_line + head_end) / 2))
head-last $((head_end - 1))
program $(((head_end + payload) / 2))
payload $(((payload + trailer) / 2))
trailer-magic $trailer
trailer-offset $((trailer + 15))
trailer-length $((trailer + 23))
trailer-digest $((size - 1))
EOF

# Stopped while it works: the head sets its signal handling before it makes
# the folder, and removes the folder on every signal. Each case waits for the
# step to be reached, then signals the .run.
stop_at() {  # stop_at SIGNAL STEP
  local signal=$1 step=$2 pid
  rm -rf "$scratch/tmp" "$report".* && mkdir "$scratch/tmp"
  # A background job of a script starts with SIGINT ignored; the .run is
  # given it as a terminal's foreground program has it.
  TMPDIR="$scratch/tmp" ZV_TEST_REPORT="$report" ZV_TEST_BLOCK=1 \
    env --default-signal=INT "$run" </dev/null >"$scratch/run.log" 2>&1 &
  pid=$!
  local reached=0
  for ((i = 0; i < 10000; i++)); do  # polls for the step, for at most ten seconds
    case $step in
      folder) compgen -G "$scratch/tmp/zorvane-run.*" >/dev/null && reached=1 ;;
      program) compgen -G "$scratch/tmp/zorvane-run.*/zorvane-run-stub" >/dev/null && reached=1 ;;
      installer) [ -e "$report.running" ] && reached=1 ;;
    esac
    [ $reached -eq 1 ] && break
    kill -0 $pid 2>/dev/null || break
    sleep 0.001
  done
  kill -s "$signal" $pid 2>/dev/null
  wait $pid 2>/dev/null
  status=$?
  # The installer was stopped with the .run, not left behind.
  local orphan=""
  if [ -e "$report.running" ] && kill -0 "$(cat "$report.running")" 2>/dev/null; then
    orphan=" (the installer still runs)"
    kill "$(cat "$report.running")"
  fi
  if [ $reached -eq 1 ] && ! leftover && [ -z "$orphan" ] && [ $status -ne 0 ]; then
    return 0
  fi
  fail "$signal at $step: reached $reached, status $status, left: $(ls -A "$scratch/tmp")$orphan"
  return 1
}
for signal in TERM INT HUP; do
  for step in folder program installer; do
    stop_at "$signal" "$step" && pass "$signal when the $step is reached: no folder left"
  done
done

echo "$failures failure(s)"
[ $failures -eq 0 ]
