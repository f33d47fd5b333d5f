// Small file helpers for tests: whole files read and written, and what lstat
// says about a path (links count as themselves, never as their targets).
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace zvtest {

// The whole file; empty when it is missing or unreadable.
std::string ReadFile(const std::string& path);
// Creates or truncates path and writes bytes; false when that fails.
bool WriteFile(const std::string& path, std::string_view bytes);
bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes);

bool Exists(const std::string& path);
bool IsFolder(const std::string& path);
// The size in bytes, or -1 when there is nothing at path.
off_t SizeOf(const std::string& path);

}  // namespace zvtest
