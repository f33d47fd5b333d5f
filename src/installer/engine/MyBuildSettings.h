// MyBuildSettings: the values fixed when the installer is built, in one
// place: the MD5 digest of the "fc.bin" that ships with the product, the
// SHA-256 digest (lower-case hex) of the FileCopy tool inside it (root runs
// the tool only when its copy has this digest), and the Library folder whose
// "Screen Savers" folder receives an installation for all users (never taken
// from the environment).
//
// Current() answers the compiled values, or those a bundle's own main or a
// test has put in their place; an installation reads them once, into its
// plan, before anything runs.
#pragma once

#include <array>
#include <string>
#include <vector>

struct MyBuildSettings {
    std::array<unsigned char, 16> fcDigest{};
    std::string fcToolSha256;
    std::string allUsersLibrary;

    static MyBuildSettings Current();

    // Whether bytes (or the file at path) have the fc.bin digest.
    bool IsValidFCBytes(const std::vector<unsigned char>& bytes) const;
    bool IsValidFCArchive(const char* path) const;

    // A bundle's own main (and a test) may fix another all-users Library
    // folder before anything runs; null restores the built-in one.
    static void SetAllUsersLibraryFolder(const char* folder);
    // Test seams: accept "fc.bin" files with this digest, or tool copies with
    // this SHA-256, instead (null restores the built-in one).
    static void SetValidFCDigestForTests(const unsigned char* digest);
    static void SetValidFCToolSHA256ForTests(const char* hexDigest);
};

// The whole content of the file at path; empty when it cannot be read.
std::vector<unsigned char> MyReadWholeFile(const char* path);
