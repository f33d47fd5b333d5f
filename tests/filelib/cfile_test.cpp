// CFile: open modes, names, reads and writes, and the temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "filelib/CFile.h"
#include "filelib_fixture.h"
#include "platform/fault_injection.h"

using namespace filelib_test;
using zrLib::File::CFile;

namespace {

// The fields cwd, app and privateTmp used below come from FileLibTest.
class CFileTest : public FileLibTest {};

// lstat reports the link's own inode. The result is 0 when the path cannot be stat'ed.
ino_t InodeOf(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// An opened existing file is named with its base name plus two 8-digit hex fields, the second
// being its size: 300 = 0x12c gives "0000012c", and 2 bytes give "00000002". A file that does not
// open keeps its full path as its name.
TEST_F(CFileTest, CreateNameFormats) {
    WriteFile(cwd + "/a.bin", std::string(300, 'a'));
    WriteFile(cwd + "/empty", "");
    WriteFile(cwd + "/" + std::string(255, 'L'), "xy");
    struct Case {
        std::string path;
        CFile::OPEN_MODE mode;
        std::string name;
    };
    const Case cases[] = {
        {cwd + "/a.bin", CFile::OPEN_READ, "a.bin_00000000_0000012c"},
        {cwd + "/a.bin", CFile::OPEN_WRITE, "a.bin_00000000_0000012c"},
        {cwd + "/empty", CFile::OPEN_READ, "empty_00000000_00000000"},
        {cwd + "/missing", CFile::OPEN_WRITE, cwd + "/missing"},
        {cwd, CFile::OPEN_READ, cwd},  // a folder does not open
        {cwd + "/" + std::string(255, 'L'), CFile::OPEN_READ,
         std::string(255, 'L') + "_00000000_00000002"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.substr(0, 80));
        CFile file(c.path.c_str(), c.mode);
        EXPECT_EQ(std::string(file.m_szName), c.name);
    }
    // "later" does not exist yet when constructed, so its name is the full path. The name is not
    // recomputed after the write creates the file.
    CFile later((cwd + "/later").c_str(), CFile::OPEN_WRITE);
    char data[3] = {'a', 'b', 'c'};
    later.Write(data, 3, 0);
    EXPECT_EQ(std::string(later.m_szName), cwd + "/later") << "named once, at construction";
}

// Each write ends the file right after its bytes. For example, "xy" at 3 on "0123456789" gives
// "012xy"; 2 bytes at 6 on "0123" give 8 bytes with zeros in the gap; an empty write at 2 cuts the
// file to "01".
TEST_F(CFileTest, WriteOverAnExistingFileKeepsItAndEndsAfterTheBytes) {
    WriteFile(cwd + "/f", "0123456789");
    ino_t before = InodeOf(cwd + "/f");
    struct Case {
        const char* label;
        std::string initial;
        unsigned offset;
        std::string data;
        std::string expected;
    };
    const Case cases[] = {
        {"shorter at 0", "0123456789", 0, "ab", "ab"},
        {"inside", "0123456789", 3, "xy", "012xy"},
        {"past the end", "0123", 6, "zz", std::string("0123\0\0zz", 8)},
        {"exactly at the end", "0123", 4, "45", "012345"},
        {"nothing at 2", "0123", 2, "", "01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WriteFile(cwd + "/f", c.initial);
        CFile file((cwd + "/f").c_str(), CFile::OPEN_WRITE);
        file.Write(c.data.data(), static_cast<unsigned>(c.data.size()), c.offset);
        EXPECT_EQ(ReadFile(cwd + "/f"), c.expected);
        EXPECT_EQ(InodeOf(cwd + "/f"), before) << "the file is not made anew";
    }
}

// Writes at increasing offsets extend the file: 4 + 4 + 4 = 12 bytes.
TEST_F(CFileTest, WritesInIncreasingOffsetsBuildAFile) {
    CFile file((cwd + "/built").c_str(), CFile::OPEN_WRITE);
    file.Write("head", 4, 0);
    file.Write("body", 4, 4);
    file.Write("tail", 4, 8);
    EXPECT_EQ(ReadFile(cwd + "/built"), "headbodytail");
    EXPECT_EQ(file.GetSize(), 12u);
    char buffer[4];
    EXPECT_EQ(file.Read(buffer, 4, 4), 0u) << "reading through a write object is not supported";
}

TEST_F(CFileTest, WriteModeEdgeCases) {
    // A missing folder: nothing changes, size 0.
    CFile lost((cwd + "/nowhere/f").c_str(), CFile::OPEN_WRITE);
    // The write does not create the missing folder "nowhere".
    lost.Write("x", 1, 0);
    EXPECT_EQ(lost.GetSize(), 0u);
    EXPECT_FALSE(Exists(cwd + "/nowhere"));
    // GetSize alone creates an empty file.
    CFile fresh((cwd + "/fresh").c_str(), CFile::OPEN_WRITE);
    EXPECT_FALSE(Exists(cwd + "/fresh"));
    EXPECT_EQ(fresh.GetSize(), 0u);
    EXPECT_TRUE(Exists(cwd + "/fresh"));
    // A bare name is made in the application folder, not the current one.
    CFile bare("bare.txt", CFile::OPEN_WRITE);
    bare.Write("b", 1, 0);
    EXPECT_EQ(ReadFile(app + "/bare.txt"), "b");
    EXPECT_FALSE(Exists(cwd + "/bare.txt"));
    // OPEN_WRITE_EXISTING never creates.
    CFile existing((cwd + "/not-there").c_str(), CFile::OPEN_WRITE_EXISTING);
    existing.Write("x", 1, 0);
    EXPECT_EQ(existing.GetSize(), 0u);
    EXPECT_FALSE(Exists(cwd + "/not-there"));
    // OPEN_WRITE_EXISTING also ends the file after the written bytes: "123456" becomes "ab".
    WriteFile(cwd + "/there", "123456");
    CFile there((cwd + "/there").c_str(), CFile::OPEN_WRITE_EXISTING);
    there.Write("ab", 2, 0);
    EXPECT_EQ(ReadFile(cwd + "/there"), "ab");
    // A path that does not fit in a path buffer names nothing.
    std::string tooLong = cwd + "/" + std::string(1100, 'x');
    CFile huge(tooLong.c_str(), CFile::OPEN_WRITE);
    huge.Write("x", 1, 0);
    EXPECT_EQ(huge.GetSize(), 0u);
    EXPECT_EQ(std::string(huge.m_szPath), "");
}

TEST_F(CFileTest, FailedWriteLeavesTheLengthAlone) {
    WriteFile(cwd + "/f", "0123456789");
    CFile file((cwd + "/f").c_str(), CFile::OPEN_WRITE);
    // Only the first FSWriteFork call fails. Reset keeps the fault from reaching later calls and
    // tests.
    FaultInjection::Arm(PlatformOp::FSWriteFork, 1, kErrDiskFull);
    file.Write("ab", 2, 0);
    FaultInjection::Reset();
    EXPECT_EQ(ReadFile(cwd + "/f"), "0123456789")
        << "a failed write must not cut the file to look complete";
}

TEST_F(CFileTest, ReadIsAllOrNothing) {
    WriteFile(cwd + "/r", "abcdef");
    CFile file((cwd + "/r").c_str(), CFile::OPEN_READ);
    char buffer[8] = {};
    // Bytes 2..4 of "abcdef" are "cde". Asking for 5 bytes at 2 would need bytes up to index 6,
    // past the end of 6, so the read returns 0 and copies nothing.
    EXPECT_EQ(file.Read(buffer, 3, 2), 3u);
    EXPECT_EQ(std::string(buffer, 3), "cde");
    EXPECT_EQ(file.Read(buffer, 5, 2), 0u);
    EXPECT_EQ(file.GetSize(), 6u);
    CFile missing((cwd + "/none").c_str(), CFile::OPEN_READ);
    EXPECT_EQ(missing.Read(buffer, 1, 0), 0u);
    EXPECT_EQ(missing.GetSize(), 0u);
    // 0x80000000 is 2^31, the first offset past 2 GiB.
    EXPECT_EQ(file.Read(buffer, 1, 0x80000000u), 0u) << "offsets past 2 GiB are refused";
}

TEST_F(CFileTest, UnknownModeTouchesNoFile) {
    WriteFile(cwd + "/r", "abcdef");
    {
        CFile other((cwd + "/r").c_str(), CFile::OPEN_READ);  // holds a fork number for a while
    }
    // 7 is not one of the named OPEN_MODE values. Open returns 1 for it, and every later call
    // reads, writes and sizes nothing.
    CFile odd((cwd + "/r").c_str(), static_cast<CFile::OPEN_MODE>(7));
    EXPECT_EQ(odd.Open(odd.m_szPath, static_cast<CFile::OPEN_MODE>(7)), 1);
    char buffer[4];
    EXPECT_EQ(odd.Read(buffer, 1, 0), 0u);
    odd.Write("zz", 2, 0);
    EXPECT_EQ(odd.GetSize(), 0u);
    EXPECT_EQ(ReadFile(cwd + "/r"), "abcdef");
}

TEST_F(CFileTest, RandomNamesUseRandWithoutSeedingIt) {
    std::srand(1);  // the state of a program that never seeds
    std::string expected;
    // The expected name uses the same formula, so each letter falls in 'A'..'X'. Re-seeding with 1
    // before the call reproduces the same draws.
    for (int i = 0; i < 40; ++i) {
        expected += static_cast<char>('A' + std::rand() % 24);
    }
    std::srand(1);
    char name[41];
    CFile::CreateRandomName(name, 40);
    EXPECT_EQ(std::string(name), expected);
    char many[2001];
    CFile::CreateRandomName(many, 2000);
    EXPECT_EQ(std::strlen(many), 2000u);
    EXPECT_EQ(std::strspn(many, "ABCDEFGHIJKLMNOPQRSTUVWX"), 2000u) << "no Y or Z";
    char empty[4] = "abc";
    // A length of 0 or less leaves just a terminator in the buffer.
    CFile::CreateRandomName(empty, 0);
    EXPECT_STREQ(empty, "");
    CFile::CreateRandomName(empty, -3);
    EXPECT_STREQ(empty, "");
}

TEST_F(CFileTest, TemporaryFolderPath) {
    char path[1024];
    CFile::GetTempDirPath(path, 1023);
    EXPECT_EQ(std::string(path), privateTmp + "/");
    EXPECT_TRUE(IsFolder(privateTmp));
    char small[8];
    // Eight bytes cannot hold privateTmp plus "/", so an empty string is written rather than a cut
    // path.
    CFile::GetTempDirPath(small, sizeof small);
    EXPECT_STREQ(small, "") << "a path that does not fit is not cut";
}

TEST_F(CFileTest, CreateDirInTempGrowsTheNameWhileTaken) {
    char path[1024];
    std::srand(77);
    CFile::CreateDirInTemp(path);
    std::string first = path;
    // The path is privateTmp, "/", 12 random letters, then "/".
    ASSERT_EQ(first.size(), privateTmp.size() + 1 + 12 + 1);
    EXPECT_EQ(first.back(), '/');
    EXPECT_TRUE(IsFolder(first));

    // Taken by a folder, then by a file: the next names are longer.
    std::srand(77);
    // The same seed yields the same 12 letters again. That name is taken, so a 13-letter name is
    // made.
    CFile::CreateDirInTemp(path);
    std::string second = path;
    EXPECT_EQ(second.size(), first.size() + 1);
    EXPECT_TRUE(IsFolder(second));
    std::filesystem::remove(second);
    WriteFile(second.substr(0, second.size() - 1), "a file");
    std::srand(77);
    // The 12-letter name is taken by a folder and the 13-letter one by a file, so the result has
    // 14 letters: first.size() + 2.
    CFile::CreateDirInTemp(path);
    EXPECT_EQ(std::string(path).size(), first.size() + 2);
    EXPECT_TRUE(IsFolder(path));
}

TEST_F(CFileTest, CreateFileInTemp) {
    // The caller owns the returned object; unique_ptr deletes it.
    std::unique_ptr<CFile> file(CFile::CreateFileInTemp());
    ASSERT_NE(file, nullptr);
    std::string path = file->m_szPath;
    // The path is privateTmp, "/", 63 random characters, then ".txt".
    ASSERT_EQ(path.size(), privateTmp.size() + 1 + 63 + 4);
    EXPECT_EQ(path.substr(0, privateTmp.size() + 1), privateTmp + "/");
    EXPECT_EQ(path.substr(path.size() - 4), ".txt");
    EXPECT_FALSE(Exists(path)) << "made by the first write";
    file->Write("hello", 5, 0);
    EXPECT_EQ(ReadFile(path), "hello");
}

TEST_F(CFileTest, RefusedTemporaryFolderMakesNothingAnywhere) {
    std::filesystem::create_directories(privateTmp);
    // An existing temporary folder with mode 0755 is refused.
    ASSERT_EQ(chmod(privateTmp.c_str(), 0755), 0);
    char path[1024] = "stale";
    CFile::GetTempDirPath(path, 1023);
    EXPECT_STREQ(path, "");
    std::strcpy(path, "stale");
    // "stale" is overwritten with the empty string, just as GetTempDirPath did above.
    CFile::CreateDirInTemp(path);
    EXPECT_STREQ(path, "");
    // An object is still returned, but its writes go nowhere: its size stays 0, and privateTmp,
    // cwd and app gain no entries.
    std::unique_ptr<CFile> file(CFile::CreateFileInTemp());
    ASSERT_NE(file, nullptr);
    file->Write("x", 1, 0);
    EXPECT_EQ(file->GetSize(), 0u);
    EXPECT_TRUE(std::filesystem::is_empty(privateTmp));
    EXPECT_TRUE(std::filesystem::is_empty(cwd));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(app),
                            std::filesystem::directory_iterator()),
              1)
        << "only the bundle is in the application folder";
}

}  // namespace

