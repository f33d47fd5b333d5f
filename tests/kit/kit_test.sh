#!/usr/bin/env bash
# The kit end to end: install it into a scratch prefix; a separate project
# finds it with find_package(Zorvane) and makes a bundle; zorvane-bundle makes
# the same bundle on the command line; both install the module unattended
# into a private home; the single file installs, and refuses itself when
# damaged; zorvane-bundle refuses bad inputs.
# Usage: kit_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$1 source=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kit-test.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" || { cat "$scratch/install.log"; exit 1; }
bundle=$prefix/bin/zorvane-bundle
bg=$prefix/share/zorvane/pictures/bg.tif
module=$source/consumer/TinySaver.saver

# Nothing installed points into the build tree.
if grep -rl --binary-files=text "$build" "$prefix/lib/cmake" "$prefix/share" >/dev/null; then
  fail "installed files name the build tree"
else
  pass "installed files do not name the build tree"
fi

# cmake --install --strip strips the programs; the man pages name every
# option their program's --help names.
cmake --install "$build" --prefix "$scratch/stripped" --strip >"$scratch/install-strip.log" ||
  { cat "$scratch/install-strip.log"; exit 1; }
for program in zpack FileCopy zorvane-bundle; do
  file "$scratch/stripped/bin/$program" | grep -q ", stripped" || fail "--strip left $program unstripped"
  page=$prefix/share/man/man1/$program.1
  [ -f "$page" ] || { fail "no man page for $program"; continue; }
  # The page is read once: grep -q stopping early would end sed by SIGPIPE.
  text=$(sed 's/\\//g' "$page")
  missing=$("$prefix/bin/$program" --help 2>&1 | grep -o -- '--[a-z][a-z-]*' | sort -u |
    while read -r option; do grep -q -- "$option" <<<"$text" || echo "$option"; done)
  [ -z "$missing" ] || fail "$program.1 lacks" $missing
done
pass "--strip strips; the man pages name every option"

