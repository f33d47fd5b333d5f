// Helpers shared by the platform tests: references to paths, name records
// from and to UTF-8.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/files.h"
#include "platform/names.h"
#include "platform/types.h"

namespace platform_test {

// The reference of an existing path; a failure fails the test that asked.
inline FSRef RefOf(const std::string& path) {
    FSRef ref{};
    EXPECT_EQ(FSPathMakeRef(path.c_str(), &ref, nullptr), kNoErr) << path;
    return ref;
}

inline HFSUniStr255 Name(const std::string& utf8) {
    HFSUniStr255 name{};
    HFSUniStr255FromUtf8(utf8.c_str(), &name);
    return name;
}

inline std::string Utf8(const HFSUniStr255& name) {
    char buffer[1024];
    return HFSUniStr255ToUtf8(&name, buffer, sizeof buffer) == kNoErr ? buffer : "<bad>";
}

// How many descriptors this process holds open.
inline int OpenDescriptorCount() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

}  // namespace platform_test
