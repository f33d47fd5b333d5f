#!/usr/bin/env bash
# zorvane-bundle's checks of a module and of string tables, with this
# build's zorvane-bundle and stand-in kit parts: every broken module of the
# table is refused with status 1, the message that says what to fix, and
# nothing written; good modules (an ELF program, a script, a link to the
# program) are accepted. The README's key table is the one the tool prints.
# Usage: bundle_checks_test.sh BIN_DIR REPOSITORY
set -uo pipefail
bin=$1 repo=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/bundle checks.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
kit=$scratch/kit
mkdir -p "$kit/resources" "$kit/strings"
printf '#!/bin/sh\nexit 0\n' >"$kit/installer" && chmod +x "$kit/installer"
echo "copy tool stand-in" >"$kit/fc.bin"
echo "<ui/>" >"$kit/resources/installer.ui"
cp "$repo/src/installer/wizard/Localizable_en.ts" "$kit/strings/"
{ printf 'P6\n620 440\n255\n'; head -c $((620 * 440 * 3)) /dev/zero; } >"$scratch/bg.ppm"

# A module as a maker writes it: every key, an ELF program of this machine
# and a settings description.
plist() {  # plist KEY VALUE-ELEMENT ...
  printf '<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0">\n<dict>\n'
  while [ $# -gt 0 ]; do printf '\t<key>%s</key>\n\t%s\n' "$1" "$2"; shift 2; done
  printf '</dict>\n</plist>\n'
}
make_module() {  # make_module DIR: the good module
  mkdir -p "$1/Contents/Linux" "$1/Contents/Resources"
  cp "$(type -P true)" "$1/Contents/Linux/good"
  chmod 755 "$1/Contents/Linux/good"
  printf '<?xml version="1.0"?>\n<screensaver name="good" _label="Good">\n</screensaver>\n' \
    >"$1/Contents/Resources/good.xml"
  plist Name '<string>Good</string>' Version '<string>1.0</string>' \
    Executable '<string>Linux/good</string>' \
    SettingsDescription '<string>Resources/good.xml</string>' >"$1/Contents/Info.plist"
}
# An ELF header of another machine than this one's.
other_elf() {
  local machine='\x3e\x00'  # x86-64
  [ "$(uname -m)" = x86_64 ] && machine='\xb7\x00'  # AArch64
  printf "\\x7fELF\\x02\\x01\\x01\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x02\\x00$machine"
  head -c 200 /dev/zero
}

# The table: case | what is done to the good module (shell, in $m) | the message.
cases=$(cat <<'EOF'
no Name|plist Version '<string>1</string>' Executable '<string>Linux/good</string>' >"$m"/Contents/Info.plist|has no Name key; it must hold the screen saver's name
no Version|plist Name '<string>G</string>' Executable '<string>Linux/good</string>' >"$m"/Contents/Info.plist|has no Version key; it must hold its version
no Executable|plist Name '<string>G</string>' Version '<string>1</string>' >"$m"/Contents/Info.plist|has no Executable key; it must hold the program
another system's key|plist Name '<string>G</string>' Version '<string>1</string>' CFBundleExecutable '<string>Linux/good</string>' >"$m"/Contents/Info.plist|has no Executable key (it has CFBundleExecutable; the installer reads Executable)
misspelt key|plist Name '<string>G</string>' Version '<string>1</string>' Executabel '<string>Linux/good</string>' >"$m"/Contents/Info.plist|has no Executable key (it has Executabel: rename it Executable)
key not a string|plist Name '<string>G</string>' Version '<integer>1</integer>' Executable '<string>Linux/good</string>' >"$m"/Contents/Info.plist|Info.plist's Version must be a non-empty <string>
program outside Contents|plist Name '<string>G</string>' Version '<string>1</string>' Executable '<string>../good</string>' >"$m"/Contents/Info.plist|Executable ../good must be a path inside Contents/
Info.plist not XML|echo '<plist><dict><key>Name</key>' >"$m"/Contents/Info.plist|Contents/Info.plist is not an XML property list
Info.plist not a plist|echo '<html/>' >"$m"/Contents/Info.plist|its top element is not <plist>
no program|rm "$m"/Contents/Linux/good|names the program Contents/Linux/good, which is not there
no execute bit|chmod 644 "$m"/Contents/Linux/good|the program Contents/Linux/good is not executable by everyone
owner-only execute bit|chmod 700 "$m"/Contents/Linux/good|the program Contents/Linux/good is not executable by everyone
wrong architecture|other_elf >"$m"/Contents/Linux/good|the program Contents/Linux/good is built for
link to nothing|rm "$m"/Contents/Linux/good && ln -s gone "$m"/Contents/Linux/good|the program Contents/Linux/good is a link to
program a folder|rm "$m"/Contents/Linux/good && mkdir "$m"/Contents/Linux/good|the program Contents/Linux/good is not a regular file
script without interpreter|printf '#!/no/such/sh\necho\n' >"$m"/Contents/Linux/good|is a script whose interpreter "/no/such/sh" is not an executable file
neither program nor script|echo 'just text' >"$m"/Contents/Linux/good|is neither a program for this machine (ELF) nor a script
settings not XML|echo '<screensaver><x></screensaver>' >"$m"/Contents/Resources/good.xml|the settings description Contents/Resources/good.xml is not well-formed XML
settings missing|rm "$m"/Contents/Resources/good.xml|the settings description Contents/Resources/good.xml cannot be read
EOF
)

run_bundle() {  # run_bundle MODULE [more arguments]: sets status and the log
  local module=$1; shift
  rm -rf "$scratch/out" "$scratch/out.run"
  "$bin/zorvane-bundle" --module "$module" --background "$scratch/bg.ppm" --single-file \
    -o "$scratch/out" --kit-installer "$kit/installer" --kit-fc-bin "$kit/fc.bin" \
    --kit-resources "$kit/resources" --kit-strings "$kit/strings" \
    --kit-stub "$bin/zorvane-run-stub" "$@" >"$scratch/log" 2>&1
  status=$?
}
refused() {  # refused NAME MESSAGE
  if [ $status -eq 1 ] && grep -qF -- "$2" "$scratch/log" && grep -q "nothing was written" "$scratch/log" &&
     [ ! -e "$scratch/out" ] && [ ! -e "$scratch/out.run" ]; then
    pass "refused: $1"
  else
    fail "$1: status $status, expected \"$2\": $(cat "$scratch/log")"
  fi
}

while IFS='|' read -r name change message; do
  m=$scratch/Broken.saver
  rm -rf "$m" && make_module "$m"
  eval "$change" || { fail "$name: the fixture cannot be made"; continue; }
  run_bundle "$m"
  refused "$name" "$message"
done <<<"$cases"

# Good modules: the ELF program, a script with a working #! line, the
# program reached through a link inside the module, no settings description.
accepted() {  # accepted NAME
  if [ $status -eq 0 ] && [ -x "$scratch/out/installer" ] && [ -x "$scratch/out.run" ]; then
    pass "accepted: $1"
  else
    fail "$1 was not accepted: status $status: $(cat "$scratch/log")"
  fi
}
m=$scratch/Good.saver
make_module "$m" && run_bundle "$m" && accepted "an ELF program of this machine"
printf '#!/bin/sh\nexec true\n' >"$m/Contents/Linux/good" && run_bundle "$m"
accepted "a script with a working interpreter line"
mv "$m/Contents/Linux/good" "$m/Contents/Linux/real" && ln -s real "$m/Contents/Linux/good"
run_bundle "$m" && accepted "a link to the program"
plist Name '<string>G</string>' Version '<string>1</string>' Executable '<string>Linux/real</string>' \
  >"$m/Contents/Info.plist" && run_bundle "$m" && accepted "no settings description"

# A read-me per language goes beside the common one; alone it is refused.
printf '{\\rtf1 Read me}' >"$scratch/Readme.rtf"
printf '{\\rtf1 \\u12371?}' >"$scratch/Readme_ja.rtf"
run_bundle "$m" --readme "$scratch/Readme.rtf" --readme "ja=$scratch/Readme_ja.rtf"
if [ $status -eq 0 ] && cmp -s "$scratch/Readme_ja.rtf" "$scratch/out/Resources/Readme_ja.rtf" &&
   cmp -s "$scratch/Readme.rtf" "$scratch/out/Resources/Readme.rtf"; then
  pass "accepted: a Japanese read-me beside the common one"
else
  fail "the Japanese read-me is not in the bundle: status $status: $(cat "$scratch/log")"
fi
run_bundle "$m" --readme "ja=$scratch/Readme_ja.rtf"
refused "a translated read-me without the common one" "needs the common read-me too"

# String tables: a key no page uses is refused with the nearest one named; an
# optional key is taken.
table() {  # table FILE LANGUAGE KEY TEXT ...
  local file=$1 lang=$2; shift 2
  { printf '<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE TS>\n<TS version="2.1" language="%s">\n' "$lang"
    printf '<context><name>Localizable</name>\n'
    while [ $# -gt 0 ]; do
      printf '<message><source>%s</source><translation>%s</translation></message>\n' "$1" "$2"; shift 2
    done
    printf '</context></TS>\n'; } >"$file"
}
make_module "$m"
table "$scratch/Localizable_en.ts" en titleWelcom "Hello" goNext "Next"
run_bundle "$m" --strings "en=$scratch/Localizable_en.ts"
refused "misspelt string key" "titleWelcom is not a key the installer uses; did you mean titleWelcome?"
table "$scratch/Localizable_en.ts" en zzzUnheardOf "Hello"
run_bundle "$m" --strings "en=$scratch/Localizable_en.ts"
refused "unknown string key" "zzzUnheardOf is not a key the installer uses (see --help for the keys)"
# A signing key that is missing, or a public key given as the private one,
# is refused before anything is written.
"$bin/zorvane-bundle" --new-key "Test Maker" -o "$scratch/maker" >/dev/null 2>&1 ||
  fail "--new-key made no key pair"
for key in "$scratch/nosuch.key" "$scratch/maker.pub"; do
  run_bundle "$m" --sign "$key"
  refused "signing key $(basename "$key")" "cannot sign with $key"
done
run_bundle "$m" --sign "$scratch/maker.key"
[ $status -eq 0 ] && [ -f "$scratch/out/Resources/manifest.sig" ] && pass "signed with a maker key" ||
  fail "signing with a maker key: status $status: $(cat "$scratch/log")"
# A whole table with every key, one of them misspelt.
args=()
while read -r key; do args+=("$key" "text"); done < <(grep -o '<source>[^<]*' "$kit/strings/Localizable_en.ts" | sed 's/<source>//')
table "$scratch/Localizable_de.ts" de "${args[@]}" goNxet "Weiter"
run_bundle "$m" --table "$scratch/Localizable_de.ts"
refused "misspelt key in a whole table" "goNxet is not a key the installer uses; did you mean goNext?"
table "$scratch/Localizable_en.ts" en titleWelcome "Hello" linkNoFlash "https://example.org/"
if command -v lrelease >/dev/null || [ -x /usr/lib/qt6/bin/lrelease ]; then
  run_bundle "$m" --strings "en=$scratch/Localizable_en.ts" && accepted "a table with an optional key"
else
  echo "skip: a table with an optional key (lrelease is not installed)"
fi

# The README's key table is the tool's list, row for row.
"$bin/zorvane-bundle" --list-keys --kit-strings "$repo/src/installer/wizard" >"$scratch/keys.md"
awk '/^\| Key \| English text \|$/ { on = 1 } on && !/^\|/ { exit } on' "$repo/README.md" >"$scratch/readme-keys.md"
rows=$(grep -c '^| `' "$scratch/keys.md")
if [ "$rows" -gt 60 ] && diff -u "$scratch/keys.md" "$scratch/readme-keys.md" >"$scratch/keys.diff"; then
  pass "the README's key table lists the $rows keys the tool knows"
else
  cat "$scratch/keys.diff"; fail "the README's key table differs from zorvane-bundle --list-keys"
fi

echo "$failures failure(s)"
[ $failures -eq 0 ]
