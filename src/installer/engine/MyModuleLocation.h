// MyModuleLocation: where the module of this bundle lives, before and after
// its installation, and what an installed copy is.
//
// The module folder name comes from the bundle's own module archive
// (saver.bin): the first component of entry 0's output path. The module is
// installed as that folder in the "Screen Savers" folder of the user's
// Library folder, or for all users of the one fixed when the installer was
// built. An installed module is a real folder (not a link)
// holding "Contents/Info.plist" as a regular file; its version is the
// "Version" (else "CFBundleShortVersionString", else "CFBundleVersion") string
// of that property list.
#pragma once

#include <cstddef>
#include <string>

namespace zorvane {
class CZPackedFile;
}

class MyModuleLocation {
  public:
    static constexpr std::size_t kModuleNameSize = 260;

    // The module folder name of archive into name (kModuleNameSize bytes):
    // the first component of the path entry 0 is unpacked to, as stored (a
    // hidden name keeps its "."). False when there is no entry 0, entry 0
    // lies in the archive's top folder, or the name is ".." (the copy would
    // then replace the whole "Screen Savers" folder or one outside it) or
    // does not fit.
    static bool ModuleFolderName(const zorvane::CZPackedFile& archive, char* name);

    // folder + "/" + name into a 1024-byte buffer, name taken literally (a
    // hidden name keeps its "."; the path helpers would drop it). False (dst
    // empty) when it does not fit.
    static bool JoinName(char* dst, const char* folder, const char* name);

    // The "Screen Savers" folder of the user's Library folder, or for all
    // users of the Library folder fixed when the installer was built (never
    // one from the environment), into a 1024-byte buffer. The first form
    // reads the all-users folder from MyBuildSettings::Current().
    static bool FindDestinationFolder(bool allUsers, char* destinationFolder);
    static bool FindDestinationFolder(bool allUsers, char* destinationFolder,
                                      const std::string& allUsersLibrary);

    // The main bundle's Resources folder, into a 1024-byte buffer.
    static bool FindResourcesFolder(char* resources);

    // The module folder name of the bundle's saver.bin; empty when it cannot
    // be read. With version, also the module's version from its Info.plist
    // inside the archive (empty when it has none).
    static std::string BundleModuleFolder(std::string* version = nullptr);

    // The installed copy's path for that choice ("" when unknown).
    static std::string InstalledPath(bool allUsers, const std::string& moduleFolder);

    // What is at an installed module's path.
    enum class Kind { Missing, Module, Link, NotAFolder, NotAModule, Unreadable };
    static Kind KindAt(const std::string& path);
    static const char* KindName(Kind kind);

    // The version in the property list text plist (XML); empty when none.
    static std::string VersionOfPlist(const std::string& plist);
    // The version of the module installed at path; empty when none is read.
    static std::string InstalledVersion(const std::string& path);
};
