/*
 * Lets tests that run as root act as an unprivileged user. FindOrdinaryUser picks that user: the
 * current one when not root, else the "nobody" account. RunAsOrdinaryUser forks and drops groups,
 * gid and uid in the child before running the body. OrdinaryUserCommandPrefix builds matching
 * setpriv words for shell commands, and HandToOrdinaryUser chowns files to the user and adds
 * search rights on folders above them inside the temporary folder. When the effective user is not
 * root, each helper passes straight through.
 */
#include "support/OrdinaryUser.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace zvtest {

std::optional<OrdinaryUser> FindOrdinaryUser() {
    // Not root: the current effective ids are already unprivileged, so no other account is needed.
    if (geteuid() != 0) {
        return OrdinaryUser{geteuid(), getegid()};
    }
    const passwd* nobody = getpwnam("nobody");
    // A missing entry, or a "nobody" mapped to uid 0, would give no drop in rights, so the caller
    // gets nothing and skips.
    if (nobody == nullptr || nobody->pw_uid == 0) {
        return std::nullopt;
    }
    return OrdinaryUser{nobody->pw_uid, nobody->pw_gid};
}

int RunAsOrdinaryUser(const std::function<int()>& body) {
    if (geteuid() != 0) {
        return body();
    }
    const std::optional<OrdinaryUser> user = FindOrdinaryUser();
    if (!user) {
        return -1;
    }
    const pid_t child = fork();
    if (child == 0) {
        // Groups and gid are set first, while still uid 0, since setresuid gives up the right to
        // change them. Setting real, effective and saved ids alike leaves the child no way back to
        // root.
        if (setgroups(0, nullptr) != 0 || setresgid(user->gid, user->gid, user->gid) != 0 ||
            setresuid(user->uid, user->uid, user->uid) != 0) {
            // 255 marks a failed drop of rights; the parent turns it into -1.
            _exit(255);
        }
        // Only the low byte survives an exit status, so a body answer of 256 comes back as 0 and
        // one of 255 as -1.
        _exit(body() & 0xff);
    }
    int status = 0;
    // A failed fork, a wait for another pid, or a child ended by a signal all answer -1.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) == 255) {
        return -1;
    }
    return WEXITSTATUS(status);
}

std::string OrdinaryUserCommandPrefix() {
    const std::optional<OrdinaryUser> user = FindOrdinaryUser();
    if (geteuid() != 0 || !user) {
        return {};
    }
    // The trailing space lets the caller append the command: uid 1000 and gid 1000 give "setpriv
    // --reuid=1000 --regid=1000 --clear-groups ".
    return "setpriv --reuid=" + std::to_string(user->uid) +
           " --regid=" + std::to_string(user->gid) + " --clear-groups ";
}

bool HandToOrdinaryUser(const std::string& path, bool recursive) {
    if (geteuid() != 0) {
        return true;
    }
    const std::optional<OrdinaryUser> user = FindOrdinaryUser();
    if (!user) {
        return false;
    }
    namespace fs = std::filesystem;
    std::error_code ec;
    // Resolving links and ".." makes the walk upward climb the real parent folders and the prefix
    // test compare like with like.
    const fs::path top = fs::weakly_canonical(path, ec);
    if (ec || lchown(top.c_str(), user->uid, user->gid) != 0) {
        return false;
    }
    // symlink_status keeps a link at the top from being descended, and lchown below hands over
    // each link itself, leaving its target alone.
    if (recursive && fs::is_directory(fs::symlink_status(top))) {
        for (fs::recursive_directory_iterator it(top, ec), end; !ec && it != end;
             it.increment(ec)) {
            if (lchown(it->path().c_str(), user->uid, user->gid) != 0) {
                return false;
            }
        }
    }
    // The folders above, up to the temporary folder, get the search right
    // for others; the temporary folder and those above it must have it
    // already (they are not the test's to change).
    const char* tmpdir = std::getenv("TMPDIR");
    const fs::path temporary = fs::weakly_canonical(tmpdir != nullptr ? tmpdir : "/tmp", ec);
    // Climbs from the parent up to, but not including, the root folder; an error from
    // canonicalising the temporary folder skips the walk and makes the answer false.
    for (fs::path above = top.parent_path(); !ec && above != above.root_path();
         above = above.parent_path()) {
        struct stat st;
        if (stat(above.c_str(), &st) != 0) {
            return false;
        }
        // Folders already searchable by others are left alone, which is how the temporary folder
        // and those above it pass.
        if ((st.st_mode & S_IXOTH) != 0) {
            continue;
        }
        // The "/" suffix admits only folders strictly inside the temporary folder: with /tmp,
        // /tmp/zv-a-1 is ours, but /tmp and /tmpx are not.
        const bool ours = above.native().starts_with(temporary.native() + "/");
        // 07777 keeps the setuid, setgid and sticky bits with the rights, so only search for
        // others is added.
        if (!ours || chmod(above.c_str(), (st.st_mode & 07777) | S_IXOTH) != 0) {
            return false;
        }
    }
    return !ec;
}

}  // namespace zvtest
