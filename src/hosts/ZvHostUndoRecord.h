// ZvHostUndoRecord: what a host changed in a user's settings for one
// module, kept as "key=value" lines in
// $XDG_STATE_HOME/zorvane/hosts/<host>/<entry id>, so that an uninstallation
// can put back what was there before. Values are kept on one line each
// (backslash, newline and carriage return escaped).
#pragma once

#include <map>
#include <string>

class ZvHostUndoRecord {
  public:
    ZvHostUndoRecord(const std::string& stateHome, const std::string& host,
                     const std::string& entryId);

    // Reads the record; false when there is none (or it cannot be read).
    bool Load();
    // Writes the record atomically; false when it cannot.
    bool Save() const;
    // Removes the record file.
    void Remove() const;

    bool Has(const std::string& key) const { return m_values.count(key) != 0; }
    std::string Get(const std::string& key) const;
    void Set(const std::string& key, const std::string& value) { m_values[key] = value; }
    const std::string& Path() const { return m_path; }

  private:
    std::string m_folder;
    std::string m_path;
    std::map<std::string, std::string> m_values;
};