namespace {

// A path given by a caller to open a file's data follows links as open()
// does: reads give the target's bytes, writes go into the target (made when
// a link dangles), and a loop of links opens nothing.
TEST_F(CFileTest, LinksAreFollowedAsOpenFollowsThem) {
    namespace fs = std::filesystem;
    WriteFile(cwd + "/target", "target bytes");
    fs::create_directories(cwd + "/real");
    WriteFile(cwd + "/real/inner", "inner bytes");
    // "link" holds relative text resolved in cwd, while "chain" points at it by absolute path.
    // loop1 and loop2 point at each other.
    fs::create_symlink("target", cwd + "/link");
    fs::create_symlink(cwd + "/link", cwd + "/chain");
    fs::create_directory_symlink("real", cwd + "/dirlink");
    fs::create_symlink("loop2", cwd + "/loop1");
    fs::create_symlink("loop1", cwd + "/loop2");
    struct Row {
        const char* path;
        const char* bytes;  // null: does not open
    };
    const Row rows[] = {
        {"/link", "target bytes"},
        {"/chain", "target bytes"},
        {"/dirlink/inner", "inner bytes"},
        {"/loop1", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        CFile file((cwd + row.path).c_str(), CFile::OPEN_READ);
        const std::string want = row.bytes ? row.bytes : "";
        const std::uint64_t size = file.GetSize();
        EXPECT_EQ(want.size(), size);
        // The buffer is sized from GetSize. For the loop that size is 0, and no read is attempted.
        std::string got(static_cast<std::size_t>(size), '\0');
        if (row.bytes) {
            EXPECT_EQ(want.size(), file.Read(got.data(), static_cast<unsigned int>(size), 0));
            EXPECT_EQ(want, got);
        }
    }

    CFile viaLink((cwd + "/link").c_str(), CFile::OPEN_WRITE);
    viaLink.Write("new", 3, 0);
    // The write goes through to the target, and the link itself stays a link.
    EXPECT_TRUE(fs::is_symlink(cwd + "/link"));
    EXPECT_EQ("new", ReadFile(cwd + "/target"));

    fs::create_symlink("made-by-write", cwd + "/dangling");
    // The dangling link's relative text resolves in cwd, so the write creates cwd/made-by-write.
    CFile dangling((cwd + "/dangling").c_str(), CFile::OPEN_WRITE);
    dangling.Write("fresh", 5, 0);
    EXPECT_TRUE(fs::is_symlink(cwd + "/dangling"));
    EXPECT_EQ("fresh", ReadFile(cwd + "/made-by-write"));

    CFile loop((cwd + "/loop1").c_str(), CFile::OPEN_WRITE);
    loop.Write("x", 1, 0);
    EXPECT_TRUE(fs::is_symlink(cwd + "/loop1"));
    std::error_code ec;
    // fs::exists follows links, so it stays false only while loop1 and loop2 still point at each
    // other. The error_code overload keeps that failure from throwing.
    EXPECT_FALSE(fs::exists(cwd + "/loop2", ec));
}

}  // namespace
