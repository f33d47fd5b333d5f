/*
 * Decides whether any listed alternative of the bundle's requirements.txt is present.
 * IsSatisfiedByBundle reads the list and passes it with the local data folder and $PATH to
 * IsSatisfied, which walks the lines and asks IsPresent about each until one is found. IsPresent
 * treats a line as the host placeholder, a bare program name, a {local-data} path or an absolute
 * path.
 */
#include "installer/engine/MyRequirementCheck.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>

#include "hosts/ZvHostChoice.h"
#include "platform/places.h"
#include "platform/qt/ZvBundle.h"
#include "platform/qt/ZvBundleFile.h"

namespace {

// The module's requirements, as zv_add_installer_bundle writes them.
const char kRequirementsName[] = "requirements.txt";

// Larger than any list of requirements.
constexpr qint64 kMaxRequirementsSize = 65536;

constexpr std::string_view kLocalData = "{local-data}/";

std::string_view Trimmed(std::string_view text) {
    // Spaces, tabs and carriage returns are trimmed, so a list with CRLF line ends reads like one
    // with LF.
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Anything at path (a folder only when wantFolder); a link is followed.
bool Exists(const std::string& path, bool wantFolder) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && (!wantFolder || S_ISDIR(info.st_mode));
}

bool IsProgram(const std::string& path) {
    struct stat info {};
    // A regular file that access() lets this process run; a folder with its x bit set does not
    // count.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

bool OnPath(std::string_view name, const std::string& path) {
    std::size_t at = 0;
    // Looping while at <= size also visits the entry after a trailing colon: "/usr/bin::/bin"
    // gives "/usr/bin", "" and "/bin", and a relative entry is skipped like the empty one.
    while (at <= path.size()) {
        const std::size_t end = std::min(path.find(':', at), path.size());
        std::string folder = path.substr(at, end - at);
        // An empty entry is the current folder, which is never searched
        // here: what is found there says nothing about the computer.
        if (!folder.empty() && folder[0] == '/' && IsProgram(folder + "/" + std::string(name))) {
            return true;
        }
        at = end + 1;
    }
    return false;
}

}  // namespace

bool MyRequirementCheck::IsPresent(std::string_view item, const std::string& localData,
                                   const std::string& path) {
    item = Trimmed(item);
    // Any "/.." is refused outright, as in "{local-data}/../etc" or "/opt/x/../y".
    if (item.empty() || item.find("/..") != std::string_view::npos) {
        return false;
    }
    if (item == "{screen-saver-host}") {
        for (const auto kind : ZvHostChoice::kAll) {
            if (OnPath(ZvHostChoice::Make(kind)->DaemonProgram(), path)) {
                return true;
            }
        }
        return false;
    }
    if (item.find('/') == std::string_view::npos) {
        return item != "." && item != ".." && OnPath(item, path);
    }
    std::string full;
    if (item.substr(0, kLocalData.size()) == kLocalData) {
        if (localData.empty() || localData[0] != '/') {
            return false;
        }
        // With localData "/usr/share", "{local-data}/fonts/" becomes "/usr/share/fonts/", which
        // asks for a folder.
        full = localData + "/" + std::string(item.substr(kLocalData.size()));
    } else if (item[0] == '/') {
        full = std::string(item);
    } else {
        // A relative path containing a slash, such as "bin/tool", matches no form and fails.
        return false;
    }
    const bool wantFolder = full.back() == '/';
    // Trailing slashes go once the folder wish is noted; a lone "/" is kept.
    while (full.size() > 1 && full.back() == '/') {
        full.pop_back();
    }
    return Exists(full, wantFolder);
}

bool MyRequirementCheck::IsSatisfied(std::string_view requirements, const std::string& localData,
                                     const std::string& path) {
    bool anyNamed = false;
    while (!requirements.empty()) {
        const std::size_t end = std::min(requirements.find('\n'), requirements.size());
        const std::string_view line = Trimmed(requirements.substr(0, end));
        // min keeps the last line, which may lack a newline, from stepping past the end.
        requirements.remove_prefix(std::min(end + 1, requirements.size()));
        if (line.empty() || line[0] == '#') {
            continue;
        }
        anyNamed = true;
        if (IsPresent(line, localData, path)) {
            return true;
        }
    }
    // Only comments and blank lines mean nothing is required; with alternatives named and none
    // present the check fails.
    return !anyNamed;
}

bool MyRequirementCheck::IsSatisfiedByBundle() {
    const QString list = ZvBundle::FindResource(QString::fromLatin1(kRequirementsName));
    if (list.isEmpty()) {
        return true;  // the module needs nothing
    }
    QByteArray requirements;
    if (!ZvBundleFile::Read(list, &requirements) || requirements.size() > kMaxRequirementsSize) {
        return false;  // what is needed cannot be told, so it cannot be there
    }
    return IsSatisfied(
        std::string_view(requirements.constData(), static_cast<std::size_t>(requirements.size())),
        ZvBundle::LibraryPath(kLocalDomain).toStdString(),
        qEnvironmentVariable("PATH").toStdString());
}
