// The bounded reader: regular files inside the bundle are read whole; a
// FIFO, a folder, a link out of the bundle, a missing file or one past its
// kind's cap is refused with its status and a reason, at once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "BundleFixture.h"
#include "bundlefiles/BundleFileReader.h"
#include "support/TestFiles.h"

namespace {

using zvbundle::BundleFileReader;
using zvbundle::BundleStatus;
using zvbundle::FileKind;
using zvtest::BundleFixture;

// swap replaces one bundle file in place, and expected is the status both Read and Digest must
// then report.
struct SwapCase {
    const char* label;
    std::function<void(const std::string& path)> swap;
    BundleStatus expected;
};

void Remove(const std::string& path) {
    unlink(path.c_str());
}

// "unchanged" is the baseline that must read as kOk. Both links point outside the bundle: an
// absolute one, and a relative one that climbs three levels, past the bundle folder even from
// inside Resources.
const SwapCase kSwaps[] = {
    {"unchanged", [](const std::string&) {}, BundleStatus::kOk},
    {"missing", Remove, BundleStatus::kMissing},
    {"fifo",
     [](const std::string& p) {
         Remove(p);
         mkfifo(p.c_str(), 0644);
     },
     BundleStatus::kNotRegular},
    {"folder",
     [](const std::string& p) {
         Remove(p);
         mkdir(p.c_str(), 0755);
     },
     BundleStatus::kNotRegular},
    {"link to /dev/zero",
     [](const std::string& p) {
         Remove(p);
         symlink("/dev/zero", p.c_str());
     },
     BundleStatus::kLinkOut},
    {"relative link out of the bundle",
     [](const std::string& p) {
         Remove(p);
         symlink("../../../outside-target", p.c_str());
     },
     BundleStatus::kLinkOut},
};

// gtest builds a new fixture object for each TEST_F, so each test starts from an untouched bundle.
class BundleReaderTest : public ::testing::Test {
  protected:
    BundleFixture bundle;
};

// The swaps are destructive, so each of the 36 file-and-swap pairs builds its own bundle.
TEST_F(BundleReaderTest, EachFileSwappedIsRefusedWithItsReason) {
    for (const std::string& file : BundleFixture::Files()) {
        for (const SwapCase& swap : kSwaps) {
            BundleFixture fresh;
            const std::string original = zvtest::ReadFile(fresh.Path(file));
            swap.swap(fresh.Path(file));
            const BundleFileReader reader(fresh.Folder());
            // Starting from "stale" shows that a refused Read clears its output rather than
            // leaving old bytes behind.
            std::string bytes = "stale";
            const auto read = reader.Read(file, &bytes);
            EXPECT_EQ(read.status, swap.expected) << file << ", " << swap.label;
            zvbundle::FileDigest digest;
            // Digest is given the kind from the file's name, so a capped kind is checked the same
            // way Read checks it.
            const auto digested = reader.Digest(file, zvbundle::KindOfName(file), &digest);
            EXPECT_EQ(digested.status, swap.expected) << file << ", " << swap.label;
            if (swap.expected == BundleStatus::kOk) {
                EXPECT_EQ(bytes, original) << file;
                EXPECT_EQ(digest.size, original.size()) << file;
            } else {
                // On refusal the output is empty, the subject is the relative path as given, and
                // the reason names that path.
                EXPECT_TRUE(bytes.empty()) << file << ", " << swap.label;
                EXPECT_EQ(read.subject, file);
                EXPECT_NE(read.reason.find(file), std::string::npos) << read.reason;
            }
        }
    }
}

// A link whose target stays inside the bundle is followed, and Read returns the target's content.
TEST_F(BundleReaderTest, LinkInsideTheBundleIsFollowed) {
    std::string bytes;
    ASSERT_TRUE(BundleFileReader(bundle.Folder()).Read("Resources/readme.rtf", &bytes).Ok());
    EXPECT_EQ(bytes, "{\\rtf1 Read me.}");
}

// The reader is built once and reused, so each Read looks at the file as it is at that moment.
// Exactly cap bytes are accepted and cap + 1 are refused.
TEST_F(BundleReaderTest, FileLargerThanItsCapIsRefused) {
    const std::uint64_t cap = zvbundle::CapOf(FileKind::kRequirements);
    const BundleFileReader reader(bundle.Folder());
    std::string bytes;
    ASSERT_TRUE(
        zvtest::WriteFile(bundle.Path("Resources/requirements.txt"), std::string(cap, 'a')));
    EXPECT_TRUE(reader.Read("Resources/requirements.txt", &bytes).Ok());
    EXPECT_EQ(bytes.size(), cap);
    ASSERT_TRUE(
        zvtest::WriteFile(bundle.Path("Resources/requirements.txt"), std::string(cap + 1, 'a')));
    const auto result = reader.Read("Resources/requirements.txt", &bytes);
    EXPECT_EQ(result.status, BundleStatus::kTooLarge);
    // The reason is expected to state the requirements cap as 64 KiB.
    EXPECT_NE(result.reason.find("64 KiB"), std::string::npos) << result.reason;
    EXPECT_TRUE(bytes.empty());
}

// Kinds follow file names and extensions. "PNG" and "tiff" both map to a picture, manifest.txt is
// kManifest while notes.txt is kOther, and manifest.sig is kSmallText.
TEST(BundleFileKinds, NamesGiveTheirKindsAndCaps) {
    const struct {
        const char* name;
        FileKind kind;
    } cases[] = {
        {"installer", FileKind::kProgram},
        {"Resources/saver.bin", FileKind::kArchive},
        {"Resources/Localizable_ja.qm", FileKind::kStringTable},
        {"Resources/installer.ui", FileKind::kInterface},
        {"Resources/flashBanner.PNG", FileKind::kPicture},
        {"Resources/bg.tiff", FileKind::kPicture},
        {"Resources/EULA_ja.rtf", FileKind::kDocument},
        {"Resources/requirements.txt", FileKind::kRequirements},
        {"Resources/manifest.txt", FileKind::kManifest},
        {"Resources/manifest.sig", FileKind::kSmallText},
        {"Resources/notes.txt", FileKind::kOther},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zvbundle::KindOfName(c.name), c.kind) << c.name;
    }
    EXPECT_LT(zvbundle::CapOf(FileKind::kRequirements), zvbundle::CapOf(FileKind::kInterface));
    EXPECT_LT(zvbundle::CapOf(FileKind::kStringTable), zvbundle::CapOf(FileKind::kArchive));
}

}  // namespace
