/*
 * Builds the arguments that run a fixed shell script as root to copy a module into the all-users
 * screen-savers folder. ShellArguments puts the script after "-c", then a readable sentence that
 * the shell takes as $0, then the six values the script reads as $1 to $6. Their order here must
 * match the script's tool=$1 … name=$6 line. IsModuleFolderName lets callers reject a name before
 * the script checks it again.
 */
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
work=$(mktemp -d /tmp/zorvane-root.XXXXXXXXXX) || fail 'cannot make a private folder'
trap 'rm -rf -- "$work"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
[ -f "$tool" ] && [ ! -h "$tool" ] || fail "the copy tool is not a plain file: $tool"
dd if="$tool" of="$work/FileCopy" iflag=nofollow,nonblock,noctty,count_bytes bs=65536 \
    count=67108864 status=none || fail "cannot read the copy tool: $tool"
sum=$(sha256sum <"$work/FileCopy") || fail 'cannot check the copy tool'
[ "${sum%% *}" = "$digest" ] || fail "the copy tool is not the one this installer was built with: $tool"
chmod 0700 "$work/FileCopy" || fail 'cannot make the copy tool executable'
dest=$library/$savers/$name
"$work/FileCopy" --owner-root --progress "$source" "$dest" || exit
odd=$(find "$dest" ! -type d ! -type f ! -type l -print -quit) || odd=unreadable
if [ -h "$dest" ] || [ ! -d "$dest" ] || [ -n "$odd" ]; then
    rm -rf -- "$dest"
    fail "the module was not a folder of files, folders and links; removed $dest"
fi
)SH";

}  // namespace

// Refuses more than the script's own case test does: besides an empty name, "/", "." and "..", any
// byte below 0x20 or equal to 0x7f fails. So "a\tb" is refused here, though the script alone would
// accept it.
bool MyAllUsersInstall::IsModuleFolderName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    for (const char c : name) {
        // The cast to unsigned keeps UTF-8 bytes of 0x80 and above from reading as negative and
        // being refused as control characters.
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
    // This sentence also starts every error line, since the script's fail() prints $0 before each
    // reason.
    const std::string sentence =
        "install " + moduleFolder + " for all users into " + library + "/" + saversFolder;
    return {"-c", kScript, sentence, tool, toolSha256, source, library, saversFolder, moduleFolder};
}

const char* MyAllUsersInstall::Script() {
    return kScript;
}