# The separate project, with CMake's default generator (Make) and Ninja.
for generator in "Unix Makefiles" Ninja; do
  dir=$scratch/consumer-${generator// /-}
  cmake -S "$source/consumer" -B "$dir" -G "$generator" -DCMAKE_PREFIX_PATH="$prefix" \
    -DTINY_BACKGROUND="$bg" >"$dir.log" 2>&1 &&
    cmake --build "$dir" >>"$dir.log" 2>&1 ||
    { cat "$dir.log"; fail "the consumer project does not build with $generator"; exit 1; }
  pass "find_package(Zorvane) project built with $generator"
done
cmake_bundle="$scratch/consumer-Ninja/Tiny Installer"
if "$scratch/consumer-Ninja/archive_probe" "$cmake_bundle/Resources/saver.bin" | grep -qx "Info.plist"; then
  pass "imported archive library reads the bundle's saver.bin"
else
  fail "archive_probe cannot list saver.bin"
fi

# The same bundle from the command line.
cli_bundle="$scratch/cli/Tiny Installer"
mkdir -p "$scratch/cli"
"$bundle" --module "$module" --background "$bg" --license "$source/consumer/EULA.rtf" \
  --license "ja=$source/consumer/EULA_ja.rtf" --requires sh --single-file -o "$cli_bundle" \
  --readme "$source/consumer/EULA.rtf" ||
  fail "zorvane-bundle failed"
[ -L "$cli_bundle/Resources/readme.rtf" ] || fail "the bundle has no readme.rtf link"
for f in installer Resources/EULA.rtf Resources/EULA_ja.rtf Resources/fc.bin Resources/installer.ui \
         Resources/Localizable_en.qm Resources/Localizable_ja.qm Resources/requirements.txt; do
  cmp -s "$cmake_bundle/$f" "$cli_bundle/$f" || fail "$f differs between CMake and command line"
done
for f in saver.bin bg.bin; do
  [ "$("$prefix/bin/zpack" list "$cmake_bundle/Resources/$f" | awk '{print $2, $NF}')" = \
    "$("$prefix/bin/zpack" list "$cli_bundle/Resources/$f" | awk '{print $2, $NF}')" ] ||
    fail "$f lists differently between CMake and command line"
done
[ "$(cd "$cmake_bundle" && find . | sort)" = "$(cd "$cli_bundle" && find . | grep -iv '/readme.rtf$' | sort)" ] ||
  fail "the bundles hold different files"
file "$cli_bundle/installer" | grep -q "not stripped" && fail "the bundle's installer is not stripped"
pass "CMake and command line make the same bundle"

# A private environment: home, data, config, temporary folder.
new_env() {
  local root=$1
  rm -rf "$root" && mkdir -p "$root/home" "$root/tmp"
}
run_in() {
  local root=$1; shift
  env -i PATH=/usr/bin:/bin HOME="$root/home" TMPDIR="$root/tmp" QT_QPA_PLATFORM=offscreen \
    XDG_DATA_HOME="$root/home/.local/share" XDG_CONFIG_HOME="$root/home/.config" \
    XDG_CACHE_HOME="$root/home/.cache" XDG_STATE_HOME="$root/home/.state" \
    XDG_RUNTIME_DIR="$root/tmp" "$@"
}
installed() { [ -x "$1/home/.local/share/Screen Savers/TinySaver.saver/Contents/Linux/tinysaver" ]; }
leftover() { find "$1/tmp" -maxdepth 1 -name 'zorvane-run.*' | grep -q .; }

for flavour in cmake cli; do
  b=$cmake_bundle; [ $flavour = cli ] && b=$cli_bundle
  new_env "$scratch/env-$flavour"
  if run_in "$scratch/env-$flavour" "$b/installer" --unattended --for me --accept-license \
       >"$scratch/env-$flavour.log" 2>&1 && installed "$scratch/env-$flavour"; then
    pass "$flavour bundle installs unattended"
  else
    cat "$scratch/env-$flavour.log"; fail "$flavour bundle did not install"
  fi
done

# The kit's sample module by the README's two-line recipe, installed from
# the .run; and the same module from a project with no compiled language.
sample=$prefix/share/zorvane/sample/Orbits.saver
recipe=$scratch/recipe
mkdir -p "$recipe"
(cd "$recipe" && cp -r "$sample" . &&
  "$bundle" --module Orbits.saver --background "$bg" --single-file -o "Orbits Installer") \
  >"$recipe.log" 2>&1 || { cat "$recipe.log"; fail "the recipe does not make the sample's .run"; }
new_env "$scratch/env-sample"
orbits="$scratch/env-sample/home/.local/share/Screen Savers/Orbits.saver/Contents/Linux/orbits"
if run_in "$scratch/env-sample" "$recipe/Orbits Installer.run" --unattended --for me --accept-license \
     >"$scratch/env-sample.log" 2>&1 && [ -x "$orbits" ]; then
  pass "the sample module installs from the recipe's .run"
else
  cat "$scratch/env-sample.log"; fail "the sample's .run did not install"
fi
if cmake -S "$source/consumer_none" -B "$scratch/none" -DCMAKE_PREFIX_PATH="$prefix" \
     -DSAMPLE_MODULE="$sample" -DSAMPLE_BACKGROUND="$bg" >"$scratch/none.log" 2>&1 &&
   cmake --build "$scratch/none" >>"$scratch/none.log" 2>&1 && [ -x "$scratch/none/Orbits Installer.run" ]; then
  pass "project(x NONE) finds the kit and makes the sample's .run"
else
  cat "$scratch/none.log"; fail "project(x NONE) cannot use the kit"
fi
# The sample, installed from its .run by an unprivileged user with "use it
# now", shown by XScreenSaver on an X server of its own: the screen is not
# black and moves. As root the user is nobody (setpriv), in a folder of its
# own; otherwise the current user.
screen_moves() {  # screen_moves DISPLAY: waits up to 20 s for a moving, non-black screen
  local first=$scratch/xss/shot1.xwd second=$scratch/xss/shot2.xwd
  for ((i = 0; i < 400; i++)); do
    DISPLAY=$1 xwd -root -silent >"$first" 2>/dev/null
    DISPLAY=$1 xwd -root -silent >"$second" 2>/dev/null
    if [ "$(tail -c 200000 "$first" | tr -d '\0' | wc -c)" -gt 0 ] && ! cmp -s "$first" "$second"; then
      return 0
    fi
    sleep 0.05
  done
  return 1
}
if command -v Xvfb >/dev/null && command -v xwd >/dev/null && command -v xscreensaver >/dev/null; then
  as_user=()
  if [ "$(id -u)" -eq 0 ]; then as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups); fi
  chmod 711 "$scratch"
  x=$scratch/xss
  mkdir -p "$x/home" "$x/tmp" && cp "$recipe/Orbits Installer.run" "$x/" && chmod -R a+rwX "$x"
  # The X server picks a free display and writes its number when it is ready.
  Xvfb -displayfd 5 -screen 0 320x240x24 5>"$x/display" >/dev/null 2>&1 &
  xvfb=$!
  for ((i = 0; i < 500; i++)); do [ -s "$x/display" ] && break; sleep 0.02; done
  display=:$(tr -d '\n' <"$x/display")
  user_env=(env -i PATH=/usr/bin:/bin HOME="$x/home" TMPDIR="$x/tmp" DISPLAY="$display"
    XDG_DATA_HOME="$x/home/.local/share" XDG_CONFIG_HOME="$x/home/.config"
    XDG_CACHE_HOME="$x/home/.cache" XDG_STATE_HOME="$x/home/.state")
  "${as_user[@]}" "${user_env[@]}" QT_QPA_PLATFORM=offscreen "$x/Orbits Installer.run" --unattended \
    --for me --accept-license --use-now >"$x/install.log" 2>&1 || fail "the sample's .run did not install as a user"
  "${as_user[@]}" "${user_env[@]}" xscreensaver -no-splash -verbose >"$x/xscreensaver.log" 2>&1 &
  daemon=$!
  # Asks for blanking until XScreenSaver says it started the module (it may
  # not listen yet when it first answers).
  for ((i = 0; i < 100; i++)); do
    "${as_user[@]}" "${user_env[@]}" xscreensaver-command -activate >/dev/null 2>&1
    for ((j = 0; j < 20; j++)); do
      grep -q "forked" "$x/xscreensaver.log" && break 2
      sleep 0.05
    done
  done
  # XScreenSaver's entry runs a link without blanks to the installed program.
  link=$x/home/.local/share/zorvane/savers/zorvane-orbits
  if screen_moves "$display" && grep -qF "$link --root" "$x/xscreensaver.log" &&
     [ "$(readlink -f "$link")" = "$(readlink -f "$x/home/.local/share/Screen Savers/Orbits.saver/Contents/Linux/orbits")" ]; then
    pass "XScreenSaver shows the sample installed by a user: not black, moving"
  else
    cat "$x/install.log" "$x/xscreensaver.log"; fail "XScreenSaver does not show the sample"
  fi
  "${as_user[@]}" "${user_env[@]}" xscreensaver-command -exit >/dev/null 2>&1 || kill $daemon
  wait $daemon 2>/dev/null
  kill $xvfb 2>/dev/null
  wait $xvfb 2>/dev/null
