/*
 * Holds the build-time values in one process-wide instance, made from the compiled constants on
 * first use, and lets seams replace single fields under a mutex. Current returns a copy, so a
 * caller keeps what it read even if a seam changes a value later. MyReadWholeFile feeds
 * IsValidFCArchive, which compares the MD5 of the whole file with the stored digest.
 */
#include "installer/engine/MyBuildSettings.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "installer/MyAllUsersLibrary.h"
#include "installer/MyValidFCDigest.h"
#include "md5/md5_buffer.h"

namespace {

std::mutex g_settingsMutex;

// The values in force, the compiled ones until a seam replaces one.
MyBuildSettings& InForce() {
    // This function-local static is initialised once, on the first call. Current and every setter
    // reach it only while holding g_settingsMutex.
    static MyBuildSettings settings = [] {
        MyBuildSettings compiled;
        std::memcpy(compiled.fcDigest.data(), s_ValidFCDigest, compiled.fcDigest.size());
        compiled.fcToolSha256 = s_ValidFCToolSHA256;
        compiled.allUsersLibrary = s_AllUsersLibraryFolder;
        return compiled;
    }();
    return settings;
}

}  // namespace

MyBuildSettings MyBuildSettings::Current() {
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    return InForce();
}

bool MyBuildSettings::IsValidFCBytes(const std::vector<unsigned char>& bytes) const {
    unsigned char digest[16];
    md5_buffer(bytes.data(), bytes.size(), digest);
    return std::memcmp(digest, fcDigest.data(), fcDigest.size()) == 0;
}

bool MyBuildSettings::IsValidFCArchive(const char* path) const {
    return IsValidFCBytes(MyReadWholeFile(path));
}

void MyBuildSettings::SetAllUsersLibraryFolder(const char* folder) {
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    InForce().allUsersLibrary = folder != nullptr ? folder : s_AllUsersLibraryFolder;
}

void MyBuildSettings::SetValidFCDigestForTests(const unsigned char* digest) {
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    std::memcpy(InForce().fcDigest.data(), digest != nullptr ? digest : s_ValidFCDigest,
                InForce().fcDigest.size());
}

void MyBuildSettings::SetValidFCToolSHA256ForTests(const char* hexDigest) {
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    InForce().fcToolSha256 = hexDigest != nullptr ? hexDigest : s_ValidFCToolSHA256;
}

std::vector<unsigned char> MyReadWholeFile(const char* path) {
    std::vector<unsigned char> bytes;
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return bytes;
    }
    unsigned char chunk[65536];
    for (;;) {
        const std::size_t got = std::fread(chunk, 1, sizeof(chunk), file);
        bytes.insert(bytes.end(), chunk, chunk + got);
        // A short read ends the loop whether it came from end of file or an error. ferror below
        // tells them apart, and an error discards everything read so far.
        if (got < sizeof(chunk)) {
            break;
        }
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        bytes.clear();
    }
    return bytes;
}
