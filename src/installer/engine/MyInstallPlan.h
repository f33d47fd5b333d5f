// MyInstallPlan: what one installation works with, worked out once before
// anything runs: the bundle's Resources folder and its archives (saver.bin,
// fc.bin, bg.bin), the module folder's name, the "Screen Savers" folder's
// name, the destination folders for the current user and for all users, and
// the build-time values (MyBuildSettings: the digests, the all-users Library
// folder). The bundle check, the worker, the command line and the privileged
// script's arguments all read it.
//
// Every path in it keeps to the platform's one limit (kPathMaxLen bytes); a
// plan that cannot be made says why in problem, and nothing is installed.
#pragma once

#include <string>

#include "installer/engine/MyBuildSettings.h"

struct MyInstallPlan {
    std::string resources;            // the bundle's Resources folder
    std::string moduleArchive;        // <resources>/saver.bin
    std::string toolArchive;          // <resources>/fc.bin
    std::string backgroundArchive;    // <resources>/bg.bin (optional)
    std::string moduleFolder;         // named by saver.bin; empty when it cannot be read
    std::string saversFolderName;     // "Screen Savers"
    std::string userDestination;      // <the user's Library folder>/Screen Savers
    std::string allUsersDestination;  // <settings.allUsersLibrary>/Screen Savers
    MyBuildSettings settings;
    std::string problem;  // why the plan cannot be made, in plain English; empty when it can

    // The problem of a bundle without a Resources folder.
    static constexpr const char* kNoResources = "the installer's Resources folder cannot be found";

    // The plan for the running bundle.
    static MyInstallPlan Make();
    // The plan for the bundle whose Resources folder is resources.
    static MyInstallPlan ForResources(const std::string& resources);

    bool IsUsable() const { return problem.empty(); }
    const std::string& Destination(bool allUsers) const {
        return allUsers ? allUsersDestination : userDestination;
    }
    // Destination(allUsers)/moduleFolder; empty when either is unknown or
    // the path would be longer than the limit.
    std::string InstalledPath(bool allUsers) const;
};
