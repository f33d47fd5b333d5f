/*
 * Builds the arguments that run a fixed removal script as root under the system shell. The script
 * takes the Library folder as $1 and the module folder name as $2, after the sentence that becomes
 * $0 and starts each of its error lines. The "Screen Savers" name is spelled inside the script and
 * taken from MyAllUsersInstall only for the sentence, so the two must agree.
 */
#include "installer/engine/MyAllUsersUninstall.h"

#include "installer/engine/MyAllUsersInstall.h"

namespace {

// Runs as root under a shell without any of the user's environment: every
// value it uses comes from its arguments or from the system.
constexpr const char kScript[] =
    R"SH(# Remove a screen-saver module installed for all users: $0 names it and its folder.
PATH=/usr/sbin:/usr/bin:/sbin:/bin
export PATH
unset IFS
fail() { printf '%s: %s; nothing removed\n' "$0" "$1" >&2; exit 1; }
[ $# -eq 2 ] || fail 'wrong number of arguments'
library=$1 name=$2
case $name in
'' | . | .. | */*) fail "the module folder name is not a plain name: $name" ;;
esac
case $library in
/*) ;;
*) fail "the folder is not an absolute path: $library" ;;
esac
case $library/ in
*/./* | */../*) fail "the folder's path holds . or ..: $library" ;;
esac
# One installation or removal for all users at a time: a lock on the Library
# folder itself (no file is made for it), which goes with this shell.
if [ -d "$library" ] && [ ! -h "$library" ] && command -v flock >/dev/null; then
    exec 9<"$library"
    flock -w 5 9 || fail "Another installation of ${name%.*} is running"
fi
# A real folder (not a link), root's, writable by neither group nor others.
owned_by_root() {
    [ -h "$1" ] && fail "$1 is a link"
    [ -d "$1" ] || fail "$1 is not a folder"
    facts=$(stat -c '%u %f' -- "$1") || fail "cannot look at $1"
    [ "${facts%% *}" = 0 ] || fail "$1 does not belong to root"
    [ $((0x${facts#* } & 0x12)) -eq 0 ] || fail "$1 is writable by group or others"
}
savers=$library/Screen\ Savers
owned_by_root /
rest=${savers#/}
path=
while [ -n "$rest" ]; do
    part=${rest%%/*}
    case $rest in
    */*) rest=${rest#*/} ;;
    *) rest= ;;
    esac
    [ -n "$part" ] || continue
    path=$path/$part
    owned_by_root "$path"
done
target=$savers/$name
owned_by_root "$target"
[ ! -h "$target/Contents" ] && [ -d "$target/Contents" ] && [ ! -h "$target/Contents/Info.plist" ] &&
    [ -f "$target/Contents/Info.plist" ] || fail "$target is not a module folder"
rm -rf --one-file-system -- "$target" || fail "rm could not remove all of $target"
)SH";

}  // namespace

std::vector<std::string> MyAllUsersUninstall::ShellArguments(const std::string& library,
                                                             const std::string& moduleFolder) {
    // For example, library "/Library" and module "A.saver" give "remove A.saver for all users from
    // /Library/Screen Savers".
    const std::string sentence = "remove " + moduleFolder + " for all users from " + library + "/" +
                                 MyAllUsersInstall::kSaversFolderName;
    // Only two values follow $0, matching the script's check that $# is 2. Adding an argument here
    // needs the same change there.
    return {"-c", kScript, sentence, library, moduleFolder};
}

const char* MyAllUsersUninstall::Script() {
    return kScript;
}
