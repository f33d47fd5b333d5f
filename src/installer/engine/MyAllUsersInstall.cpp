#include "installer/engine/MyAllUsersInstall.h"

namespace {

// Runs as root under a shell without any of the user's environment: every
// value it uses comes from its arguments or from the system.
constexpr const char kScript[] =
    R"SH(# Install a screen-saver module for all users: $0 names it and its folder.
PATH=/usr/sbin:/usr/bin:/sbin:/bin
export PATH
unset IFS
umask 022
fail() { printf '%s: %s\n' "$0" "$1" >&2; exit 1; }
[ $# -eq 6 ] || fail 'wrong number of arguments'
tool=$1 digest=$2 source=$3 library=$4 savers=$5 name=$6
case $name in
'' | . | .. | */*) fail "the module folder name is not a plain name: $name" ;;
esac
case $savers in
'' | . | .. | */*) fail "the screen savers folder name is not a plain name: $savers" ;;
esac
case $library in
/*) ;;
*) fail "the folder is not an absolute path: $library" ;;
esac
# One installation or removal for all users at a time: a lock on the Library
# folder itself (no file is made for it), which goes with this shell.
if [ -d "$library" ] && [ ! -h "$library" ] && command -v flock >/dev/null; then
    exec 9<"$library"
    flock -w 5 9 || fail "Another installation of ${name%.*} is running"
fi
# The user who asked, as pkexec names them: the module is read with their
# rights only. Without pkexec (an installer run by root) root is that user.
uid=${PKEXEC_UID-}
case $uid in
*[!0-9]*) fail "the invoking user's id is not a number: $uid" ;;
esac
# /tmp without room for the copy tool is a full disk, not a bad tool.
nospace() {
    printf '%s: no space left on device: %s\n' "$0" "$1" >&2
    exit 6
}
full() {
    avail=$(df -Pk /tmp 2>/dev/null | awk 'NR == 2 { print $4 }')
    [ -n "$avail" ] && [ "$avail" -le "$1" ]
}
work=$(mktemp -d /tmp/zorvane-root.XXXXXXXXXX) || {
    full 64 && nospace 'no room in /tmp for a private folder'
    fail 'cannot make a private folder'
}
trap 'rm -rf -- "$work"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
[ -f "$tool" ] && [ ! -h "$tool" ] || fail "the copy tool is not a plain file: $tool"
dd if="$tool" of="$work/FileCopy" iflag=nofollow,nonblock,noctty,count_bytes bs=65536 \
    count=67108864 status=none 2>"$work/dd-errors" || {
    size=$(stat -c %s -- "$tool" 2>/dev/null) || size=0
    full $((size / 1024 + 1)) && nospace "no room in /tmp for the copy tool ($size bytes)"
    fail "cannot read the copy tool: $tool: $(cat "$work/dd-errors")"
}
sum=$(sha256sum <"$work/FileCopy") || fail 'cannot check the copy tool'
[ "${sum%% *}" = "$digest" ] || fail "the copy tool is not the one this installer was built with: $tool"
chmod 0700 "$work/FileCopy" || fail 'cannot make the copy tool executable'
dest=$library/$savers/$name
if [ -n "$uid" ]; then
    "$work/FileCopy" --owner-root --module --read-as "$uid" --progress "$source" "$dest" || exit
else
    "$work/FileCopy" --owner-root --module --progress "$source" "$dest" || exit
fi
odd=$(find "$dest" ! -type d ! -type f ! -type l -print -quit) || odd=unreadable
if [ -h "$dest" ] || [ ! -d "$dest" ] || [ -n "$odd" ]; then
    rm -rf -- "$dest"
    fail "the module was not a folder of files, folders and links; removed $dest"
fi
)SH";

}  // namespace

bool MyAllUsersInstall::IsModuleFolderName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || byte < 0x20 || byte == 0x7f) {
            return false;
        }
    }
    return true;
}

std::vector<std::string> MyAllUsersInstall::ShellArguments(
    const std::string& tool, const std::string& toolSha256, const std::string& source,
    const std::string& library, const std::string& saversFolder, const std::string& moduleFolder) {
    const std::string sentence =
        "install " + moduleFolder + " for all users into " + library + "/" + saversFolder;
    return {"-c", kScript, sentence, tool, toolSha256, source, library, saversFolder, moduleFolder};
}

const char* MyAllUsersInstall::Script() {
    return kScript;
}
