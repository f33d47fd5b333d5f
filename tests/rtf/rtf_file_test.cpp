// RtfReader::ReadFile: RTF files, RTFD folders and the files it refuses.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "RtfDocumentCheck.h"
#include "rtf/RtfReader.h"
#include "support/OrdinaryUser.h"
#include "support/ScratchDir.h"
#include "support/TestFiles.h"

namespace {

using Status = RtfReader::Status;
namespace fs = std::filesystem;

// A fresh folder, removed with its content afterwards.
class RtfFileTest : public testing::Test {
  protected:
    // m_scratch is constructed before SetUp runs, so every test gets its own fresh folder in
    // m_dir.
    void SetUp() override { m_dir = m_scratch.path(); }

    // Names containing "/" reach into sub-folders, which the RTFD tests rely on.
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }

    zvtest::ScratchDir m_scratch{"rtf"};
    fs::path m_dir;
};

TEST_F(RtfFileTest, ReadsFile) {
    // \ansicpg932 selects code page 932, under which the two escaped bytes make the single
    // character expected; \par splits the text into two paragraphs, the second with the default
    // format "{}".
    zvtest::WriteFile(Path("EULA.rtf"), R"({\rtf1\ansi\ansicpg932 {\b Terms}\par \'93\'fa})");
    RtfDocument document;
    EXPECT_EQ(RtfReader().ReadFile(Path("EULA.rtf"), document), Status::Ok);
    EXPECT_EQ(rtftest::Describe(document), "{b}Terms¶{}日");
}

// An RTFD document is a folder with the document's own name holding TXT.rtf.
TEST_F(RtfFileTest, ReadsRtfdFolder) {
    // The folder itself carries the .rtf name; only TXT.rtf inside is read, and other.rtf is never
    // used.
    fs::create_directory(Path("EULA.rtf"));
    zvtest::WriteFile(Path("EULA.rtf/TXT.rtf"), R"({\rtf1 inside})");
    zvtest::WriteFile(Path("EULA.rtf/other.rtf"), R"({\rtf1 not this})");
    RtfDocument document;
    EXPECT_EQ(RtfReader().ReadFile(Path("EULA.rtf"), document), Status::Ok);
    EXPECT_EQ(rtftest::Describe(document), "{}inside");
    // A trailing slash names the same folder and reads the same document.
    EXPECT_EQ(RtfReader().ReadFile(Path("EULA.rtf") + "/", document), Status::Ok);
    EXPECT_EQ(rtftest::Describe(document), "{}inside");
}

TEST_F(RtfFileTest, RefusesWhatIsNoReadableDocument) {
    fs::create_directory(Path("empty.rtf"));
    fs::create_directory(Path("nested.rtf"));
    fs::create_directory(Path("nested.rtf/TXT.rtf"));
    // No writer ever opens these FIFOs, so the test would hang if ReadFile opened one for reading.
    ASSERT_EQ(mkfifo(Path("fifo.rtf").c_str(), 0600), 0);
    fs::create_directory(Path("fifo.rtfd"));
    ASSERT_EQ(mkfifo(Path("fifo.rtfd/TXT.rtf").c_str(), 0600), 0);

    // Covers a missing path, a folder without TXT.rtf, a TXT.rtf that is itself a folder, a FIFO,
    // and a folder whose TXT.rtf is a FIFO.
    for (const std::string name :
         {"missing.rtf", "empty.rtf", "nested.rtf", "fifo.rtf", "fifo.rtfd"}) {
        // Starting with one paragraph lets the check below prove that a failed read empties the
        // document instead of keeping what was there.
        RtfDocument document = {{RtfParagraph{}}};
        EXPECT_EQ(RtfReader().ReadFile(Path(name), document), Status::CannotRead) << name;
        EXPECT_TRUE(document.paragraphs.empty()) << name;
    }
    RtfDocument document;
    // An empty path is refused the same way.
    EXPECT_EQ(RtfReader().ReadFile("", document), Status::CannotRead);
}

// Read as an ordinary user (root reads files whatever their mode): the same
// file reads once its mode lets it, so the refusal is the mode's.
TEST_F(RtfFileTest, UnreadableFile) {
    if (!zvtest::FindOrdinaryUser()) {
        GTEST_SKIP() << "no ordinary user here to read the file as";
    }
    zvtest::WriteFile(Path("locked.rtf"), R"({\rtf1 x})");
    ASSERT_TRUE(zvtest::HandToOrdinaryUser(Path("locked.rtf"), false));
    // The status is cast to int so it can be compared with what RunAsOrdinaryUser returns from the
    // lambda.
    const auto readAsUser = [this] {
        RtfDocument document;
        return static_cast<int>(RtfReader().ReadFile(Path("locked.rtf"), document));
    };
    // Only the mode changes between the two reads, first none and then owner read.
    fs::permissions(Path("locked.rtf"), fs::perms::none);
    EXPECT_EQ(zvtest::RunAsOrdinaryUser(readAsUser), static_cast<int>(Status::CannotRead));
    fs::permissions(Path("locked.rtf"), fs::perms::owner_read);
    EXPECT_EQ(zvtest::RunAsOrdinaryUser(readAsUser), static_cast<int>(Status::Ok));
}

