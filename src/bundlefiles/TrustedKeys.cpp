/*
 * Decides whether a public key is trusted by reading public key files and comparing their 32 key
 * bytes with it. IsTrusted checks the command-line key file first, then each folder from Folders
 * in order, and stops at the first file holding the key. A file that cannot be read or parsed
 * simply does not match.
 */
#include "bundlefiles/TrustedKeys.h"

#include <cstdlib>

#include "bundlefiles/BundleFileReader.h"
#include "platform/BeneathFiles.h"

namespace zvbundle {

namespace {

// Used when ZORVANE_SYSTEM_TRUSTED_KEYS is unset or empty.
constexpr char kSystemFolder[] = "/etc/zorvane/trusted-keys";

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable and an empty one both come back as "", so callers treat them alike.
    return value != nullptr ? value : "";
}

bool KeyFileHolds(const std::string& folder, const std::string& name, const PublicKeyBytes& key) {
    std::string text;
    MakerKey parsed;
    return ReadSmallFile(folder, name, &text).Ok() && ParsePublicKey(text, &parsed).Ok() &&
           parsed.key == key;
}

bool FolderHolds(const std::string& folder, const PublicKeyBytes& key) {
    std::vector<zv_platform::BeneathEntry> entries;
    zv_platform::ListBeneath(folder, &entries);
    for (const auto& entry : entries) {
        // Counts only direct entries ending in ".pub" with at least one character before it:
        // ".pub" alone is skipped, and a path with a slash lies in a subfolder.
        const bool isPub = entry.path.size() > 4 &&
                           entry.path.compare(entry.path.size() - 4, 4, ".pub") == 0 &&
                           entry.path.find('/') == std::string::npos;
        if (isPub && entry.type == zv_platform::BeneathEntry::Type::File &&
            KeyFileHolds(folder, entry.path, key)) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::vector<std::string> TrustedKeys::Folders() {
    std::string config = Env("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored in favour of $HOME/.config; with neither set, only the
    // system folder is returned.
    if (config.empty() || config.front() != '/') {
        config = Env("HOME").empty() ? std::string() : Env("HOME") + "/.config";
    }
    std::vector<std::string> folders;
    if (!config.empty()) {
        folders.push_back(config + "/zorvane/trusted-keys");
    }
    const std::string system = Env("ZORVANE_SYSTEM_TRUSTED_KEYS");
    folders.push_back(system.empty() ? kSystemFolder : system);
    return folders;
}

bool TrustedKeys::IsTrusted(const PublicKeyBytes& key, const std::string& extraKeyFile) {
    if (!extraKeyFile.empty()) {
        const std::size_t slash = extraKeyFile.rfind('/');
        // Splits the path for ReadSmallFile: "key.pub" reads from ".", "/key.pub" from "/", and
        // "a/b/key.pub" from "a/b".
        const std::string folder =
            slash == std::string::npos ? "." : (slash == 0 ? "/" : extraKeyFile.substr(0, slash));
        const std::string name =
            slash == std::string::npos ? extraKeyFile : extraKeyFile.substr(slash + 1);
        if (KeyFileHolds(folder, name, key)) {
            return true;
        }
    }
    for (const std::string& folder : Folders()) {
        if (FolderHolds(folder, key)) {
            return true;
        }
    }
    return false;
}

}  // namespace zvbundle