else
  echo "skip: XScreenSaver showing the sample (needs Xvfb, xwd and xscreensaver)"
fi

# The single file.
run="$cli_bundle.run"
new_env "$scratch/env-run"
if run_in "$scratch/env-run" "$run" --unattended --for me --accept-license >"$scratch/run.log" 2>&1 &&
   installed "$scratch/env-run" && ! leftover "$scratch/env-run"; then
  pass "single file installs and leaves no temporary folder"
else
  cat "$scratch/run.log"; fail "single file did not install cleanly"
fi
new_env "$scratch/env-help"
run_in "$scratch/env-help" "$run" --help >"$scratch/help.log" 2>&1
grep -q "libqt6widgets6" "$scratch/help.log" || fail "--help on the single file names no Debian packages"

# The payload holds the bundle's files byte for byte (no link turned into a
# file holding its target).
# The payload's offset is the big-endian number 32 bytes from the end.
payload_at=$(tail -c 32 "$run" | head -c 8 | od -An -v -tu1 |
  awk '{ for (i = 1; i <= NF; i++) n = n * 256 + $i } END { print n }')
tail -c +$((payload_at + 1)) "$run" | head -c -40 >"$scratch/payload.zpk"
mkdir -p "$scratch/payload"
"$prefix/bin/zpack" extract "$scratch/payload.zpk" -C "$scratch/payload" || fail "payload does not extract"
while read -r f; do
  cmp -s "$scratch/payload/$f" "$cli_bundle/$f" || fail "payload's $f differs from the bundle's"
done < <(cd "$scratch/payload" && find . -type f)
[ "$(cd "$scratch/payload" && find . -type f | sort)" = "$(cd "$cli_bundle" && find . -type f | sort)" ] ||
  fail "payload and bundle hold different files"