TEST_F(RtfFileTest, SizeLimit) {
    // "{\rtf1 ab}" is exactly 10 bytes and passes; "{\rtf1 abc}" is 11 and fails, so a file of
    // exactly maxInputBytes bytes is allowed.
    RtfReader::Limits limits;
    limits.maxInputBytes = 10;
    zvtest::WriteFile(Path("small.rtf"), R"({\rtf1 ab})");
    zvtest::WriteFile(Path("big.rtf"), R"({\rtf1 abc})");
    RtfDocument document;
    EXPECT_EQ(RtfReader(limits).ReadFile(Path("small.rtf"), document), Status::Ok);
    EXPECT_EQ(RtfReader(limits).ReadFile(Path("big.rtf"), document), Status::TooLarge);
    // TooLarge also leaves the document empty.
    EXPECT_TRUE(document.paragraphs.empty());
}

TEST_F(RtfFileTest, NotRtf) {
    // The text has no RTF header at all, which gives NotRtf rather than CannotRead.
    zvtest::WriteFile(Path("plain.rtf"), "Just words.\n");
    RtfDocument document;
    EXPECT_EQ(RtfReader().ReadFile(Path("plain.rtf"), document), Status::NotRtf);
}

// Licences as common word processors write them (fixtures written by hand in
// each one's style): alignment, spacing, line spacing, indents and list labels
// survive the writer's own way of saying them.
struct WriterCase {
    const char* file;
    // Joined with "¶" at test time, so an entry of "" stands for an empty paragraph with the
    // default format.
    std::vector<std::string> paragraphs;  // rtftest::Describe of each paragraph
};

// Makes gtest name each case by its file name instead of dumping the struct's bytes.
void PrintTo(const WriterCase& c, std::ostream* os) {
    *os << c.file;
}

class WriterFixture : public testing::TestWithParam<WriterCase> {};

TEST_P(WriterFixture, KeepsParagraphFormats) {
    // Fixtures are found through ZV_SOURCE_DIR; the ASSERT stops the case if it is unset.
    const char* source = std::getenv("ZV_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "ZV_SOURCE_DIR is not set";
    RtfDocument document;
    const std::string path = std::string(source) + "/tests/rtf/fixtures/" + GetParam().file;
    ASSERT_EQ(RtfReader().ReadFile(path, document), Status::Ok) << path;
    // Checking the model's promises first gives a broken document a readable reason before the
    // long string comparison.
    EXPECT_EQ(rtftest::Problem(document), "");
    std::string expected;
    for (const std::string& paragraph : GetParam().paragraphs) {
        expected += (expected.empty() ? "" : "¶") + paragraph;
    }
    EXPECT_EQ(rtftest::Describe(document), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Writers, WriterFixture,
    testing::Values(WriterCase{"wordpad.rtf",
                               {
                                   "<qc sa200 sl276 slmult1>{b fs28}Software Licence",
                                   "<sa200 sl276 slmult1>{fs22}Please read these terms.",
                                   "<sa200 sl276 li720 fi-360 slmult1>[•]{fs22}First point",
                                   "<sa200 sl276 li720 fi-360 slmult1>[•]{fs22}Second point",
                                   "<sa200 sl276 li720 fi-360 slmult1>[1.]{fs22}One",
                                   "<sa200 sl276 li720 fi-360 slmult1>[2.]{fs22}Two",
                                   "<qr sa200 sl276 slmult1>{fs22}Signed",
                                   "<qj sa200 sl276 slmult1>{fs22}Justified text.",
                               }},
                    WriterCase{"textedit.rtf",
                               {
                                   "<qc>{b fs28}Licence Agreement",
                                   "",
                                   "{}Read this first.",
                                   "<sa240 li720 fi-720>[•]{}One",
                                   "<sa240 li720 fi-720>[•]{}Two",
                                   "<li720 fi-720>[1.]{}First",
                                   "<li720 fi-720>[2.]{}Second",
                                   "<qj sl360 slmult1>{}Spaced and justified.",
                               }},
                    WriterCase{"libreoffice.rtf",
                               {
                                   "<qc sb240 sa120>{b fs28}Licence",
                                   "<sa140 sl276 slmult1>{}First paragraph.",
                                   "<sa140 sl276 li720 fi-360 slmult1>[•]{}Bullet one",
                                   "<sa140 sl276 li720 fi-360 slmult1>[•]{}Bullet two",
                                   "<sa140 li1134 ri1134>{}Indented on both sides.",
                                   "<qr sa140>{}Right",
                                   "<sa140 sl-340>{}New section, exactly 17 points a line.",
                                   "<sa140 sl-340>{}After the page break.",
                               }},
                    WriterCase{
                        "word.rtf",
                        {
                            "<qc sb240 sa240 sl259 slmult1>{b fs32}End User Licence Agreement",
                            "<qj sa160 sl259 slmult1>{fs22}This agreement is between you and us.",
                            "<sa160 sl259 li720 fi-360 slmult1>[•]{fs22}Use it at home.",
                            "<sa160 sl259 li720 fi-360 slmult1>[•]{fs22}Use it at work.",
                            "<sa160 sl259 li720 fi-360 slmult1>[1.]{fs22}Do not resell it.",
                            "<sa160 sl259 li720 fi-360 slmult1>[2.]{fs22}Do not remove notices.",
                            "<sa160 sl259 slmult1>{fs22}Page two follows.",
                            "<sa160 sl259 slmult1>{fs22}Last page.",
                        }}),
    [](const testing::TestParamInfo<WriterCase>& test) {
        // Case names are the file name up to its first dot, such as "wordpad".
        std::string name = test.param.file;
        return name.substr(0, name.find('.'));
    });

}  // namespace
