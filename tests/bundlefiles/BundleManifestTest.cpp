// The manifest: made from a bundle it verifies that bundle; every kind of
// change after it was made (a byte of any file, a file added or removed, a
// mode changed, a link retargeted, a file swapped for a FIFO, a folder or a
// link out, the manifest itself edited) is refused with its status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "BundleFixture.h"
#include "bundlefiles/BundleManifest.h"
#include "support/TestFiles.h"

namespace {

using zvbundle::BundleManifest;
using zvbundle::BundleStatus;
using zvtest::BundleFixture;

// A manifest lists each path as the last field of its line. It records modes as three octal
// digits, a link's target in hex, and every entry of the archive under its in-archive name.
TEST(BundleManifestTest, MadeManifestListsEveryObjectAndVerifies) {
    BundleFixture bundle;
    std::string text;
    ASSERT_TRUE(BundleManifest::Make(bundle.Folder(), &text).Ok());
    for (const std::string& file : BundleFixture::Files()) {
        // The leading space and trailing newline match a whole path as the final field, so
        // "installer" cannot match part of another path.
        EXPECT_NE(text.find(" " + file + "\n"), std::string::npos) << file;
    }
    EXPECT_NE(text.find("folder Resources\n"), std::string::npos);
    EXPECT_NE(text.find(" 755 installer\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" 644 Resources/installer.ui\n"), std::string::npos);
    // The link's target, "Readme.rtf", in hex.
    EXPECT_NE(text.find("link 526561646d652e727466 Resources/readme.rtf\n"), std::string::npos);
    EXPECT_NE(text.find(" ./Calm.saver/Contents/calm\n"), std::string::npos) << text;
    EXPECT_NE(text.find("entry "), std::string::npos);
    // A manifest verifies against the very folder it was made from.
    EXPECT_TRUE(BundleManifest::Verify(bundle.Folder(), text).Ok());
    // The manifest written into the bundle is not listed by itself.
    ASSERT_TRUE(bundle.WriteManifest());
    // The same text still verifies once the manifest file exists in the folder. This shows that
    // file is not reported as an extra.
    EXPECT_TRUE(BundleManifest::Verify(bundle.Folder(), text).Ok());
    // A listed link may be left out (a single file's payload holds none).
    unlink(bundle.Path("Resources/readme.rtf").c_str());
    EXPECT_TRUE(BundleManifest::Verify(bundle.Folder(), text).Ok());
}

// label names the case in failure output. change damages a fresh bundle after its manifest was
// made. expected is the status Verify must report.
struct Tamper {
    std::string label;
    std::function<void(BundleFixture&)> change;
    BundleStatus expected;
};

// There are seven cases for each of the six files in Files(), giving 42, plus six cases about the
// whole bundle: 48 in all.
std::vector<Tamper> Tampers() {
    std::vector<Tamper> cases;
    for (const std::string& file : BundleFixture::Files()) {
        cases.push_back({"first byte of " + file,
                         [file](BundleFixture& b) { BundleFixture::FlipByte(b.Path(file), 0); },
                         BundleStatus::kChanged});
        cases.push_back({"last byte of " + file,
                         [file](BundleFixture& b) { BundleFixture::FlipByte(b.Path(file), -1); },
                         BundleStatus::kChanged});
        cases.push_back({file + " removed",
                         [file](BundleFixture& b) { unlink(b.Path(file).c_str()); },
                         BundleStatus::kMissing});
        // A FIFO is expected to give kNotRegular, while a folder or an outward link in the same
        // place gives kChanged. The reader test expects kNotRegular and kLinkOut for those two
        // instead.
        cases.push_back({file + " swapped for a FIFO",
                         [file](BundleFixture& b) {
                             unlink(b.Path(file).c_str());
                             mkfifo(b.Path(file).c_str(), 0644);
                         },
                         BundleStatus::kNotRegular});
        cases.push_back({file + " swapped for a folder",
                         [file](BundleFixture& b) {
                             unlink(b.Path(file).c_str());
                             mkdir(b.Path(file).c_str(), 0755);
                         },
                         BundleStatus::kChanged});
        cases.push_back({file + " swapped for a link to /dev/zero",
                         [file](BundleFixture& b) {
                             unlink(b.Path(file).c_str());
                             symlink("/dev/zero", b.Path(file).c_str());
                         },
                         BundleStatus::kChanged});
        // Growing a file by one byte leaves every earlier byte intact, so only a size or digest
        // comparison can catch it.
        cases.push_back({file + " grown by a byte",
                         [file](BundleFixture& b) {
                             zvtest::WriteFile(b.Path(file), zvtest::ReadFile(b.Path(file)) + "x");
                         },
                         BundleStatus::kChanged});
    }
    // Anything unlisted inside the folder, whether a file, folder or link, is expected to give
    // kExtra, not kChanged.
    cases.push_back({"a file added",
                     [](BundleFixture& b) { zvtest::WriteFile(b.Path("Resources/extra.qm"), "x"); },
                     BundleStatus::kExtra});
    cases.push_back({"a folder added",
                     [](BundleFixture& b) { mkdir(b.Path("Resources/more").c_str(), 0755); },
                     BundleStatus::kExtra});
    // Mode bits are compared in both directions: a lost execute bit and a gained one are each
    // refused.
    cases.push_back({"installer loses its execute bit",
                     [](BundleFixture& b) { chmod(b.Path("installer").c_str(), 0644); },
                     BundleStatus::kChanged});
    cases.push_back(
        {"installer.ui gains an execute bit",
         [](BundleFixture& b) { chmod(b.Path("Resources/installer.ui").c_str(), 0755); },
         BundleStatus::kChanged});
    // The link keeps its name but its target changes, so the hex target in the manifest no longer
    // matches.
    cases.push_back({"read-me link retargeted",
                     [](BundleFixture& b) {
                         unlink(b.Path("Resources/readme.rtf").c_str());
                         symlink("installer.ui", b.Path("Resources/readme.rtf").c_str());
                     },
                     BundleStatus::kChanged});
    cases.push_back(
        {"another link added",
         [](BundleFixture& b) { symlink("installer.ui", b.Path("Resources/other.ui").c_str()); },
         BundleStatus::kExtra});
    return cases;
}

// Each case gets a new fixture and a new manifest so no damage carries over to the next case.
// Every refusal must also carry a reason.
TEST(BundleManifestTest, EveryTamperingIsRefusedWithItsReason) {
    for (const Tamper& tamper : Tampers()) {
        BundleFixture bundle;
        std::string text;
        ASSERT_TRUE(BundleManifest::Make(bundle.Folder(), &text).Ok());
        tamper.change(bundle);
        const auto result = BundleManifest::Verify(bundle.Folder(), text);
        EXPECT_EQ(result.status, tamper.expected) << tamper.label << ": " << result.reason;
        EXPECT_FALSE(result.reason.empty()) << tamper.label;
    }
}

TEST(BundleManifestTest, EditedManifestIsRefused) {
    BundleFixture bundle;
    std::string text;
    ASSERT_TRUE(BundleManifest::Make(bundle.Folder(), &text).Ok());
    // This confirms the manifest has an installer line before the edited texts are built from it.
    const std::size_t installer = text.find(" installer\n");
    ASSERT_NE(installer, std::string::npos);
    // A wrong header, a blank manifest, an unknown keyword or a duplicate path is expected to give
    // kMalformed. The "digest changed" case swaps the first hex digit after "file " between 'a'
    // and 'b', so it always differs. "a line cut" drops the last four characters before the final
    // newline. "an entry dropped" cuts from the last "entry " onward. Both cuts still parse and
    // give kChanged. An extra listed file that does not exist gives kMissing.
    const struct {
        const char* label;
        std::string manifest;
        BundleStatus expected;
    } cases[] = {
        {"empty", "", BundleStatus::kMalformed},
        {"another header", "zorvane-manifest 2\n" + text.substr(text.find('\n') + 1),
         BundleStatus::kMalformed},
        {"unknown line", text + "blob x y\n", BundleStatus::kMalformed},
        {"a line cut", text.substr(0, text.size() - 5) + "\n", BundleStatus::kChanged},
        {"a file listed twice",
         text + text.substr(text.find("file "),
                            text.find('\n', text.find("file ")) - text.find("file ") + 1),
         BundleStatus::kMalformed},
        {"a digest changed",
         std::string(text).replace(text.find("file ") + 5, 1,
                                   text[text.find("file ") + 5] == 'a' ? "b" : "a"),
         BundleStatus::kChanged},
        {"an entry dropped", text.substr(0, text.rfind("entry ")), BundleStatus::kChanged},
        {"a file more listed", text + "file 00 1 644 Resources/gone.qm\n", BundleStatus::kMissing},
    };
    for (const auto& c : cases) {
        const auto result = BundleManifest::Verify(bundle.Folder(), c.manifest);
        EXPECT_EQ(result.status, c.expected) << c.label << ": " << result.reason;
    }
}

}  // namespace

namespace {

// Passing a vector gathers every failure instead of stopping at the first. The expected order is
// the extra file, then the changed one, then the missing one. The returned result, and a call
// without the vector, both name that first failure.
TEST(BundleManifestTest, EveryDifferenceIsListedWhenAsked) {
    BundleFixture bundle;
    std::string text;
    ASSERT_TRUE(BundleManifest::Make(bundle.Folder(), &text).Ok());
    BundleFixture::FlipByte(bundle.Path("Resources/requirements.txt"), 0);
    zvtest::WriteFile(bundle.Path("Resources/added.txt"), "added");
    // This also leaves the readme.rtf link dangling. Only three subjects are expected, so that
    // link adds no failure of its own.
    unlink(bundle.Path("Resources/Readme.rtf").c_str());
    std::vector<zvbundle::BundleResult> all;
    const auto first = BundleManifest::Verify(bundle.Folder(), text, &all);
    std::vector<std::string> subjects;
    for (const auto& failure : all) {
        subjects.push_back(failure.subject);
    }
    EXPECT_EQ(subjects,
              (std::vector<std::string>{"Resources/added.txt", "Resources/requirements.txt",
                                        "Resources/Readme.rtf"}));
    EXPECT_EQ(first.subject, "Resources/added.txt");
    EXPECT_EQ(BundleManifest::Verify(bundle.Folder(), text).subject, "Resources/added.txt");
}

}  // namespace
