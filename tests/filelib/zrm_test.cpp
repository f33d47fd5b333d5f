// Native file operations on real folders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "filelib/CFile.h"
#include "filelib/CUniChar.h"
#include "filelib/zrmFile.h"
#include "filelib_fixture.h"
#include "platform/fault_injection.h"
#include "platform/files.h"

using namespace filelib_test;

namespace {

// EXPECT rather than ASSERT, so a failed lookup is reported and the test goes on with a zeroed
// ref.
FSRef RefOf(const std::string& path) {
    FSRef ref{};
    EXPECT_EQ(FSPathMakeRef(path.c_str(), &ref, nullptr), kNoErr) << path;
    return ref;
}

class ZrmTest : public FileLibTest {};

// The application path is the folder holding the bundle, the dot-app path is the bundle itself and
// Resources lies inside it; another bundle identifier finds nothing.
TEST_F(ZrmTest, BundleLocations) {
    FSRef ref{};
    ASSERT_TRUE(zrmGetApplicationPath(&ref, nullptr));
    EXPECT_EQ(std::string(ref.path), app);
    ASSERT_TRUE(zrmGetDotAppPath(&ref, nullptr));
    EXPECT_EQ(std::string(ref.path), app + "/Product.bundle");
    ASSERT_TRUE(zrmGetResourcesPath(&ref, nullptr));
    EXPECT_EQ(std::string(ref.path), app + "/Product.bundle/Resources");
    EXPECT_FALSE(zrmGetResourcesPath(&ref, "com.example.other"));
    FSRef parent{};
    ASSERT_TRUE(zrmGetParentDirRef(&parent, &ref));
    EXPECT_EQ(std::string(parent.path), app + "/Product.bundle");
}

TEST_F(ZrmTest, GetFileRefLooksInTheApplicationFolderFirst) {
    WriteFile(app + "/both", "app");
    WriteFile(cwd + "/both", "cwd");
    WriteFile(cwd + "/only-here", "cwd");
    // An absolute path is first tried below the application folder.
    std::string absolute = cwd + "/abs";
    WriteFile(absolute, "real");
    // Makes app/<cwd path> so an absolute path also exists below the application folder, where the
    // lookup tries it first.
    std::filesystem::create_directories(app + cwd);
    WriteFile(app + absolute, "shadow");

    struct Case {
        std::string path;
        bool found;
        std::string expected;
    };
    // "./both" also resolves in the application folder, "" yields the application folder itself,
    // and only a name missing from both places fails.
    const Case cases[] = {
        {"both", true, app + "/both"},
        {"./both", true, app + "/both"},
        {"only-here", true, cwd + "/only-here"},
        {absolute, true, app + absolute},
        {cwd + "/only-here", true, cwd + "/only-here"},
        {"", true, app},
        {"missing", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        FSRef ref{};
        EXPECT_EQ(zrmGetFileRef(&ref, c.path.c_str()), c.found);
        if (c.found) {
            EXPECT_EQ(std::string(ref.path), c.expected);
        }
    }
    // Points the bundle at a folder that does not exist; then even an absolute path that does
    // exist is not found.
    BundleSetMainBundlePath((root + "/gone/Product.bundle").c_str());
    FSRef ref{};
    EXPECT_FALSE(zrmGetFileRef(&ref, (cwd + "/only-here").c_str()))
        << "without an application folder nothing is tried";
}

// zrmCheckExisting joins a name to the folder: "x", "./x" and ".x" all reach x, and on failure the
// out ref keeps its old contents, as the "kept" marker shows.
TEST_F(ZrmTest, CheckExistingJoinsLikeThePathHelpers) {
    WriteFile(cwd + "/x", "");
    FSRef folder = RefOf(cwd);
    FSRef out{};
    EXPECT_TRUE(zrmCheckExisting(&folder, "x", &out));
    EXPECT_EQ(std::string(out.path), cwd + "/x");
    EXPECT_TRUE(zrmCheckExisting(&folder, "./x"));
    EXPECT_TRUE(zrmCheckExisting(&folder, ".x")) << "a single leading dot is dropped";
    std::strcpy(out.path, "kept");
    EXPECT_FALSE(zrmCheckExisting(&folder, "y", &out));
    EXPECT_STREQ(out.path, "kept");
    FSRef missing{};
    // A zeroed ref is not a folder.
    EXPECT_FALSE(zrmIsDirectory(&missing));
    EXPECT_TRUE(zrmIsDirectory(&folder));
}

TEST_F(ZrmTest, CreateDirAcceptsFoldersRefusesFiles) {
    FSRef folder = RefOf(cwd);
    std::filesystem::create_directories(cwd + "/dir/inner");
    WriteFile(cwd + "/file", "data");
    struct Case {
        const char* name;
        bool result;
    };
    // The cases run in order: an existing folder and a new name succeed, an existing file is
    // refused, and the empty name is accepted.
    const Case cases[] = {{"dir", true}, {"file", false}, {"new", true}, {"", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FSRef made{};
        EXPECT_EQ(zrmCreateDir(&made, &folder, c.name), c.result);
    }
    EXPECT_TRUE(Exists(cwd + "/dir/inner")) << "an existing folder is left as it is";
    EXPECT_EQ(ReadFile(cwd + "/file"), "data");
    EXPECT_TRUE(IsFolder(cwd + "/new"));
    // The out ref may be null.
    EXPECT_TRUE(zrmCreateDir(nullptr, &folder, ".hidden"));
    EXPECT_TRUE(IsFolder(cwd + "/.hidden")) << "names are taken literally when creating";
}

// An existing file is replaced by an empty one, a folder with contents is refused and left whole,
// and an empty folder is replaced by a file.
TEST_F(ZrmTest, CreateFileReplacesWhatIsThere) {
    FSRef folder = RefOf(cwd);
    WriteFile(cwd + "/old", "old contents");
    std::filesystem::create_directories(cwd + "/full/inner");
    std::filesystem::create_directories(cwd + "/empty");
    FSRef made{};
    ASSERT_TRUE(zrmCreateFile(&made, &folder, "old"));
    EXPECT_EQ(SizeOf(cwd + "/old"), 0) << "a new, empty file";
    EXPECT_FALSE(zrmCreateFile(&made, &folder, "full"));
    EXPECT_TRUE(Exists(cwd + "/full/inner"));
    EXPECT_TRUE(zrmCreateFile(&made, &folder, "empty"));
    EXPECT_FALSE(IsFolder(cwd + "/empty"));
    EXPECT_EQ(std::string(made.path), cwd + "/empty");
}

TEST_F(ZrmTest, CreateFileNeverRemovesAnythingButTheNamedObject) {
    std::filesystem::create_directories(cwd + "/box");
    WriteFile(cwd + "/hidden", "not me");
    FSRef box = RefOf(cwd + "/box");
    // Empty, dot, dot-dot and names with a slash are refused by both creation and removal.
    for (const char* name : {"", ".", "..", "a/b", "../hidden"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(zrmCreateFile(nullptr, &box, name));
        EXPECT_FALSE(zrmRemoveFile(&box, name));
    }
    EXPECT_TRUE(IsFolder(cwd + "/box")) << "an empty folder named by \"\" stays";
    FSRef here = RefOf(cwd);
    // Unlike zrmCheckExisting, creation keeps the leading dot, so ".hidden" does not touch
    // "hidden".
    ASSERT_TRUE(zrmCreateFile(nullptr, &here, ".hidden"));
    EXPECT_EQ(ReadFile(cwd + "/hidden"), "not me");
    EXPECT_TRUE(Exists(cwd + "/.hidden"));
}

TEST_F(ZrmTest, RemoveByNameUsesTheApplicationFolderWithoutParent) {
    WriteFile(app + "/victim", "");
    WriteFile(cwd + "/victim", "");
    // With no parent the name is looked up only in the application folder, so the copy in the
    // current folder stays and a second removal fails.
    EXPECT_TRUE(zrmRemoveFile(nullptr, "victim"));
    EXPECT_FALSE(Exists(app + "/victim"));
    EXPECT_TRUE(Exists(cwd + "/victim"));
    EXPECT_FALSE(zrmRemoveFile(nullptr, "victim"));
    std::filesystem::create_directories(cwd + "/full/x");
    FSRef full = RefOf(cwd + "/full");
    // The one-argument form removes the object itself and refuses a folder that still holds
    // something.
    EXPECT_FALSE(zrmRemoveFile(&full));
}

// A move onto a taken name fails and leaves both files; renaming to the object's own name
// succeeds; the out refs give the new paths.
TEST_F(ZrmTest, MoveAndRenameNeverReplace) {
    std::filesystem::create_directories(cwd + "/a");
    std::filesystem::create_directories(cwd + "/b");
    WriteFile(cwd + "/a/f", "moving");
    WriteFile(cwd + "/b/f", "staying");
    FSRef a = RefOf(cwd + "/a");
    FSRef b = RefOf(cwd + "/b");
    EXPECT_FALSE(zrmMoveFile(&a, "f", &b));
    EXPECT_EQ(ReadFile(cwd + "/b/f"), "staying");
    FSRef f = RefOf(cwd + "/a/f");
    FSRef renamed{};
    EXPECT_TRUE(zrmRenameFile(&f, "f")) << "its own name";
    ASSERT_TRUE(zrmRenameFile(&f, "g", &renamed));
    EXPECT_EQ(std::string(renamed.path), cwd + "/a/g");
    FSRef moved{};
    ASSERT_TRUE(zrmMoveFile(&a, "g", &b, &moved));
    EXPECT_EQ(std::string(moved.path), cwd + "/b/g");
    EXPECT_EQ(ReadFile(cwd + "/b/g"), "moving");
    FSRef g = RefOf(cwd + "/b/g");
    EXPECT_FALSE(zrmRenameFile(&g, "f")) << "the name is taken";
    EXPECT_FALSE(zrmRenameFile(&g, "bad\xFF")) << "not UTF-8";
}

// Adding i / 251 makes bytes 256 apart differ, so data written at the wrong offset changes the
// comparison.
std::string Pattern(std::size_t size) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        data[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    }
    return data;
}

// Chunks are 64 KiB: 65537 bytes take 2 reads and writes, 200000 take 4 (three full chunks and
// 3392 bytes).
TEST_F(ZrmTest, ContentCopyInChunks) {
    struct Case {
        std::size_t size;
        std::uint32_t chunks;
    };
    const Case cases[] = {{0, 0},     {1, 1},     {511, 1},    {512, 1},
                          {65536, 1}, {65537, 2}, {131072, 2}, {200000, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::string data = Pattern(c.size);
        WriteFile(cwd + "/src", data);
        // A destination longer than any source shows whether the copy cuts the old tail off.
        WriteFile(cwd + "/dst", std::string(300000, 'z'));  // longer than any source
        FSRef src = RefOf(cwd + "/src");
        FSRef dst = RefOf(cwd + "/dst");
        FaultInjection::StartCounting();
        EXPECT_TRUE(zrmCopyFile(&src, &dst));
        EXPECT_EQ(FaultInjection::CallCount(PlatformOp::FSReadFork), c.chunks);
        EXPECT_EQ(FaultInjection::CallCount(PlatformOp::FSWriteFork), c.chunks);
        // A copy opens two forks, source and destination; an empty source opens none.
        EXPECT_EQ(FaultInjection::CallCount(PlatformOp::FSOpenFork), c.size == 0 ? 0u : 2u);
        FaultInjection::Reset();
        if (c.size > 0) {
            EXPECT_EQ(ReadFile(cwd + "/dst"), data);
        } else {
            EXPECT_EQ(SizeOf(cwd + "/dst"), 300000) << "an empty source copies nothing";
        }
    }
}

TEST_F(ZrmTest, LastWriteIsRoundedUpAndCutBack) {
    struct Case {
        std::size_t size;
        off_t roundedEnd;  // where the file ends when the cut-back is missing
    };
    // The last write is rounded up to a multiple of 512: 1 to 512, 1000 to 1024, 65537 to 65536
    // plus 512, while 1024 stays.
    const Case cases[] = {{1, 512}, {65537, 65536 + 512}, {1000, 1024}, {1024, 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        WriteFile(cwd + "/src", Pattern(c.size));
        WriteFile(cwd + "/dst", "");
        FSRef src = RefOf(cwd + "/src");
        FSRef dst = RefOf(cwd + "/dst");
        // Failing the first FSSetForkSize call leaves the rounded length visible and must fail the
        // whole copy; the retry then cuts the file to its exact size.
        FaultInjection::Arm(PlatformOp::FSSetForkSize, 1, kErrIO);
        EXPECT_FALSE(zrmCopyFile(&src, &dst)) << "a copy with a wrong length is no copy";
        FaultInjection::Reset();
        EXPECT_EQ(SizeOf(cwd + "/dst"), c.roundedEnd);
        EXPECT_TRUE(zrmCopyFile(&src, &dst));
        EXPECT_EQ(SizeOf(cwd + "/dst"), static_cast<off_t>(c.size));
    }
}

TEST_F(ZrmTest, ContentCopyFailuresAreReportedAndForksClosed) {
    WriteFile(cwd + "/src", Pattern(70000));
    WriteFile(cwd + "/dst", "");
    FSRef src = RefOf(cwd + "/src");
    FSRef dst = RefOf(cwd + "/dst");
    // For each operation a good copy first counts its calls, then each call in turn is made to
    // fail.
    const PlatformOp ops[] = {PlatformOp::FSIterateForks, PlatformOp::FSCreateFork,
                              PlatformOp::FSOpenFork,     PlatformOp::FSAllocateFork,
                              PlatformOp::NewPtr,         PlatformOp::FSReadFork,
                              PlatformOp::FSWriteFork};
    for (PlatformOp op : ops) {
        SCOPED_TRACE(PlatformOpName(op));
        FaultInjection::StartCounting();
        ASSERT_TRUE(zrmCopyFile(&src, &dst));
        std::uint32_t calls = FaultInjection::CallCount(op);
        FaultInjection::Reset();
        for (std::uint32_t n = 1; n <= calls; ++n) {
            FaultInjection::StartCounting();
            FaultInjection::Arm(op, n, kErrDiskFull);
            EXPECT_FALSE(zrmCopyFile(&src, &dst)) << "call " << n;
            // A failed FSOpenFork is counted but opened nothing, so it has no matching close.
            EXPECT_EQ(FaultInjection::CallCount(PlatformOp::FSOpenFork),
                      FaultInjection::CallCount(PlatformOp::FSCloseFork) +
                          (op == PlatformOp::FSOpenFork ? 1u : 0u))
                << "every opened fork is closed";
            FaultInjection::Reset();
        }
    }
}

TEST_F(ZrmTest, CopyByName) {
    std::filesystem::create_directories(cwd + "/from");
    std::filesystem::create_directories(cwd + "/to");
    WriteFile(cwd + "/from/f", "payload");
    WriteFile(cwd + "/to/f", "old and longer");
    FSRef from = RefOf(cwd + "/from");
    FSRef to = RefOf(cwd + "/to");
    FSRef made{};
    // The longer old "f" is replaced exactly by "payload", and made gives the destination's path.
    ASSERT_TRUE(zrmCopyFile(&from, "f", &to, &made));
    EXPECT_EQ(ReadFile(cwd + "/to/f"), "payload");
    EXPECT_EQ(std::string(made.path), cwd + "/to/f");
    EXPECT_FALSE(zrmCopyFile(&from, "missing", &to));
    // Copying into the source's own folder is refused and the source keeps its contents.
    EXPECT_FALSE(zrmCopyFile(&from, "f", &from)) << "a file is not copied onto itself";
    EXPECT_EQ(ReadFile(cwd + "/from/f"), "payload");
}

TEST_F(ZrmTest, OpenReadWriteAndSize) {
    WriteFile(cwd + "/f", "0123456789");
    FSRef f = RefOf(cwd + "/f");
    EXPECT_EQ(zrmGetFileSize(&f), 10u);
    short fork = 0;
    // Mode 2 opens for writing here, mode 1 for reading below.
    ASSERT_TRUE(zrmOpenFile(&fork, &f, 2));
    unsigned char buffer[4] = {};
    // Writing at offset 12 in a 10-byte file succeeds; a negative offset or count is refused.
    EXPECT_TRUE(zrmWriteFile(fork, 12, reinterpret_cast<const unsigned char*>("AB"), 2));
    EXPECT_FALSE(zrmWriteFile(fork, -1, buffer, 1));
    EXPECT_FALSE(zrmWriteFile(fork, 0, buffer, -1));
    // Size 5 cuts the file, and a negative size is refused.
    EXPECT_TRUE(zrmSetFileSize(fork, 5));
    EXPECT_FALSE(zrmSetFileSize(fork, -5));
    short kept = fork;
    EXPECT_TRUE(zrmCloseFile(&fork));
    EXPECT_EQ(fork, kept) << "the number is left in place";
    EXPECT_EQ(zrmGetFileSize(&f), 5u);
    ASSERT_TRUE(zrmOpenFile(&fork, &f, 1));
    EXPECT_TRUE(zrmReadFile(fork, 1, buffer, 4));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "1234");
    // Offset 3 plus 4 bytes ends at 7, past the 5-byte file, so nothing counts as read.
    EXPECT_FALSE(zrmReadFile(fork, 3, buffer, 4)) << "a read past the end fails as a whole";
    EXPECT_TRUE(zrmCloseFile(&fork));
    FSRef folder = RefOf(cwd);
    EXPECT_EQ(zrmGetFileSize(&folder), 0u);
    // The folder is refused even with an extended attribute set on it.
    ASSERT_EQ(setxattr(cwd.c_str(), "user.note", "x", 1, 0), 0);
    EXPECT_FALSE(zrmOpenFile(&fork, &folder, 1)) << "a folder has no data to open";
}

// Sizes of 4 GiB and more come out whole, not modulo 2^32 (a sparse file).
TEST_F(ZrmTest, SizesPastFourGiBAreExact) {
    const std::string path = cwd + "/big";
    WriteFile(path, "x");
    std::error_code ec;
    // 2^32 + 5 is 4294967301, which would come out as 5 if cut to 32 bits; both zrmGetFileSize and
    // CFile::GetSize must give it whole.
    const std::uintmax_t size = (std::uintmax_t{1} << 32) + 5;
    std::filesystem::resize_file(path, size, ec);
    if (ec) {
        GTEST_SKIP() << "this file system cannot hold a sparse file of 4 GiB";
    }
    FSRef f = RefOf(path);
    EXPECT_EQ(zrmGetFileSize(&f), size);
    zrLib::File::CFile file(path.c_str(), zrLib::File::CFile::OPEN_READ);
    EXPECT_EQ(file.GetSize(), size);
}

// Opening a link's data opens its target's, for reading and for writing.
TEST_F(ZrmTest, OpenFollowsALinkToItsTarget) {
    WriteFile(cwd + "/target", "0123456789");
    // The link's target is relative, so it resolves next to the link in the current folder.
    ASSERT_EQ(symlink("target", (cwd + "/link").c_str()), 0);
    FSRef link = RefOf(cwd + "/link");
    short fork = 0;
    ASSERT_TRUE(zrmOpenFile(&fork, &link, 1));
    unsigned char buffer[10] = {};
    EXPECT_TRUE(zrmReadFile(fork, 0, buffer, 10));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 10), "0123456789");
    EXPECT_TRUE(zrmCloseFile(&fork));
    ASSERT_TRUE(zrmOpenFile(&fork, &link, 2));
    EXPECT_TRUE(zrmWriteFile(fork, 0, reinterpret_cast<const unsigned char*>("AB"), 2));
    EXPECT_TRUE(zrmCloseFile(&fork));
    EXPECT_EQ(ReadFile(cwd + "/target"), "AB23456789");
    ASSERT_EQ(symlink("missing", (cwd + "/dangling").c_str()), 0);
    FSRef dangling = RefOf(cwd + "/dangling");
    EXPECT_FALSE(zrmOpenFile(&fork, &dangling, 1)) << "a link to nothing opens nothing";
}

TEST_F(ZrmTest, NamesToUtf16) {
    unsigned short* chars = nullptr;
    // "été 😀" is six UTF-16 units: é, t, é, space and a surrogate pair for the emoji, so chars[4]
    // is its high surrogate; the caller frees the buffer with delete[].
    EXPECT_EQ(UTF8ToUniChar("\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80", &chars), 6);
    ASSERT_NE(chars, nullptr);
    EXPECT_EQ(chars[0], 0xE9);
    EXPECT_EQ(chars[4], 0xD83D);
    delete[] chars;
    unsigned short sentinel = 0;
    chars = &sentinel;
    // A truncated two-byte sequence gives 0 and leaves the pointer alone.
    EXPECT_EQ(UTF8ToUniChar("bad\xC3", &chars), 0);
    EXPECT_EQ(chars, &sentinel) << "left alone on failure";
    {
        CUniChar holder;
        // CUniChar owns the buffer from here and frees it when it goes out of scope.
        holder.m_nLength = UTF8ToUniChar("abc", &holder.m_pChars);
        EXPECT_EQ(holder.m_nLength, 3);
    }  // released here; the sanitizer build catches a leak or a double free
    HFSUniStr255 name{};
    // "café" is four units; 256 units do not fit in 255, and bytes that are not UTF-8 are refused.
    EXPECT_TRUE(zrmPath2HFS255("caf\xC3\xA9", &name));
    EXPECT_EQ(name.length, 4);
    EXPECT_FALSE(zrmPath2HFS255(std::string(256, 'n').c_str(), &name));
    EXPECT_FALSE(zrmPath2HFS255("bad\xFF", &name));
}

TEST_F(ZrmTest, LegacyFullPaths) {
    std::filesystem::create_directories(cwd + "/sub");
    WriteFile(cwd + "/sub/x", "");
    WriteFile(cwd + "/top", "");
    WriteFile(root + "/a:b", "");
    // The root as a legacy path: leading slash dropped and every "/" turned into ":".
    std::string rootLegacy = root.substr(1);
    for (char& c : rootLegacy) {
        c = c == '/' ? ':' : c;
    }
    struct Case {
        std::string legacy;
        bool found;
        std::string expected;
    };
    // A name with no colon or a leading ":" starts in the current folder, each further ":" goes up
    // one level, a path without a leading colon starts at the top, and "/" inside a name stands
    // for ":", so "a/b" reaches "a:b"; ".." is not special, so ":sub:..:top" fails.
    const Case cases[] = {
        {"top", true, cwd + "/top"},
        {":sub:x", true, cwd + "/sub/x"},
        {":sub:", true, cwd + "/sub"},
        {":", true, cwd},
        {"::", true, root},
        {"::cwd:top", true, cwd + "/top"},
        {rootLegacy + ":cwd:sub:x", true, cwd + "/sub/x"},
        {rootLegacy + ":a/b", true, root + "/a:b"},
        {":sub:..:top", false, ""},
        {"", false, ""},
        {std::string(256, 'n'), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legacy.substr(0, 60));
        FSRef ref{};
        EXPECT_EQ(zrmFullPath2FSRef(&ref, c.legacy.c_str()), c.found);
        if (c.found) {
            EXPECT_EQ(std::string(ref.path), c.expected);
        }
    }
    FSRef made{};
    // With no parent, creation also takes legacy paths, relative to the current folder.
    ASSERT_TRUE(zrmCreateDir(&made, nullptr, ":made"));
    EXPECT_TRUE(IsFolder(cwd + "/made"));
    ASSERT_TRUE(zrmCreateFile(&made, nullptr, ":made:file"));
    EXPECT_EQ(std::string(made.path), cwd + "/made/file");
    FSCatalogInfo info{};
    ASSERT_EQ(FSGetCatalogInfo(&made, kCatInfoFinderInfo, &info, nullptr, nullptr, nullptr),
              kNoErr);
    // A new file gets these type and creator codes in its Finder info.
    EXPECT_EQ(info.finderInfo.fileType, 0x34414E59u);
    EXPECT_EQ(info.finderInfo.fileCreator, 0x46494C45u);
    EXPECT_FALSE(zrmCreateDir(nullptr, nullptr, ":made:file")) << "a file is there";
}

}  // namespace
