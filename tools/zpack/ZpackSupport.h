// Helpers shared by the zpack commands: opening an archive with a clear
// message, and showing entry paths safely on a terminal.
#pragma once

#include <string>

#include "archive/CZPackedFile.h"

namespace zpack {

// Opens path into archive; on failure prints one line naming the file and
// the reason (missing, unreadable, not an archive, damaged) and answers
// false.
bool OpenArchive(zorvane::CZPackedFile& archive, const char* path);

// Seeds rand() from the environment variable ZPACK_SEED when it holds a
// decimal number (0 to 4294967295); answers whether it did.
bool SeedFromEnvironment();

// The path below the extraction folder at which extract writes the entry
// (its output folder without the leading "./", joined to its name
// literally: "./Foo/" + ".a" gives "Foo/.a"), shown as Printable shows it.
std::string EntryPath(const zorvane::CZPackedFile& archive, unsigned long id);

// The text with every control character (C0, DEL and the C1 controls
// U+0080-U+009F) and every byte that is not part of valid UTF-8 shown as
// "?", so that a hostile name cannot drive the terminal.
std::string Printable(const std::string& text);

}  // namespace zpack
