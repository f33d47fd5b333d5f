/*
 * Works out an installation plan from a Resources folder. It joins the three archive paths under
 * the length limit, looks up the user and all-users destination folders, and reads the module
 * folder's name out of saver.bin. Only the Resources lookup and the archive paths can set problem.
 * A missing destination or an unreadable module name leaves that field empty and the plan still
 * usable.
 */
#include "installer/engine/MyInstallPlan.h"

#include <memory>

#include "archive/CZPackedFile.h"
#include "installer/engine/MyAllUsersInstall.h"
#include "installer/engine/MyModuleLocation.h"
#include "platform/places.h"
#include "platform/types.h"

namespace {

// folder/name, or empty when it would be longer than the platform's limit.
std::string Joined(const std::string& folder, const std::string& name) {
    // "/saver.bin" adds 10 bytes, so with limit L a folder of L-10 bytes still joins and one of
    // L-9 gives "".
    if (folder.empty() || name.empty() || folder.size() + 1 + name.size() > kPathMaxLen) {
        return std::string();
    }
    return folder + "/" + name;
}

std::string TooLong(const std::string& what) {
    return "the path of " + what + " is longer than the " + std::to_string(kPathMaxLen) +
           " bytes a path may have";
}

// The running bundle's Resources folder, or why it cannot be used.
std::string RunningResources(std::string* problem) {
    FSRef ref;
    const OSErr err = BundleGetResourcesFolder(&ref);
    if (err == kNoErr) {
        return ref.path;
    }
    // The platform answers a bad name for a path over its limit.
    *problem = err == kErrBadName ? TooLong("the installer's Resources folder")
                                  : MyInstallPlan::kNoResources;
    return std::string();
}

}  // namespace

MyInstallPlan MyInstallPlan::Make() {
    std::string problem;
    const std::string resources = RunningResources(&problem);
    // settings is filled even here, so callers can still read the build-time values of an unusable
    // plan.
    if (!problem.empty()) {
        MyInstallPlan plan;
        plan.settings = MyBuildSettings::Current();
        plan.problem = problem;
        return plan;
    }
    return ForResources(resources);
}

MyInstallPlan MyInstallPlan::ForResources(const std::string& resources) {
    MyInstallPlan plan;
    plan.settings = MyBuildSettings::Current();
    plan.resources = resources;
    plan.saversFolderName = MyAllUsersInstall::kSaversFolderName;
    plan.moduleArchive = Joined(resources, "saver.bin");
    plan.toolArchive = Joined(resources, "fc.bin");
    plan.backgroundArchive = Joined(resources, "bg.bin");
    if (plan.moduleArchive.empty() || plan.toolArchive.empty() || plan.backgroundArchive.empty()) {
        plan.problem = TooLong("the installer's files in " + resources);
        return plan;
    }
    char folder[kPathBufSize];
    // Each destination stays empty when it cannot be found; InstalledPath then gives "" for it.
    if (MyModuleLocation::FindDestinationFolder(false, folder, plan.settings.allUsersLibrary)) {
        plan.userDestination = folder;
    }
    if (MyModuleLocation::FindDestinationFolder(true, folder, plan.settings.allUsersLibrary)) {
        plan.allUsersDestination = folder;
    }
    // If the archive cannot be opened or names no folder, moduleFolder stays empty without setting
    // problem.
    auto archive = std::make_unique<zorvane::CZPackedFile>();
    char name[MyModuleLocation::kModuleNameSize];
    if (archive->Open(plan.moduleArchive.c_str()) &&
        MyModuleLocation::ModuleFolderName(*archive, name)) {
        plan.moduleFolder = name;
    }
    return plan;
}

std::string MyInstallPlan::InstalledPath(bool allUsers) const {
    return Joined(Destination(allUsers), moduleFolder);
}
