// Helpers of the copy engine tests: file and attribute makers, and snapshots
// of whole trees for exact comparisons. Scratch folders, whole-file reads and
// random data come from the shared test support.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/types.h"
#include "support/RandomBytes.h"
#include "support/ScratchDir.h"
#include "support/TestFiles.h"

namespace copytest {

using zvtest::Exists;
using zvtest::RandomBytes;
using zvtest::ReadFile;
using zvtest::ScratchDir;

void MakeDir(const std::string& path, unsigned mode = 0755);
// Writes the file and gives it mode; throws when either fails.
void WriteFile(const std::string& path, const std::string& bytes, unsigned mode = 0644);
void SetXattr(const std::string& path, const std::string& name, const std::string& value);
bool HasXattr(const std::string& path, const std::string& name);
std::string GetXattr(const std::string& path, const std::string& name);
void MakeLink(const std::string& target, const std::string& path);
void SetMtime(const std::string& path, long long seconds, long nanoseconds = 0);
// Sets or clears the immutable flag; false when this machine does not allow it.
bool SetLocked(const std::string& path, bool locked);
bool IsLocked(const std::string& path);
unsigned ModeOf(const std::string& path);  // permission bits of lstat
// The names in a folder, sorted.
std::vector<std::string> List(const std::string& folder);

FSRef Ref(const std::string& path);
HFSUniStr255 Name(const std::string& utf8);

// What a copy keeps of one object: type, contents or link target, mode,
// owner, modification time (at the catalogue's 1/65536 s resolution) and
// every "user." attribute.
struct Entry {
    char type;  // 'f' file, 'd' folder, 'l' link, 'p' FIFO, 's' socket, 'c' device
    std::string data;
    unsigned mode;
    unsigned uid;
    unsigned gid;
    long long mtimeTicks;  // seconds * 65536 + fraction
    bool lock;
    std::map<std::string, std::string> xattrs;
    bool operator==(const Entry&) const = default;
};

// Every object of a tree by its path relative to root ("." for root itself).
using Snapshot = std::map<std::string, Entry>;
Snapshot Snap(const std::string& root);
// A readable account of how two snapshots differ ("" when equal).
std::string Diff(const Snapshot& expected, const Snapshot& actual);

}  // namespace copytest
