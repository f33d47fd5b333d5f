// ZvHostFiles: the small file jobs of the hosts: whole small files read and
// replaced atomically, folders made, digests of texts.
#pragma once

#include <string>

namespace ZvHostFiles {

// Reads the whole regular file at path (links followed) into text; false
// when it is missing, not a regular file or larger than 1 MiB.
bool Read(const std::string& path, std::string* text);
// Replaces path with text: a new file beside it (mode as the old file's,
// else mode), then renamed over it. A link at path is followed and stays.
bool WriteAtomically(const std::string& path, const std::string& text, unsigned mode = 0644);
// Makes folder and its parents (new ones with mode); false when it cannot
// or something other than a folder is in the way.
bool MakeFolders(const std::string& folder, unsigned mode = 0700);
// text with backslash, newline, tab and carriage return written as "\\",
// "\n", "\t" and "\r", as desktop entries and undo records keep values.
std::string EscapeValue(const std::string& text);
// The MD5 digest of text, in hexadecimal.
std::string Digest(const std::string& text);

}  // namespace ZvHostFiles
