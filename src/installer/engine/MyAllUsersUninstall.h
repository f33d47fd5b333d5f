// MyAllUsersUninstall: the command that removes a module installed for all
// users, with administrator rights.
//
// Root checks the way itself and trusts nothing the user's side found: the
// command is the system shell, by absolute path, with a fixed script and two
// plain arguments, the Library folder and the module folder's name. The
// script
//   - checks the name (one plain name) and the folder (an absolute path
//     without . or ..), and composes <library>/Screen Savers/<name> itself;
//   - takes the lock of MyAllUsersInstall on the Library folder;
//   - checks every folder from "/" down to "Screen Savers": a real folder,
//     not a link, owned by root and writable by neither group nor others, so
//     that nobody but root can change the way to the module while it is
//     removed;
//   - checks the module folder: no link, a folder owned by root and not
//     writable by others, holding Contents/Info.plist as a regular file
//     with no link on the way;
//   - only then removes it with rm -rf --one-file-system, which works through
//     descriptors of the folders it opens and never follows a link (links
//     inside are removed as links);
//   - otherwise exits 1 with one line on standard error saying why, having
//     removed nothing.
// $0 ("remove <module> for all users from <folder>") says what is being
// authorised, for the authentication prompt that shows the command line.
#pragma once

#include <string>
#include <vector>

class MyAllUsersUninstall {
  public:
    // The arguments for MyAllUsersInstall::kShell: "-c", the script, the
    // sentence for $0, then library and moduleFolder.
    static std::vector<std::string> ShellArguments(const std::string& library,
                                                   const std::string& moduleFolder);

    // The script itself.
    static const char* Script();
};
