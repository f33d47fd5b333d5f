// Checks of what an ordinary user may not do (read a file of mode 0, list a
// folder without rights) mean nothing as root, for whom every file is open.
// When the tests run as root these helpers run that part as an ordinary user
// ("nobody"), so the checks run there too.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

namespace zvtest {

struct OrdinaryUser {
    uid_t uid;
    gid_t gid;
};

// The user such checks run as: the current one when it is not root, else
// "nobody"; nothing when the tests run as root and this system has no such
// user (the caller skips, saying so).
std::optional<OrdinaryUser> FindOrdinaryUser();

// Runs body with the ordinary user's rights (in a child process when the
// tests run as root) and answers what it answers (0..255), or -1 when the
// child could not take the user's rights or did not end normally.
int RunAsOrdinaryUser(const std::function<int()>& body);

// The words that start a shell command as the ordinary user ("setpriv ...
// " as root, empty otherwise).
std::string OrdinaryUserCommandPrefix();

// Hands path (and, with recursive, everything below it) to the ordinary user
// and makes every folder above it that root owns passable by others, so
// that the user reaches it; nothing when the tests do not run as root.
// Answers whether it could.
bool HandToOrdinaryUser(const std::string& path, bool recursive);

}  // namespace zvtest
