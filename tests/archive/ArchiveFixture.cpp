/*
 * Test fixture that gives each test its own scratch folder: SetUp takes that folder's path, Save
 * and SaveBytes write archives into it, OutDir makes empty extraction folders inside it, and
 * CountBelow counts what extraction left. TearDown resets fault injection so failures injected by
 * one test do not carry into the next.
 */
#include "ArchiveFixture.h"

#include "platform/fault_injection.h"
#include "support/OrdinaryUser.h"

namespace fs = std::filesystem;

namespace zvtest {

void ArchiveFixture::SetUp() {
    m_dir = m_scratch.path();
}

void ArchiveFixture::TearDown() {
    FaultInjection::Reset();
}

std::string ArchiveFixture::Save(const TestArchive& t, const std::string& name) {
    return SaveBytes(t.Build(), name);
}

std::string ArchiveFixture::SaveBytes(const Bytes& bytes, const std::string& name) {
    const std::string p = Path(name).string();
    EXPECT_TRUE(WriteFile(p, bytes));
    return p;
}

std::string ArchiveFixture::OutDir(const std::string& name) {
    const fs::path p = m_dir / name;
    // Removing first means a second call with the same name also starts from an empty folder.
    fs::remove_all(p);
    fs::create_directories(p);
    return p.string() + "/";
}

std::size_t ArchiveFixture::CountBelow(const fs::path& dir) {
    std::size_t n = 0;
    std::error_code ec;
    // When dir cannot be opened, ec is set and the iterator equals the end one, so the count is 0.
    for (auto it = fs::recursive_directory_iterator(dir, ec);
         it != fs::recursive_directory_iterator(); ++it) {
        ++n;
    }
    return n;
}

std::string ArchiveFixture::ToolAsOrdinaryUser(const std::string& tool) {
    const fs::path copy = Path("tool-as-user") / fs::path(tool).filename();
    std::error_code ec;
    // The copy is made before the scratch folder is handed over, so the handover covers the copy
    // too.
    fs::create_directories(copy.parent_path(), ec);
    EXPECT_TRUE(fs::copy_file(tool, copy, fs::copy_options::overwrite_existing, ec))
        << tool << ": " << ec.message();
    EXPECT_TRUE(HandToOrdinaryUser(m_dir.string(), true));
    // The single quotes keep the copy's path one shell word even when it holds blanks.
    return OrdinaryUserCommandPrefix() + "'" + copy.string() + "'";
}

}  // namespace zvtest
