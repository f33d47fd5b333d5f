// MyAllUsersInstall: the command that installs a module for all users with
// administrator rights.
//
// Root reads nothing that the installing user can change after it has been
// checked. The command is the system shell, by absolute path, with a fixed
// script and plain arguments; the script
//   - checks the module folder name and the "Screen Savers" folder's name
//     again (plain names: no "/", not "." or "..") and composes the
//     destination itself from the Library folder fixed when the installer
//     was built: <library>/<savers>/<name>;
//   - makes a fresh root-owned folder (mktemp -d) and copies the tool from
//     the user's temporary folder into it, refusing anything but a regular
//     file, never following a link, never waiting on a FIFO and reading at
//     most 64 MiB;
//   - checks the copy's SHA-256 against the digest the installer was built
//     with, and only then runs that copy as
//         FileCopy --owner-root --progress SOURCE DESTINATION
//     with its standard output and error passed on;
//   - checks what the tool installed, which nobody but root can change: the
//     module must be a real folder holding nothing but files, folders and
//     links. Anything else (the module folder swapped for a link, a FIFO
//     swapped in) is removed again and the installation fails;
//   - removes its folder on every way out, and exits with the tool's status
//     (1 when it stopped before the tool ran or removed what it installed,
//     with one line on standard error saying why).
// The script's first words and the name it runs under ($0: "install
// <module> for all users into <folder>") say what is being authorised, for
// the authentication prompt that shows the command line.
#pragma once

#include <string>
#include <vector>

class MyAllUsersInstall {
  public:
    static constexpr const char* kShell = "/bin/sh";
    static constexpr const char* kSaversFolderName = "Screen Savers";

    // Whether name can be the module folder: not empty, not "." or "..", no
    // "/" and no control character (the prompt shows it). Unlike the Qt
    // layer's IsPlainName it accepts a leading "." ("..saver"): a module
    // folder may be called so, and refusing it would refuse installations
    // that work today.
    static bool IsModuleFolderName(const std::string& name);

    // The arguments for kShell: "-c", the script, the sentence for $0, then
    // tool, toolSha256 (lower-case hex), source, library, saversFolder (the
    // "Screen Savers" folder's name) and moduleFolder.
    static std::vector<std::string> ShellArguments(const std::string& tool,
                                                   const std::string& toolSha256,
                                                   const std::string& source,
                                                   const std::string& library,
                                                   const std::string& saversFolder,
                                                   const std::string& moduleFolder);

    // The script itself.
    static const char* Script();
};
