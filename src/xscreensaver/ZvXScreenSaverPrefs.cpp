/*
 * Splits preference text into logical lines, records each "key: value" setting as spans into that
 * text, then splits the programs value into entries at each backslash-n pair. Parse clears all
 * state first, so one reading never mixes with an earlier one. ParseLine fills m_settings and
 * notes where the programs setting is; only after every line does ParsePrograms walk that
 * setting's raw value, calling ParseEntry per segment and recording the separators. Any failure
 * stores its reason through Fail and stops the reading. Spans are offsets into the parsed text and
 * mean something only against it.
 */
#include "xscreensaver/ZvXScreenSaverPrefs.h"

#include <algorithm>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// A backslash that ends a physical line joins it to the next one.
bool IsJoin(std::string_view text, std::size_t at, std::size_t end) {
    // at + 1 < end keeps the pair inside the span, so a backslash on the span's last byte is no
    // join.
    return at + 1 < end && text[at] == '\\' && text[at + 1] == '\n';
}

// Skips blanks and line joins forwards from at, up to end.
std::size_t SkipBlank(std::string_view text, std::size_t at, std::size_t end) {
    while (at < end) {
        if (IsBlank(text[at])) {
            ++at;
        } else if (IsJoin(text, at, end)) {
            at += 2;
        } else {
            break;
        }
    }
    return at;
}

// Skips blanks and line joins backwards from end, down to begin.
std::size_t SkipBlankBack(std::string_view text, std::size_t begin, std::size_t end) {
    while (end > begin) {
        if (IsBlank(text[end - 1])) {
            --end;
        } else if (end - begin >= 2 && text[end - 2] == '\\' && text[end - 1] == '\n') {
            end -= 2;
        } else {
            break;
        }
    }
    return end;
}

// The characters of a resource name, with the wildcard and class separators.
bool IsKeyChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.' || c == '*' || c == '?';
}

// The bytes of span with line joins and blanks around them folded into
// single spaces.
std::string Folded(std::string_view text, std::size_t begin, std::size_t end) {
    std::string out;
    bool blank = false;
    for (std::size_t at = begin; at < end;) {
        // A join takes two bytes and a blank one; a run of either becomes one space, never written
        // first or last, so "a", blanks, a join and "b" fold to "a b".
        if (IsJoin(text, at, end) || IsBlank(text[at])) {
            blank = true;
            at += IsJoin(text, at, end) ? 2u : 1u;
            continue;
        }
        if (blank && !out.empty()) {
            out += ' ';
        }
        blank = false;
        out += text[at++];
    }
    return out;
}

// The first word of a command: a quoted word without its quotes, else
// everything up to the first blank.
std::string FirstWord(const std::string& command) {
    if (!command.empty() && (command[0] == '\'' || command[0] == '"')) {
        const std::size_t close = command.find(command[0], 1);
        if (close != std::string::npos) {
            return command.substr(1, close - 1);
        }
    }
    // Without a space find gives npos and substr keeps the whole command; an unclosed quote also
    // ends up here, quote included.
    return command.substr(0, command.find(' '));
}

}  // namespace

bool ZvXScreenSaverPrefs::Fail(std::string reason) {
    m_error = std::move(reason);
    return false;
}

bool ZvXScreenSaverPrefs::Parse(std::string_view text, bool strict) {
    m_settings.clear();
    m_programsIndex = static_cast<std::size_t>(-1);
    m_programList.clear();
    m_separators.clear();
    m_error.clear();
    // A NUL byte fails the reading even when strict is off.
    if (text.find('\0') != std::string_view::npos) {
        return Fail("the file holds a NUL byte");
    }
    std::size_t number = 1;
    for (std::size_t at = 0; at < text.size();) {
        // A logical line ends at the first newline not preceded by a
        // backslash.
        std::size_t end = at;
        std::size_t lines = 1;
        for (;;) {
            const std::size_t newline = text.find('\n', end);
            if (newline == std::string_view::npos) {
                end = text.size();
                break;
            }
            end = newline + 1;
            // A backslash before the text's last newline does not join, since nothing follows;
            // lines counts the physical lines so error numbers match the file.
            if (newline > at && text[newline - 1] == '\\' && end < text.size()) {
                ++lines;
                continue;
            }
            break;
        }
        if (!ParseLine(text, Span{at, end}, number, strict)) {
            return false;
        }
        number += lines;
        at = end;
    }
    // Entries are read once all lines are in, from the single programs setting kept; a bad entry
    // fails the reading whatever strict is.
    if (const Setting* programs = ProgramsSetting()) {
        return ParsePrograms(text, *programs);
    }
    return true;
}

