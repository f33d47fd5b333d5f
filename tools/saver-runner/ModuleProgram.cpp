/*
 * Resolves the program to run for a module path: a path that is not a folder is returned as is.
 * For a folder, Contents/Info.plist is read whole and scanned as text for the Executable string,
 * which must stay inside Contents/.
 */
#include "ModuleProgram.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace ModuleProgram {

namespace {

// The text of the first <string> element after <key>name</key>, with the
// five XML entities replaced; empty when there is none.
std::string StringAfterKey(const std::string& plist, const std::string& name) {
    const std::string key = "<key>" + name + "</key>";
    const std::size_t at = plist.find(key);
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t open = plist.find("<string>", at + key.size());
    const std::size_t close = plist.find("</string>", open);
    // Only blanks may stand between the key and its value.
    if (open == std::string::npos || close == std::string::npos ||
        plist.find_first_not_of(" \t\r\n", at + key.size()) != open) {
        return {};
    }
    // 8 is the length of "<string>"; the value runs up to the first "</string>" after it.
    const std::string raw = plist.substr(open + 8, close - open - 8);
    static const std::pair<const char*, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string text;
    // Entities are matched at each position and the replaced text is not scanned again, so
    // "a&amp;lt;b" yields "a&lt;b".
    for (std::size_t i = 0; i < raw.size(); ++i) {
        bool replaced = false;
        for (const auto& [entity, c] : kEntities) {
            if (raw.compare(i, std::char_traits<char>::length(entity), entity) == 0) {
                text += c;
                i += std::char_traits<char>::length(entity) - 1;
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            text += raw[i];
        }
    }
    return text;
}

bool LeavesContents(const std::string& relative) {
    // Empty and absolute names count as leaving Contents/; otherwise any ".." part does, even one
    // that would come back: "a/../b" is refused, "MacOS/saver" accepted.
    if (relative.empty() || relative[0] == '/') {
        return true;
    }
    std::istringstream parts(relative);
    std::string part;
    while (std::getline(parts, part, '/')) {
        if (part == "..") {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string Find(const std::string& path, std::string* reason) {
    struct stat info {};
    // stat follows links, so a link to a folder is treated as a module folder.
    if (stat(path.c_str(), &info) != 0) {
        *reason = path + ": no such file or folder";
        return {};
    }
    if (!S_ISDIR(info.st_mode)) {
        return path;
    }
    const std::string plistPath = path + "/Contents/Info.plist";
    std::ifstream file(plistPath);
    std::ostringstream plist;
    plist << file.rdbuf();
    // An unreadable file and an empty one give the same reason.
    if (!file || plist.str().empty()) {
        *reason = plistPath + " cannot be read";
        return {};
    }
    const std::string executable = StringAfterKey(plist.str(), "Executable");
    if (executable.empty()) {
        *reason = plistPath + " names no executable";
        return {};
    }
    if (LeavesContents(executable)) {
        *reason = plistPath + " names an executable outside Contents/: " + executable;
        return {};
    }
    return path + "/Contents/" + executable;
}

}  // namespace ModuleProgram
