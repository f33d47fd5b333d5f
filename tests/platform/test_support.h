// Helpers shared by the platform tests: name records from and to UTF-8.
#pragma once

#include <string>

#include "platform/names.h"
#include "platform/types.h"

namespace platform_test {

inline HFSUniStr255 Name(const std::string& utf8) {
    HFSUniStr255 name{};
    HFSUniStr255FromUtf8(utf8.c_str(), &name);
    return name;
}

inline std::string Utf8(const HFSUniStr255& name) {
    char buffer[1024];
    return HFSUniStr255ToUtf8(&name, buffer, sizeof buffer) == kNoErr ? buffer : "<bad>";
}

}  // namespace platform_test