bool ZvXScreenSaverPrefs::ParseLine(std::string_view text, Span line, std::size_t number,
                                    bool strict) {
    // content drops only the final newline; newlines of joins stay inside and are stepped over as
    // joins.
    std::size_t content = line.end;
    if (content > line.begin && text[content - 1] == '\n') {
        --content;
    }
    const std::size_t first = SkipBlank(text, line.begin, content);
    if (first == content) {
        return true;  // blank
    }
    const char lead = text[first];
    if (lead == '#' || lead == '!' || lead == ';') {
        return true;  // comment
    }
    // The first colon is the separator, so colons in the value stay in it; one found only past
    // content means this line has none.
    const std::size_t colon = text.find(':', first);
    const std::string where = "line " + std::to_string(number);
    if (colon == std::string_view::npos || colon >= content) {
        return strict ? Fail(where + " is not \"name: value\"") : true;
    }
    const std::size_t keyEnd = SkipBlankBack(text, first, colon);
    const std::string_view key = text.substr(first, keyEnd - first);
    if (!std::all_of(key.begin(), key.end(), IsKeyChar)) {
        return strict ? Fail(where + " has a name that is not a setting's name") : true;
    }
    Setting setting;
    setting.key = std::string(key);
    setting.line = line;
    setting.rawValue = Span{colon + 1, content};
    const std::size_t valueBegin = SkipBlank(text, colon + 1, content);
    setting.value = Span{valueBegin, SkipBlankBack(text, valueBegin, content)};
    // Only the first programs setting counts; without strict a later one is dropped and never
    // enters m_settings.
    if (setting.key == "programs" || setting.key == "*programs") {
        if (ProgramsSetting() != nullptr) {
            if (!strict) {
                return true;
            }
            return Fail(where + " is a second list of programs");
        }
        // Taken before push_back, the index is the new setting's position.
        m_programsIndex = m_settings.size();
    }
    m_settings.push_back(std::move(setting));
    return true;
}

bool ZvXScreenSaverPrefs::ParsePrograms(std::string_view text, const Setting& setting) {
    const std::size_t end = setting.rawValue.end;
    std::size_t segmentBegin = setting.rawValue.begin;
    for (std::size_t at = setting.rawValue.begin; at < end;) {
        // Any backslash pair is skipped whole, so backslash, backslash, 'n' is an escaped
        // backslash and a plain 'n', not a separator.
        if (text[at] != '\\' || at + 1 >= end) {
            ++at;
            continue;
        }
        if (text[at + 1] == 'n') {
            if (!ParseEntry(text, Span{segmentBegin, at})) {
                return false;
            }
            // A separator spans its two bytes, so its begin equals the preceding segment's end.
            m_separators.push_back(Span{at, at + 2});
            at += 2;
            segmentBegin = at;
            continue;
        }
        at += 2;  // a line join or an escaped character
    }
    // After a final separator this last segment is blank and ParseEntry skips it.
    return ParseEntry(text, Span{segmentBegin, end});
}

bool ZvXScreenSaverPrefs::ParseEntry(std::string_view text, Span segment) {
    Program entry;
    entry.segment = segment;
    std::size_t at = SkipBlank(text, segment.begin, segment.end);
    const std::size_t end = SkipBlankBack(text, at, segment.end);
    entry.core = Span{at, end};
    if (at == end) {
        return true;  // an empty entry, e.g. after the last separator
    }
    // Entry numbers count kept entries from 1, so blank segments do not shift them.
    const std::string number = "entry " + std::to_string(m_programList.size() + 1);
    if (text[at] == '-') {
        entry.enabled = false;
        at = SkipBlank(text, at + 1, end);
    }
    // A visual: a word ending in a colon.
    std::size_t word = at;
    // A quote ends the word, so a pretty name at the start is never taken for a visual even if it
    // holds a colon; "GL: cmd" gives visual "GL".
    while (word < end && !IsBlank(text[word]) && text[word] != '\n' && text[word] != ':' &&
           text[word] != '"') {
        ++word;
    }
    if (word < end && text[word] == ':') {
        entry.visual = std::string(text.substr(at, word - at));
        at = SkipBlank(text, word + 1, end);
    }
    if (at < end && text[at] == '"') {
        const std::size_t close = text.find('"', at + 1);
        if (close == std::string_view::npos || close >= end) {
            return Fail(number + " of the programs list has an unclosed name");
        }
        entry.name = Folded(text, at + 1, close);
        at = SkipBlank(text, close + 1, end);
    }
    entry.command = Folded(text, at, end);
    if (entry.command.empty()) {
        return Fail(number + " of the programs list has no command");
    }
    // For "/opt/x/saver -root" program is "/opt/x/saver".
    entry.program = FirstWord(entry.command);
    m_programList.push_back(std::move(entry));
    return true;
}

std::vector<const ZvXScreenSaverPrefs::Setting*> ZvXScreenSaverPrefs::Find(
    std::string_view key) const {
    std::vector<const Setting*> found;
    for (const Setting& setting : m_settings) {
        // Keys match exactly, so "programs" and "*programs" are found separately.
        if (setting.key == key) {
            found.push_back(&setting);
        }
    }
    return found;
}
