// ZvXScreenSaverPrefs: reads the text of an XScreenSaver preferences file
// (~/.xscreensaver, or the daemon's app-defaults file) without changing it.
//
// The file is a list of logical lines. A physical line that ends in a
// backslash goes on in the next one (as XScreenSaver reads it). A logical
// line is blank, a comment (first non-blank character '#', '!' or ';'), or a
// setting "key: value". The value of "programs" is the list of modules: its
// entries are separated by the two characters backslash and 'n', and each
// entry reads
//
//     [-] [visual:] ["Pretty name"] command [arguments]
//
// ('-' switches the entry off). Every part is kept as a span of the original
// bytes, so that an editor can change one value and copy everything else as
// it was.
//
// What is not understood, the reader reports instead of guessing: a line
// without a colon, a key with characters no resource name has, a NUL byte, a
// second "programs" setting, an entry with an unclosed name or no command.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class ZvXScreenSaverPrefs {
  public:
    // A span of the text, [begin, end).
    struct Span {
        std::size_t begin = 0;
        std::size_t end = 0;
    };

    // One setting "key: value".
    struct Setting {
        std::string key;  // trimmed, as written
        Span line;        // the whole logical line, with its final newline
        Span value;       // the value without surrounding blanks
        Span rawValue;    // everything after the colon up to the final newline
    };

    // One entry of the programs list.
    struct Program {
        Span segment;  // the entry's bytes between two separators
        Span core;     // the entry without surrounding blanks and line joins
        bool enabled = true;
        std::string visual;  // e.g. "GL", empty when none
        std::string name;    // the pretty name, empty when none
        std::string command;
        std::string program;  // the command's first word, without its quotes
    };

    // Reads text. With strict, a line that is not understood makes it fail
    // (Error() says why); otherwise such lines are skipped, as XScreenSaver
    // itself skips them (used for the system's defaults).
    bool Parse(std::string_view text, bool strict = true);

    const std::string& Error() const { return m_error; }
    const std::vector<Setting>& Settings() const { return m_settings; }
    // The settings named key, in file order.
    std::vector<const Setting*> Find(std::string_view key) const;
    // The programs setting; null when the text has none.
    const Setting* ProgramsSetting() const {
        return m_programsIndex < m_settings.size() ? &m_settings[m_programsIndex] : nullptr;
    }
    const std::vector<Program>& Programs() const { return m_programList; }
    // The separators of the programs list, in order (each two bytes).
    const std::vector<Span>& Separators() const { return m_separators; }

  private:
    bool ParseLine(std::string_view text, Span line, std::size_t number, bool strict);
    bool ParsePrograms(std::string_view text, const Setting& setting);
    bool ParseEntry(std::string_view text, Span segment);
    bool Fail(std::string reason);

    std::vector<Setting> m_settings;
    std::size_t m_programsIndex = static_cast<std::size_t>(-1);
    std::vector<Program> m_programList;
    std::vector<Span> m_separators;
    std::string m_error;
};
