/*
 * Loads and saves an undo record as "key=value" lines through ZvHostFiles, with values escaped by
 * EscapeValue and read back by Unescape. An empty state home gives an empty path, and then Load
 * and Save answer false and Remove does nothing.
 */
#include "hosts/ZvHostUndoRecord.h"

#include <unistd.h>

#include "hosts/ZvHostFiles.h"

namespace {

std::string Unescape(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A lone trailing backslash is kept as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const char next = value[++i];
        // A backslash followed by any other character gives that character, so "\\\\" reads back
        // as one backslash.
        out += next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : next;
    }
    return out;
}

}  // namespace

ZvHostUndoRecord::ZvHostUndoRecord(const std::string& stateHome, const std::string& host,
                                   const std::string& entryId)
    : m_folder(stateHome.empty() ? std::string() : stateHome + "/zorvane/hosts/" + host),
      m_path(m_folder.empty() ? std::string() : m_folder + "/" + entryId) {}

bool ZvHostUndoRecord::Load() {
    m_values.clear();
    std::string text;
    if (m_path.empty() || !ZvHostFiles::Read(m_path, &text)) {
        return false;
    }
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(start, end - start);
        if (const std::size_t equals = line.find('='); equals != std::string::npos) {
            // The key ends at the first '=', so a value may itself contain '='. Lines without '='
            // are skipped, and a later duplicate key wins.
            m_values[line.substr(0, equals)] = Unescape(line.substr(equals + 1));
        }
        start = end + 1;
    }
    return true;
}

bool ZvHostUndoRecord::Save() const {
    if (m_path.empty() || !ZvHostFiles::MakeFolders(m_folder)) {
        return false;
    }
    std::string text;
    for (const auto& [key, value] : m_values) {
        // The std::map writes the keys in sorted order.
        text += key + "=" + ZvHostFiles::EscapeValue(value) + "\n";
    }
    return ZvHostFiles::WriteAtomically(m_path, text, 0600);
}

void ZvHostUndoRecord::Remove() const {
    if (!m_path.empty()) {
        unlink(m_path.c_str());
    }
}

std::string ZvHostUndoRecord::Get(const std::string& key) const {
    const auto found = m_values.find(key);
    return found != m_values.end() ? found->second : std::string();
}
