// Tests of CZPackedFile: opening, lookups, reading entries, extraction with
// folders, prefixes, dates and modes, removal and the integrity check.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ArchiveFixture.h"
#include "platform/dates.h"
#include "platform/fault_injection.h"

namespace fs = std::filesystem;
using zorvane::CZPackedFile;
using zvtest::ProbeArchive;
using zvtest::RandomBytes;
using zvtest::ReadFile;
using zvtest::TestArchive;

namespace {

// Sizes the string from the stored length and reads the entry into it. On failure it returns
// "<failed>", so a mismatch reads clearly in the failure message instead of showing as a
// zero-filled buffer.
std::string ReadEntry(const CZPackedFile& a, unsigned long id) {
    std::string s(a.GetFileImageSizeById(id), '\0');
    if (!a.GetFileImageById(id, reinterpret_cast<unsigned char*>(s.data()))) {
        return "<failed>";
    }
    return s;
}

class PackedFileTest : public zvtest::ArchiveFixture {
  protected:
    // a.txt in ./, b.bin in ./Foo/Sub/, c.txt in ./Foo/
    TestArchive Three() {
        TestArchive t;
        t.Add("a.txt", "./", "alpha\n");
        t.Add("b.bin", "./Foo/Sub/", RandomBytes(70000, 1));
        t.Add("c.txt", "./Foo/", std::string(5000, 'c'));
        return t;
    }
};

TEST_F(PackedFileTest, OpensAndReadsEveryEntry) {
    ProbeArchive a;
    const std::string path = Save(Three());
    // Compared with 1, so Open's result is checked as an integer.
    ASSERT_EQ(1, a.Open(path.c_str()));
    EXPECT_STREQ(path.c_str(), a.PackPath());
    ASSERT_EQ(3u, a.GetFileImageNum());
    EXPECT_STREQ("b.bin", a.GetFileImageNameById(1));
    EXPECT_STREQ("./Foo/Sub/", a.GetFileOutputPath(1));
    EXPECT_EQ(70000u, a.GetFileImageSizeById(1));
    EXPECT_EQ(5000u, a.GetFileImageSize("c.txt"));
    EXPECT_EQ("alpha\n", ReadEntry(a, 0));
    EXPECT_EQ(RandomBytes(70000, 1), ReadEntry(a, 1));
    std::string c(5000, '\0');
    EXPECT_TRUE(a.GetFileImage("c.txt", reinterpret_cast<unsigned char*>(c.data())));
    EXPECT_EQ(std::string(5000, 'c'), c);
    // No full output name is recorded until an entry has been extracted.
    EXPECT_STREQ("", a.GetFileOutputFullFname(0));

    // Out of range: size 0, null strings, false.
    EXPECT_EQ(0u, a.GetFileImageSizeById(3));
    EXPECT_EQ(nullptr, a.GetFileImageNameById(3));
    EXPECT_EQ(nullptr, a.GetFileOutputPath(3));
    EXPECT_EQ(nullptr, a.GetFileOutputFullFname(3));
    EXPECT_FALSE(a.GetFileImageById(3, reinterpret_cast<unsigned char*>(c.data())));
    EXPECT_EQ(0u, a.GetFileImageSize("missing"));
    EXPECT_FALSE(a.GetFileImage("missing", reinterpret_cast<unsigned char*>(c.data())));
}

// Open turns each record's relative nOffset into a file offset: 28 for the header, plus the packed
// catalogue, plus the record's offset. For example, with a 100-byte packed catalogue, a record at
// 500 is held as 628. Packed sizes and digests are kept unchanged.
TEST_F(PackedFileTest, EntriesHoldAbsoluteStreamOffsets) {
    TestArchive t = Three();
    ProbeArchive a;
    ASSERT_TRUE(a.Open(Save(t).c_str()));
    const std::uint32_t base = 28 + t.Header().catalogPackedSize;
    for (unsigned long id = 0; id < 3; ++id) {
        EXPECT_EQ(static_cast<std::int32_t>(base + t.records[id].nOffset), a.Entry(id)->nOffset);
        EXPECT_EQ(t.records[id].nPackedSize, a.GetFilePackedSizeById(id));
        EXPECT_EQ(0, std::memcmp(t.records[id].digest, a.Entry(id)->digest, 16));
    }
}

// A failed Open after a good one must drop every entry of the earlier archive, yet still record
// the new path.
TEST_F(PackedFileTest, DamagedArchiveAfterAGoodOneLeavesNothing) {
    ProbeArchive a;
    ASSERT_TRUE(a.Open(Save(Three(), "good.zpk").c_str()));
    zvtest::Bytes bad = Three().Build();
    bad[40] ^= 1;  // a catalogue byte: the checksum fails
    const std::string damaged = SaveBytes(bad, "damaged.zpk");
    EXPECT_FALSE(a.Open(damaged.c_str()));
    EXPECT_EQ(0u, a.GetFileImageNum());
    EXPECT_STREQ(damaged.c_str(), a.PackPath());

    // A null or empty path changes nothing at all.
    ASSERT_TRUE(a.Open(Path("good.zpk").c_str()));
    EXPECT_FALSE(a.Open(nullptr));
    EXPECT_FALSE(a.Open(""));
    EXPECT_EQ(3u, a.GetFileImageNum());
    EXPECT_STREQ(Path("good.zpk").c_str(), a.PackPath());

    // A missing file, unlike a null or empty path, does replace the state: it leaves no entries
    // and records the path.
    EXPECT_FALSE(a.Open(Path("missing.zpk").c_str()));
    EXPECT_EQ(0u, a.GetFileImageNum());
    EXPECT_STREQ(Path("missing.zpk").c_str(), a.PackPath());
}

// An archive with no entries opens. Extracting everything and checking everything still report
// false.
TEST_F(PackedFileTest, EmptyArchiveOpensWithNoEntries) {
    CZPackedFile a;
    ASSERT_TRUE(a.Open(Save(TestArchive()).c_str()));
    EXPECT_EQ(0u, a.GetFileImageNum());
    EXPECT_FALSE(a.OutputAllFile(OutDir().c_str(), "", true));
    EXPECT_FALSE(a.CheckAllData());
}

// Two archives differ only in the upper three key bytes. If those bytes took part in decoding, the
// names or contents read from b would differ from a's.
TEST_F(PackedFileTest, KeyBytesAboveTheLowOneAreIgnored) {
    TestArchive t = Three();
    t.key = 0x000000C3;
    CZPackedFile a, b;
    ASSERT_TRUE(a.Open(Save(t, "1.zpk").c_str()));
    t.key = 0xFFEEDDC3;
    ASSERT_TRUE(b.Open(Save(t, "2.zpk").c_str()));
    ASSERT_EQ(a.GetFileImageNum(), b.GetFileImageNum());
    for (unsigned long id = 0; id < a.GetFileImageNum(); ++id) {
        EXPECT_STREQ(a.GetFileImageNameById(id), b.GetFileImageNameById(id));
        EXPECT_EQ(ReadEntry(a, id), ReadEntry(b, id));
    }
}

// Name lookups find the first match. After Clear("dup") removes it, later ids shift down, so the
// second "dup", which was id 2, becomes id 1.
TEST_F(PackedFileTest, DuplicateNamesActOnTheEarlierEntry) {
    TestArchive t;
    t.Add("dup", "./", "first");
    t.Add("other", "./", "o");
    t.Add("dup", "./", "second!");
    CZPackedFile a;
    ASSERT_TRUE(a.Open(Save(t).c_str()));
    EXPECT_EQ(0, a.GetFileId("dup"));
    EXPECT_EQ(5u, a.GetFileImageSize("dup"));
    const std::string out = OutDir();
    EXPECT_TRUE(a.OutputFile("dup", out.c_str(), "", false));
    EXPECT_EQ("first", ReadFile(out + "dup"));
    a.Clear("dup");
    ASSERT_EQ(2u, a.GetFileImageNum());
    EXPECT_STREQ("other", a.GetFileImageNameById(0));
    EXPECT_EQ(1, a.GetFileId("dup"));
    EXPECT_EQ("second!", ReadEntry(a, 1));
    // Clearing a name with no match changes nothing.
    a.Clear("nothing");
    EXPECT_EQ(2u, a.GetFileImageNum());
}

// Names match byte for byte. Case, a trailing space, and a decomposed form of the same text all
// miss, and a null name gives -1.
TEST_F(PackedFileTest, NamesCompareExactly) {
    TestArchive t;
    t.Add("Read.Me", "./", "r");
    t.Add("caf\xc3\xa9", "./", "e");
    CZPackedFile a;
    ASSERT_TRUE(a.Open(Save(t).c_str()));
    EXPECT_EQ(0, a.GetFileId("Read.Me"));
    EXPECT_EQ(-1, a.GetFileId("read.me"));
    EXPECT_EQ(-1, a.GetFileId("READ.ME"));
    EXPECT_EQ(-1, a.GetFileId("Read.Me "));
    EXPECT_EQ(1, a.GetFileId("caf\xc3\xa9"));
    EXPECT_EQ(-1, a.GetFileId("cafe\xcc\x81"));  // the same text, decomposed
    EXPECT_EQ(-1, a.GetFileId(nullptr));
}

// Ids 3 and -1 are out of range for three entries and are ignored.
TEST_F(PackedFileTest, RemovalShiftsLaterIds) {
    CZPackedFile a;
    ASSERT_TRUE(a.Open(Save(Three()).c_str()));
    a.RemoveFileInfo(3);
    a.RemoveFileInfo(-1);
    EXPECT_EQ(3u, a.GetFileImageNum());
    // After id 0 goes, b.bin is id 0 and c.txt is id 1. b.bin's stream still reads, so each entry
    // keeps its own offset rather than depending on its position.
    a.RemoveFileInfo(0);
    ASSERT_EQ(2u, a.GetFileImageNum());
    EXPECT_STREQ("b.bin", a.GetFileImageNameById(0));
    EXPECT_EQ(RandomBytes(70000, 1), ReadEntry(a, 0));
    EXPECT_EQ(1, a.GetFileId("c.txt"));
    a.ClearAll();
    EXPECT_EQ(0u, a.GetFileImageNum());
}

// OutputAllFile works in id order and stops at the first entry of size 0, returning false. Entries
// before that one are written; entries after it are not.
TEST_F(PackedFileTest, OutputAllStopsAtAnEmptyThirdEntry) {
    TestArchive t;
    t.Add("one", "./", "1");
    t.Add("two", "./", "22");
    t.Add("empty", "./", "");
    t.Add("four", "./", "4444");
    CZPackedFile a;
    ASSERT_TRUE(a.Open(Save(t).c_str()));
    const std::string out = OutDir();
    EXPECT_FALSE(a.OutputAllFile(out.c_str(), "", true));
    EXPECT_EQ("1", ReadFile(out + "one"));
    EXPECT_EQ("22", ReadFile(out + "two"));
    EXPECT_FALSE(fs::exists(out + "empty"));
    EXPECT_FALSE(fs::exists(out + "four"));
    // Extraction by id refuses an entry of size 0 too.
    EXPECT_FALSE(a.OutputFileById(2, out.c_str(), "", true));
    EXPECT_FALSE(fs::exists(out + "empty"));

    // The empty entry can still be written on purpose.
    EXPECT_TRUE(a.OutputEmptyFileById(2, out.c_str(), "", true));
    EXPECT_TRUE(fs::is_regular_file(out + "empty"));
    EXPECT_EQ(0u, fs::file_size(out + "empty"));
    EXPECT_FALSE(a.OutputEmptyFileById(0, out.c_str(), "", true));  // not empty
}

// Prefix "x-" with createDirs false puts x-a straight into the folder. A null prefix with
// createDirs true writes Sub/a, and the third call rewrites that same file, which is why only
// three items exist.
TEST_F(PackedFileTest, PrefixGoesBeforeTheName) {
    TestArchive t;
    t.Add("a", "./Sub/", "A");
    CZPackedFile a;
    ASSERT_TRUE(a.Open(Save(t).c_str()));
    const std::string out = OutDir();
    EXPECT_TRUE(a.OutputFile("a", out.c_str(), "x-", false));
    EXPECT_EQ("A", ReadFile(out + "x-a"));
    EXPECT_TRUE(a.OutputFile("a", out.c_str(), nullptr, true));
    EXPECT_EQ("A", ReadFile(out + "Sub/a"));
    EXPECT_TRUE(a.OutputFile("a", out.c_str(), "", true));
    EXPECT_EQ(3u, CountBelow(out));  // x-a, Sub, Sub/a
}

TEST_F(PackedFileTest, CreatesOutputFoldersOnlyWhenAsked) {
    CZPackedFile a;
    ASSERT_TRUE(a.Open(Save(Three()).c_str()));
    const std::string out = OutDir();
    EXPECT_TRUE(a.OutputAllFile(out.c_str(), "", true));
    EXPECT_EQ("alpha\n", ReadFile(out + "a.txt"));
    EXPECT_EQ(RandomBytes(70000, 1), ReadFile(out + "Foo/Sub/b.bin"));
    EXPECT_EQ(std::string(5000, 'c'), ReadFile(out + "Foo/c.txt"));

    // Without createDirs every file goes straight into the folder.
    const std::string flat = OutDir("flat");
    EXPECT_TRUE(a.OutputAllFile(flat.c_str(), "", false));
    // Three files and no folders.
    EXPECT_EQ(3u, CountBelow(flat));
    EXPECT_EQ(RandomBytes(70000, 1), ReadFile(flat + "b.bin"));

    // A missing folder is not made when createDirs is false.
    EXPECT_FALSE(a.OutputFileById(0, (out + "absent/").c_str(), "", false));
    EXPECT_FALSE(fs::exists(out + "absent"));
    // With createDirs a missing base folder is made, with its parents.
    EXPECT_TRUE(a.OutputFileById(0, (out + "absent/deeper/").c_str(), "", true));
    EXPECT_EQ("alpha\n", ReadFile(out + "absent/deeper/a.txt"));
    // A base folder that cannot be made writes nothing.
    ASSERT_TRUE(zvtest::WriteFile(out + "plain", zvtest::Bytes(1, 'p')));
    // "plain" is a regular file, so plain/sub/ cannot be made, and the call writes nothing.
    EXPECT_FALSE(a.OutputFileById(0, (out + "plain/sub/").c_str(), "", true));
}

TEST_F(PackedFileTest, FolderWithoutTrailingSlashAndRelativeFolder) {
    CZPackedFile a;
    ASSERT_TRUE(a.Open(Save(Three()).c_str()));
    std::string out = OutDir();
    // Removes OutDir's trailing slash. The reader must add the separator itself, as the recorded
    // name out + "/Foo/Sub/b.bin" shows.
    out.pop_back();
    EXPECT_TRUE(a.OutputFileById(1, out.c_str(), "", true));
    EXPECT_STREQ((out + "/Foo/Sub/b.bin").c_str(), a.GetFileOutputFullFname(1));
    EXPECT_TRUE(fs::exists(out + "/Foo/Sub/b.bin"));
}

// Extraction joins names literally: hidden files and folders keep their ".",
// and names that differ only by it stay apart.
TEST_F(PackedFileTest, HiddenNamesKeepTheirDot) {
    TestArchive t;
    t.Add(".hidden", "./D/", "h");
    t.Add("hidden", "./D/", "plain");
    // "..twice" starts with two dots but is not "..", so it is kept as an ordinary name.
    t.Add("..twice", "./", "t");
    t.Add("c", "./.config/", "c");
    CZPackedFile a;
    ASSERT_TRUE(a.Open(Save(t).c_str()));
    const std::string out = OutDir();
    EXPECT_TRUE(a.OutputAllFile(out.c_str(), "", true));
    EXPECT_EQ("h", ReadFile(out + "D/.hidden"));
    EXPECT_EQ("plain", ReadFile(out + "D/hidden"));
    EXPECT_EQ("t", ReadFile(out + "..twice"));
    EXPECT_EQ("c", ReadFile(out + ".config/c"));
    EXPECT_STREQ((out + ".config/c").c_str(), a.GetFileOutputFullFname(3));
    EXPECT_EQ(6u, CountBelow(out));  // four files and two folders
}

// The existing file is truncated to the new length. A write that only overwrote from the start
// would leave 9995 'L' bytes after "short".
TEST_F(PackedFileTest, OverwritesALongerFileExactly) {
    TestArchive t;
    t.Add("f", "./", "short");
    CZPackedFile a;
    ASSERT_TRUE(a.Open(Save(t).c_str()));
    const std::string out = OutDir();
    ASSERT_TRUE(zvtest::WriteFile(out + "f", zvtest::Bytes(10000, 'L')));
    EXPECT_TRUE(a.OutputFileById(0, out.c_str(), "", false));
    EXPECT_EQ("short", ReadFile(out + "f"));
}

TEST_F(PackedFileTest, RecordsTheFullFileName) {
    CZPackedFile a;
    ASSERT_TRUE(a.Open(Save(Three()).c_str()));
    const std::string out = OutDir();
    EXPECT_STREQ("", a.GetFileOutputFullFname(2));
    ASSERT_TRUE(a.OutputFileById(2, out.c_str(), "p-", true));
    // The recorded full name includes the folders and the prefix, which goes before the file name.
    EXPECT_EQ(out + "Foo/p-c.txt", a.GetFileOutputFullFname(2));
    EXPECT_STREQ("", a.GetFileOutputFullFname(0));

    a.SetFileOutputFullFname(0, "/some/where");
    EXPECT_STREQ("/some/where", a.GetFileOutputFullFname(0));
    // Ids 7 and -1 are out of range and are ignored.
    a.SetFileOutputFullFname(7, "/x");
    a.SetFileOutputFullFname(-1, "/x");
    const std::string longPath(2000, 'p');
    a.SetFileOutputFullFname(0, longPath.c_str());
    // A 2000-byte name is cut to 1023 characters.
    EXPECT_EQ(1023u, std::strlen(a.GetFileOutputFullFname(0)));

    // Opening again forgets it.
    ASSERT_TRUE(a.Open(Path("a.zpk").c_str()));
    EXPECT_STREQ("", a.GetFileOutputFullFname(2));
}

TEST_F(PackedFileTest, AppliesStoredDatesAndModeWithoutSpecialBits) {
    TestArchive t;
    // Stored mode 04755 must be applied as 0755, dropping the 04000 bit. The stored date counts
    // seconds from 1904, so kSecondsFrom1904To1970 is subtracted before comparing it with
    // st_mtime, which counts from 1970.
    zorvane::stPackRecord& r = t.Add("tool", "./", "#!/bin/sh\n", 04755);
    r.contentModDate = {0, 3660779045u, 0};  // 2020-01-02 03:04:05 UTC
    CZPackedFile a;
    ASSERT_TRUE(a.Open(Save(t).c_str()));
    const std::string out = OutDir();
    ASSERT_TRUE(a.OutputFileById(0, out.c_str(), "", true));
    struct stat st;
    ASSERT_EQ(0, stat((out + "tool").c_str(), &st));
    EXPECT_EQ(0755u, st.st_mode & 07777);
    EXPECT_EQ(3660779045LL - kSecondsFrom1904To1970, static_cast<long long>(st.st_mtime));
}

TEST_F(PackedFileTest, ReadsAndSetsFileAttributes) {
    const std::string file = Path("f").string();
    ASSERT_TRUE(zvtest::WriteFile(file, zvtest::Bytes(3, 'f')));
    ASSERT_EQ(0, chmod(file.c_str(), 0640));
    CZPackedFile a;
    zorvane::stFileImage e;
    // Garbage in every field that ReadFileAttribute fills.
    const auto scribble = [](zorvane::stFileImage& x) {
        for (UTCDateTime* d : {&x.createDate, &x.contentModDate, &x.attributeModDate, &x.accessDate,
                               &x.backupDate}) {
            std::memset(d, 0xEE, sizeof *d);
        }
        std::memset(&x.permissions, 0xEE, sizeof x.permissions);
    };
    scribble(e);
    ASSERT_EQ(kNoErr, a.ReadFileAttribute(file.c_str(), &e));
    EXPECT_EQ(0640u, e.permissions.mode & 07777u);
    EXPECT_NE(0u, e.contentModDate.lowSeconds);

    // Keeps the file-type bits of mode and replaces only the permission bits, with 0604.
    e.permissions.mode = static_cast<std::uint16_t>((e.permissions.mode & ~07777u) | 0604u);
    e.contentModDate = {0, 3000000000u, 0};
    EXPECT_EQ(kNoErr, a.SetFileAttribute(file.c_str(), &e));
    struct stat st;
    ASSERT_EQ(0, stat(file.c_str(), &st));
    EXPECT_EQ(0604u, st.st_mode & 07777);
    EXPECT_EQ(3000000000LL - kSecondsFrom1904To1970, static_cast<long long>(st.st_mtime));

    scribble(e);
    // On a missing file every date and the permissions must come back zeroed, not left holding the
    // 0xEE garbage.
    EXPECT_NE(kNoErr, a.ReadFileAttribute(Path("missing").c_str(), &e));
    const UTCDateTime noDate{};
    for (const UTCDateTime* d :
         {&e.createDate, &e.contentModDate, &e.attributeModDate, &e.accessDate, &e.backupDate}) {
        EXPECT_TRUE(zvtest::SameDate(noDate, *d));
    }
    EXPECT_TRUE(zvtest::SamePermissions(FSPermissionInfo{}, e.permissions));
    EXPECT_NE(kNoErr, a.SetFileAttribute(Path("missing").c_str(), &e));
}

TEST_F(PackedFileTest, CheckAllDataNamesEveryBadEntry) {
    TestArchive t = Three();
    t.Add("d", "./", "dddd");
    CZPackedFile a;
    ASSERT_TRUE(a.Open(Save(t).c_str()));
    // bad starts as {99}, so a success that failed to clear the list would show.
    std::vector<unsigned long> bad{99};
    EXPECT_TRUE(a.CheckAllData(&bad));
    EXPECT_TRUE(bad.empty());

    // Entry 1's stream damaged, entry 3's length a lie.
    t.streams[1][10] ^= 0x40;
    t.records[3].nSize = 5;
    ASSERT_TRUE(a.Open(Save(t).c_str()));
    EXPECT_FALSE(a.CheckAllData(&bad));
    EXPECT_EQ((std::vector<unsigned long>{1, 3}), bad);
    EXPECT_FALSE(a.CheckAllData());
    EXPECT_TRUE(a.CheckFileById(0));
    EXPECT_FALSE(a.CheckFileById(1));
    // Id 4 is out of range for four entries.
    EXPECT_FALSE(a.CheckFileById(4));
}

// Runs a Python script that writes an archive, so the reader is also tested against an archive not
// built by TestArchive. ZV_SOURCE_DIR locates the script and falls back to the current folder.
TEST_F(PackedFileTest, ReadsAnArchiveWrittenByPython) {
    const std::string file = Path("py.zpk").string();
    const char* src = std::getenv("ZV_SOURCE_DIR");
    const std::string cmd = "python3 '" + std::string(src ? src : ".") +
                            "/tests/archive/pack_oracle.py' write '" + file + "'";
    ASSERT_EQ(0, std::system(cmd.c_str()));
    CZPackedFile a;
    ASSERT_TRUE(a.Open(file.c_str()));
    ASSERT_EQ(3u, a.GetFileImageNum());
    EXPECT_TRUE(a.CheckAllData());
    const std::string out = OutDir();
    EXPECT_FALSE(a.OutputAllFile(out.c_str(), "", true));  // stops at the empty 2nd entry
    std::string text;
    for (int i = 0; i < 40; ++i) {
        text += "hello from python\n";
    }
    EXPECT_EQ(text, ReadFile(out + "Foo/readme.txt"));
    // The entry after the empty one must be extracted by id, since OutputAllFile stopped before
    // reaching it.
    EXPECT_TRUE(a.OutputFileById(2, out.c_str(), "", true));
    std::string bin;
    // Nine runs of the bytes 0 through 255: 2304 bytes.
    for (int i = 0; i < 9; ++i) {
        for (int b = 0; b < 256; ++b) {
            bin += static_cast<char>(b);
        }
    }
    EXPECT_EQ(bin, ReadFile(out + "Foo/Sub/bin.dat"));
}

// Every allocation the reader makes can fail; each failure is a false result
// with nothing written for that entry, never a crash. One worker, so that
// the allocations come in the same order on every run.
TEST_F(PackedFileTest, AllocationFailuresAreFailureResults) {
    const std::string path = Save(Three());
    const std::string out = OutDir();
    // Returns 0 when Open failed, 1 when it opened but some entry was not written, and 2 when all
    // three entries were written.
    auto run = [&]() {
        CZPackedFile a;
        if (!a.Open(path.c_str())) {
            return 0;
        }
        const unsigned long ids[] = {0, 1, 2};
        bool written[3] = {};
        zorvane::PackRunOptions one;
        one.threads = 1;
        a.OutputFilesById(ids, 3, out.c_str(), "", true, false, written, nullptr, one);
        return written[0] && written[1] && written[2] ? 2 : 1;
    };
    FaultInjection::StartCounting();
    ASSERT_EQ(2, run());
    const std::uint32_t calls = FaultInjection::CallCount(PlatformOp::NewPtr);
    FaultInjection::Reset();
    ASSERT_GE(calls, 4u);  // catalogue, records, a stream and an output buffer
    int absorbed = 0;
    // Injects a failure at the i-th allocation, for each i up to the count from a clean run. Each
    // run must see exactly one injected failure.
    for (std::uint32_t i = 1; i <= calls; ++i) {
        fs::remove_all(out);
        fs::create_directories(out);
        FaultInjection::Arm(PlatformOp::NewPtr, i, kErrNoMemory);
        const int result = run();
        EXPECT_EQ(1u, FaultInjection::FiredCount()) << "allocation " << i;
        FaultInjection::Reset();
        if (result == 2) {
            ++absorbed;
        }
    }
    // No failure may be absorbed: every lost allocation must cost the open or at least one entry.
    EXPECT_EQ(0, absorbed);
}

}  // namespace
