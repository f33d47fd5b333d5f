// A scratch folder per test (removed at its end), with helpers to write archives into it and to
// look at what extraction left behind.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestArchive.h"
#include "archive/CZPackedFile.h"
#include "support/ScratchDir.h"

namespace zvtest {

// Exposes the protected state of the archive class to tests.
class ProbeArchive : public zorvane::CZPackedFile {
  public:
    using CZPackedFile::Entry;
    const char* PackPath() const { return m_szPackPath; }
};

class ArchiveFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // scratch/<name>
    std::filesystem::path Path(const std::string& name) const { return m_dir / name; }
    // Writes the archive as scratch/<name> and answers its path.
    std::string Save(const TestArchive& t, const std::string& name = "a.zpk");
    std::string SaveBytes(const Bytes& bytes, const std::string& name = "a.zpk");
    // Folder for extraction, created empty: scratch/<name>/
    std::string OutDir(const std::string& name = "out");
    // Number of objects below a folder (recursively).
    static std::size_t CountBelow(const std::filesystem::path& dir);
    // For a check of what an ordinary user may not do (root may do it all):
    // hands the scratch folder and all in it to the ordinary user and
    // answers the shell words that run a copy of tool there as that user
    // (the build tree may lie where the user cannot go).
    std::string ToolAsOrdinaryUser(const std::string& tool);

    ScratchDir m_scratch{"archive"};
    std::filesystem::path m_dir;  // m_scratch's path
};

}  // namespace zvtest