size=$(stat -c %s "$run")
damage() {  # damage KIND FILE
  cp "$run" "$2"
  case $1 in
    appended) printf 'x' >>"$2" ;;
    changed) printf '\x5a' | dd of="$2" bs=1 seek=$((size / 2)) conv=notrunc status=none
             cmp -s "$run" "$2" && printf '\xa5' | dd of="$2" bs=1 seek=$((size / 2)) conv=notrunc status=none ;;
    changed-last) printf '\x00' | dd of="$2" bs=1 seek=$((size - 1)) conv=notrunc status=none
                  cmp -s "$run" "$2" && printf '\x01' | dd of="$2" bs=1 seek=$((size - 1)) conv=notrunc status=none ;;
    truncated) truncate -s $((size - 1)) "$2" ;;
    half) truncate -s $((size / 2)) "$2" ;;
  esac
}
for kind in appended changed changed-last truncated half; do
  e=$scratch/env-$kind
  new_env "$e"
  damage $kind "$e/installer.run"
  run_in "$e" "$e/installer.run" --unattended --for me --accept-license >"$e.log" 2>&1
  status=$?
  if [ $status -ne 0 ] && grep -q "damaged" "$e.log" && ! installed "$e" && [ -z "$(ls -A "$e/tmp")" ]; then
    pass "single file $kind: refused ($status) before unpacking"
  else
    cat "$e.log"; ls -A "$e/tmp"; fail "single file $kind: status $status"
  fi
done

# Without /proc the single file still checks itself (its head reads it by
# name), but the archive library cannot unpack: it says so, does not call the
# file damaged, and leaves no folder.
if [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null; then
  e=$scratch/env-noproc
  new_env "$e"
  unshare -m bash -c 'mount -t tmpfs none /proc && "$@"' noproc \
    env TMPDIR="$e/tmp" "$run" --help >"$e.log" 2>&1
  status=$?
  if [ $status -eq 125 ] && grep -q "cannot unpack the installer" "$e.log" &&
     ! grep -q damaged "$e.log" && [ -z "$(ls -A "$e/tmp")" ]; then
    pass "single file without /proc: told apart from damage ($status), no folder left"
  else
    cat "$e.log"; fail "single file without /proc: status $status"
  fi
else
  echo "skip: single file without /proc (needs root and unshare)"
fi

# zorvane-bundle's refusals: case | extra setup | arguments | expected message.
bad=$scratch/bad
mkdir -p "$bad/NoPlist.saver/Contents" "$bad/out"
printf 'not a picture' >"$bad/bg.png"
printf 'plain text, not RTF' >"$bad/EULA.txt"
cat >"$bad/Localizable_fr.ts" <<'TS'
<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr"><context><name>Localizable</name>
<message><source>titleWelcome</source><translation>Bienvenue</translation></message>
</context></TS>
TS
refusal() {  # refusal NAME EXPECTED ARGS...
  local name=$1 expected=$2; shift 2
  rm -rf "$bad/out/x"
  "$bundle" "$@" -o "$bad/out/x" >"$bad/$name.log" 2>&1
  local status=$?
  if [ $status -eq 1 ] && grep -q -- "$expected" "$bad/$name.log" && [ ! -e "$bad/out/x" ]; then
    pass "refused: $name"
  else
    cat "$bad/$name.log"; fail "refusal $name: status $status"
  fi
}
refusal "missing module" "is not a folder" --module "$bad/Missing.saver" --background "$bg"
refusal "no Info.plist" "no readable Contents/Info.plist" --module "$bad/NoPlist.saver" --background "$bg"
refusal "picture unreadable" "is not a readable picture" --module "$module" --background "$bad/bg.png"
refusal "picture wrong size" "it must be 620 x 440" --module "$module" \
  --background "$prefix/share/zorvane/pictures/flashBanner.png"
refusal "licence not RTF" "is not RTF" --module "$module" --background "$bg" --license "$bad/EULA.txt"
refusal "string table missing keys" "lacks the keys: titleAgreement, " --module "$module" \
  --background "$bg" --strings "fr=$bad/Localizable_fr.ts"

mkdir -p "$bad/out/other" && echo keep >"$bad/out/other/notes.txt"
"$bundle" --module "$module" --background "$bg" -o "$bad/out/other" >"$bad/other.log" 2>&1
if [ $? -eq 1 ] && grep -q "is not an installer bundle" "$bad/other.log" && [ -f "$bad/out/other/notes.txt" ] &&
   [ ! -e "$bad/out/other/Resources" ]; then
  pass "refused: output folder that is not a bundle, left alone"
else
  cat "$bad/other.log"; fail "an unrelated output folder was not refused"
fi

echo "$failures failure(s)"
[ $failures -eq 0 ]
