/*
 * Builds the scratch bundle folder that the bundle file tests run against, along with the helpers
 * they share. The constructor lays out an executable installer and the Resources files, plus a
 * relative link beside the read-me. It also packs a separate Calm.saver module folder, which sits
 * beside the bundle and not inside it, into Resources/saver.bin. Files() names the regular files
 * the tests tamper with. WriteManifest() stores the library's manifest inside the folder.
 * FlipByte() damages one byte but keeps the file's permission bits, so only the content differs.
 */
#include "BundleFixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "archive/CZPackedFile.h"
#include "bundlefiles/BundleManifest.h"
#include "support/TestFiles.h"

namespace zvtest {

// m_folder is built from m_scratch in this initializer list. That works only because m_scratch is
// declared before m_folder in the class.
BundleFixture::BundleFixture() : m_scratch("bundle"), m_folder(m_scratch / "Made Installer") {
    const std::string module = m_scratch / "Calm.saver";
    mkdir(m_folder.c_str(), 0755);
    mkdir((m_folder + "/Resources").c_str(), 0755);
    mkdir(module.c_str(), 0755);
    mkdir((module + "/Contents").c_str(), 0755);
    WriteFile(module + "/Contents/Info.plist", "<plist><dict></dict></plist>\n");
    WriteFile(module + "/Contents/calm", std::string(3000, 'c'));
    // The installer gets mode 0755 so the manifest records it as 755. The other files keep the
    // mode WriteFile gives them, which the manifest test expects to be 644.
    WriteFile(Path("installer"), "#!/bin/sh\nexit 0\n");
    chmod(Path("installer").c_str(), 0755);
    WriteFile(Path("Resources/installer.ui"), "<ui version=\"4.0\"></ui>\n");
    WriteFile(Path("Resources/Localizable_en.qm"), std::string(200, 'q'));
    WriteFile(Path("Resources/requirements.txt"), "xscreensaver\n");
    WriteFile(Path("Resources/Readme.rtf"), "{\\rtf1 Read me.}");
    // The target is relative, so it resolves inside Resources to Readme.rtf. Because it is a link,
    // Files() leaves it out.
    symlink("Readme.rtf", Path("Resources/readme.rtf").c_str());
    // The "./" prefix makes the archive entries appear as ./Calm.saver/..., which the manifest
    // test looks for.
    zorvane::CZPackedFile archive;
    EXPECT_TRUE(archive.AddFilePath(module.c_str(), "./"));
    EXPECT_TRUE(archive.Save(Path("Resources/saver.bin").c_str()));
}

// Lists the regular files only, leaving out the read-me link and any manifest, so every entry can
// be read, flipped, removed or swapped.
std::vector<std::string> BundleFixture::Files() {
    return {"installer",
            "Resources/installer.ui",
            "Resources/Localizable_en.qm",
            "Resources/requirements.txt",
            "Resources/Readme.rtf",
            "Resources/saver.bin"};
}

// The manifest is made first and written only if Make succeeded, so the manifest file is never
// part of what it lists.
bool BundleFixture::WriteManifest() const {
    std::string text;
    return zvbundle::BundleManifest::Make(m_folder, &text).Ok() &&
           WriteFile(Path(zvbundle::kManifestPath), text);
}

// A negative offset counts back from the end: with -1 on a 16-byte file, at is 16 - 1 = 15. XOR
// with 0x10 flips one bit, turning 'c' (0x63) into 's' (0x73).
void BundleFixture::FlipByte(const std::string& path, long offset) {
    std::string bytes = ReadFile(path);
    // An empty file has no byte to flip. ASSERT_FALSE returns from FlipByte only, but the failure
    // is recorded against the running test.
    ASSERT_FALSE(bytes.empty()) << path;
    const std::size_t at = offset >= 0 ? static_cast<std::size_t>(offset)
                                       : bytes.size() - static_cast<std::size_t>(-offset);
    bytes[at] = static_cast<char>(bytes[at] ^ 0x10);
    // The mode is read before the rewrite and restored after it, so verification sees a content
    // change and not a mode change. The 07777 mask drops the file-type bits that chmod does not
    // take.
    struct stat st {};
    stat(path.c_str(), &st);
    ASSERT_TRUE(WriteFile(path, bytes));
    chmod(path.c_str(), st.st_mode & 07777);
}

}  // namespace zvtest
