// Creating, deleting, moving and renaming objects; forks; folder iteration.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/durable.h"
#include "platform/files.h"
#include "support/ScratchDir.h"
#include "support/TestFiles.h"
#include "test_support.h"

using platform_test::Name;
using platform_test::OpenDescriptorCount;
using platform_test::RefOf;
using platform_test::Utf8;
using zvtest::Exists;
using zvtest::ReadFile;
using zvtest::ScratchDir;
using zvtest::WriteFile;

namespace {

// Wraps FSCreateFileUnicode so a test can pass a plain std::string, turned into an HFSUniStr255 by
// Name. By default no catalog information is applied (bitmap 0, null info), and the new ref is
// written only when out is given; the last output is always skipped.
OSErr CreateFile(const FSRef& parent, const std::string& name, FSRef* out = nullptr,
                 FSCatalogInfoBitmap which = 0, const FSCatalogInfo* info = nullptr) {
    HFSUniStr255 u = Name(name);
    return FSCreateFileUnicode(&parent, u.length, u.unicode, which, info, out, nullptr);
}

OSErr CreateDir(const FSRef& parent, const std::string& name, FSRef* out = nullptr) {
    HFSUniStr255 u = Name(name);
    return FSCreateDirectoryUnicode(&parent, u.length, u.unicode, 0, nullptr, out, nullptr,
                                    nullptr);
}

// Each test gets its own scratch folder. SetUp runs after dir is built, so root can take the ref
// of a folder that already exists.
class ObjectsTest : public ::testing::Test {
  protected:
    void SetUp() override { root = RefOf(dir.path()); }
    ScratchDir dir;
    FSRef root{};
};

TEST_F(ObjectsTest, CreateRefusesTakenAndBadNames) {
    FSRef file{};
    ASSERT_EQ(CreateFile(root, "a.txt", &file), kNoErr);
    // A created ref carries its path as a C string: the parent's path joined with the name.
    EXPECT_STREQ(file.path, (dir / "a.txt").c_str());
    // Gives the file content, so the refused creations below can be shown to leave it untouched
    // rather than truncated.
    WriteFile(dir / "a.txt", "keep");
    // A file and a folder are refused with the same status when the name is in use, whatever kind
    // of object holds it.
    EXPECT_EQ(CreateFile(root, "a.txt"), kErrNameTaken);
    EXPECT_EQ(CreateDir(root, "a.txt"), kErrNameTaken);
    EXPECT_EQ(ReadFile(dir / "a.txt"), "keep") << "a taken name changes nothing";

    struct BadName {
        const char* label;
        std::vector<UniChar> units;
    };
    // The names are raw UTF-16 units, not built with Name, so they can hold a NUL or an unpaired
    // surrogate. The last one has 200 units, within the 255 an HFSUniStr255 allows, but it becomes
    // 400 bytes in UTF-8.
    const BadName bad[] = {
        {"empty", {}},
        {"dot", {'.'}},
        {"dot dot", {'.', '.'}},
        {"slash", {'a', '/', 'b'}},
        {"NUL", {'a', 0, 'b'}},
        {"unpaired surrogate", {'a', 0xD800}},
        {"too long in UTF-8", std::vector<UniChar>(200, 0x00E9)},
    };
    for (const BadName& b : bad) {
        SCOPED_TRACE(b.label);
        // Calls FSCreateFileUnicode directly with the unit count and pointer. For the empty case
        // the count is 0 and the vector's data pointer may be null.
        EXPECT_EQ(FSCreateFileUnicode(&root, static_cast<UniCharCount>(b.units.size()),
                                      b.units.data(), 0, nullptr, nullptr, nullptr),
                  kErrBadName);
    }
    FSRef fileRef = RefOf(dir / "a.txt");
    // A file given as the parent is reported as kErrNotAFolder, not as a bad path.
    EXPECT_EQ(CreateFile(fileRef, "x"), kErrNotAFolder);
}

// A new file is made only in a folder reached without links; when it cannot
// be made, the parent decides the status.
TEST_F(ObjectsTest, CreateChecksTheParentOnlyToExplainAFailure) {
    FSRef sub{};
    ASSERT_EQ(CreateDir(root, "sub", &sub), kNoErr);
    // "via" is a relative link in the scratch folder that resolves to "sub".
    ASSERT_EQ(symlink("sub", (dir / "via").c_str()), 0);
    FSRef gone = sub;
    // The parent path gets a component that does not exist. strcat writes into the FSRef's own
    // path buffer.
    std::strcat(gone.path, "/missing");
    FSRef throughLink = sub;
    // The ref names the link itself, so its parent is a link and not a folder.
    std::strcpy(throughLink.path, (dir / "via").c_str());
    FSRef inside = throughLink;
    ASSERT_EQ(mkdir((dir / "sub/deeper").c_str(), 0755), 0);
    // "via/deeper" is a real folder, but it can only be reached through the link.
    std::strcat(inside.path, "/deeper");
    struct Case {
        const char* label;
        const FSRef* parent;
        const char* name;
        OSErr expected;
    };
    // The parent is checked only after the creation fails, so a missing parent is reported as
    // kErrFolderNotFound even when the name "a/b" would also be refused. A link as the parent
    // gives kErrNotAFolder, and a link further up the path gives kErrParam.
    const Case cases[] = {
        {"missing parent", &gone, "x", kErrFolderNotFound},
        {"missing parent beats a bad name", &gone, "a/b", kErrFolderNotFound},
        {"parent is a link", &throughLink, "x", kErrNotAFolder},
        {"a link on the way to the parent", &inside, "x", kErrParam},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(CreateFile(*c.parent, c.name), c.expected);
    }
    // Whatever status came back, nothing may appear in the link's target.
    EXPECT_FALSE(Exists(dir / "sub/x")) << "nothing is made through a link";
    EXPECT_FALSE(Exists(dir / "sub/deeper/x")) << "nothing is made through a link";
}

TEST_F(ObjectsTest, CreateAppliesCatalogInfoAndUndoesAFailedApply) {
    FSCatalogInfo info{};
    // The owner and group are the caller's own, so applying them asks for no change of ownership.
    info.permissions.userID = geteuid();
    info.permissions.groupID = getegid();
    info.permissions.mode = 0751;
    info.finderInfo.fileType = 0x627A7920;
    FSRef folder{};
    HFSUniStr255 name = Name("made");
    std::uint32_t dirID = 0;
    // Creates the folder and applies permissions and Finder information in the same call. The
    // folder ID output must come back nonzero.
    ASSERT_EQ(FSCreateDirectoryUnicode(&root, name.length, name.unicode,
                                       kCatInfoPermissions | kCatInfoFinderInfo, &info, &folder,
                                       nullptr, &dirID),
              kNoErr);
    struct stat st;
    ASSERT_EQ(stat(folder.path, &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Only the permission and special bits are compared; the type bits are checked by S_ISDIR
    // above.
    EXPECT_EQ(st.st_mode & 07777, 0751u);
    EXPECT_NE(dirID, 0u);

    // When applying the information fails (an empty file cannot become a
    // link: it names no target), no half-made object stays behind.
    FSCatalogInfo linkInfo{};
    // These Finder type and creator values ask for the new file to become a link. A newly made
    // file is empty, so there is no target text and the apply fails.
    linkInfo.finderInfo.fileType = kSymLinkFileType;
    linkInfo.finderInfo.fileCreator = kSymLinkCreator;
    EXPECT_EQ(CreateFile(root, "empty-link", nullptr, kCatInfoFinderInfo, &linkInfo), kErrParam);
    // The failed apply undoes the creation: the name is still free afterwards.
    EXPECT_FALSE(Exists(dir / "empty-link"));
}

// A new file is born with the mode it is given; where the umask takes bits
// away, they are put back.
TEST_F(ObjectsTest, NewFileGetsItsModeWhateverTheUmask) {
    struct Case {
        mode_t umask;
        mode_t mode;
    };
    // Example {077, 0755}: the umask alone would leave 0700, so 0055 must be put back. With {027,
    // 04711} the umask would clear 0011, yet 04711 is expected, setuid bit included.
    const Case cases[] = {{022, 0744}, {022, 0755}, {077, 0755}, {0, 0600}, {027, 04711}};
    int index = 0;
    for (const Case& c : cases) {
        FSCatalogInfo info{};
        info.permissions.userID = geteuid();
        info.permissions.groupID = getegid();
        info.permissions.mode = static_cast<std::uint16_t>(c.mode);
        // The umask is changed only around the creation and restored before any ASSERT can return
        // early. A failure therefore never leaves the process umask changed for later tests.
        const mode_t saved = umask(c.umask);
        FSRef made{};
        const OSErr err =
            CreateFile(root, "m" + std::to_string(index++), &made, kCatInfoPermissions, &info);
        umask(saved);
        ASSERT_EQ(err, kNoErr);
        struct stat st;
        // lstat checks the created object itself, without following anything.
        ASSERT_EQ(lstat(made.path, &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode) << "umask " << std::oct << c.umask;
    }
}

// The first opening of a new file's data fork for writing uses the
// descriptor of the creation: the data goes into the file that was created,
// even when another process has put a different file under its name since.
// Calls that remove, rename or create objects, or set information, let the
// kept descriptor go.
TEST_F(ObjectsTest, NewFileIsWrittenThroughItsCreationDescriptor) {
    FSRef scratch{};  // lets go of a descriptor kept from earlier tests
    ASSERT_EQ(CreateFile(root, "scratch", &scratch), kNoErr);
    // Deleting is one of the calls that lets a kept descriptor go. This pair clears any descriptor
    // left by earlier tests, so the baseline below does not count it.
    ASSERT_EQ(FSDeleteObject(&scratch), kNoErr);
    const int before = OpenDescriptorCount();
    FSRef made{};
    ASSERT_EQ(CreateFile(root, "new", &made), kNoErr);
    // The created file is renamed outside the library, and a different file then takes its name.
    ASSERT_EQ(rename((dir / "new").c_str(), (dir / "moved-away").c_str()), 0);
    WriteFile(dir / "new", "someone else's");
    FSIORefNum fork = 0;
    // This first open for writing uses the descriptor kept from creation, so "ours" lands in
    // moved-away, not in the file now called "new".
    ASSERT_EQ(FSOpenFork(&made, 0, nullptr, kFSWritePerm, &fork), kNoErr);
    EXPECT_EQ(FSWriteFork(fork, kFSFromStart, 0, 4, "ours", nullptr), kNoErr);
    EXPECT_EQ(FSCloseFork(fork), kNoErr);
    EXPECT_EQ(ReadFile(dir / "moved-away"), "ours");
    EXPECT_EQ(ReadFile(dir / "new"), "someone else's");
    // Closing that fork also closes the kept descriptor, so the count is back at the baseline.
    EXPECT_EQ(OpenDescriptorCount(), before);

    // Taken once only: the next opening goes by the name.
    ASSERT_EQ(FSOpenFork(&made, 0, nullptr, kFSWritePerm, &fork), kNoErr);
    EXPECT_EQ(FSWriteFork(fork, kFSFromStart, 0, 2, "by", nullptr), kNoErr);
    EXPECT_EQ(FSCloseFork(fork), kNoErr);
    EXPECT_EQ(ReadFile(dir / "new"), "bymeone else's");

    // Not taken for reading, nor for another file; let go by the calls that
    // change names or information.
    struct Case {
        const char* name;
        std::function<void(const FSRef&)> call;
    };
    // Each case starts from a fresh "case" file holding one kept descriptor (baseline + 1). Every
    // call here except the read-only open must drop it; the lambdas that need root or dir capture
    // this.
    const Case cases[] = {
        {"opened for reading",
         [](const FSRef& file) {
             FSIORefNum reader = 0;
             ASSERT_EQ(FSOpenFork(&file, 0, nullptr, kFSReadPerm, &reader), kNoErr);
             EXPECT_EQ(FSCloseFork(reader), kNoErr);
         }},
        {"set information",
         [](const FSRef& file) {
             FSCatalogInfo info{};
             info.permissions.userID = geteuid();
             info.permissions.groupID = getegid();
             info.permissions.mode = 0640;
             EXPECT_EQ(FSSetCatalogInfo(&file, kCatInfoPermissions, &info), kNoErr);
         }},
        {"deleted", [](const FSRef& file) { EXPECT_EQ(FSDeleteObject(&file), kNoErr); }},
        {"renamed",
         [](const FSRef& file) {
             HFSUniStr255 other = Name("renamed");
             EXPECT_EQ(FSRenameUnicode(&file, other.length, other.unicode, 0, nullptr), kNoErr);
         }},
        {"folder created",
         [this](const FSRef&) { EXPECT_EQ(CreateDir(root, "another-folder"), kNoErr); }},
        {"moved",
         [this](const FSRef& file) { EXPECT_EQ(FSMoveObject(&file, &root, nullptr), kNoErr); }},
        {"exchanged",
         [this](const FSRef& file) {
             WriteFile(dir / "other", "other");
             const FSRef other = RefOf(dir / "other");
             EXPECT_EQ(FSExchangeObjects(&file, &other), kNoErr);
         }},
        {"renamed over",
         [](const FSRef& file) {
             HFSUniStr255 other = Name("renamed");
             EXPECT_EQ(FSRenameOverUnicode(&file, other.length, other.unicode, nullptr), kNoErr);
         }},
        {"fifo created",
         [this](const FSRef&) {
             HFSUniStr255 pipe = Name("pipe");
             EXPECT_EQ(FSCreateFifoUnicode(&root, pipe.length, pipe.unicode, 0, nullptr, nullptr),
                       kNoErr);
         }},
    };
    for (const Case& c : cases) {
        FSRef file{};
        ASSERT_EQ(CreateFile(root, "case", &file), kNoErr) << c.name;
        EXPECT_EQ(OpenDescriptorCount(), before + 1) << c.name;
        c.call(file);
        // The read-only case is found by its label. Renaming that label would make the check
        // expect the descriptor to be dropped.
        const bool readOnly = std::string(c.name) == "opened for reading";
        // A read-only open does not take the kept descriptor, so it is still held after that call.
        EXPECT_EQ(OpenDescriptorCount(), before + (readOnly ? 1 : 0)) << c.name;
        (void)unlink((dir / "case").c_str());
        (void)unlink((dir / "renamed").c_str());
        (void)rmdir((dir / "another-folder").c_str());
        (void)unlink((dir / "other").c_str());
        (void)unlink((dir / "pipe").c_str());
    }
    // After the loop a last create and delete must bring the count back to the baseline. This
    // shows the loop's cleanup, done with plain unlinks outside the library, left no kept
    // descriptor behind.
    FSRef last{};
    ASSERT_EQ(CreateFile(root, "last", &last), kNoErr);
    EXPECT_EQ(FSDeleteObject(&last), kNoErr);
    EXPECT_EQ(OpenDescriptorCount(), before);
}

// Setting the Finder information of a file just created keeps the extended
// Finder information it was created with (the record is known without
// reading it back), and reads the record when the name has been given to
// another file since.
TEST_F(ObjectsTest, NewFileFinderInfoIsMergedWithWhatItCarries) {
    struct Case {
        const char* name;
        std::uint8_t extByte;      // first extended byte at the creation; 0: none
        bool replacedBy;           // another file with extended byte 0x77 takes the name
        std::uint8_t expectedExt;  // 0: no record left
    };
    // In "plain" there is no extended byte, so setting all-zero Finder information leaves no
    // record. In "extended" the 0x42 known from creation is merged in without a read. In
    // "replaced" another file took the name, so the record on disk is read and its 0x77 survives.
    const Case cases[] = {
        {"plain", 0, false, 0},
        {"extended", 0x42, false, 0x42},
        {"replaced", 0x42, true, 0x77},
    };
    for (const Case& c : cases) {
        FSCatalogInfo info{};
        info.finderInfo.fileType = 0x627A7920;
        // As blob and stored show, the stored record is 32 bytes, with the extended part starting
        // at byte 16.
        info.extFinderInfo.bytes[0] = c.extByte;
        FSRef made{};
        ASSERT_EQ(CreateFile(root, c.name, &made, kCatInfoFinderInfo | kCatInfoFinderXInfo, &info),
                  kNoErr)
            << c.name;
        if (c.replacedBy) {
            const std::string other = dir / "other";
            WriteFile(other, "");
            unsigned char blob[32] = {'T', 'E', 'X', 'T'};
            blob[16] = 0x77;
            // Gives the replacing file its own record, type 'TEXT' and extended byte 0x77, in the
            // attribute the library uses.
            ASSERT_EQ(setxattr(other.c_str(), "user.zorvane\xC0.finderinfo", blob, sizeof blob, 0),
                      0);
            // rename puts the other file over the created one, outside the library, so the
            // library's remembered record no longer matches the disk.
            ASSERT_EQ(rename(other.c_str(), made.path), 0);
        }
        FSCatalogInfo plain{};
        // Sets only the Finder information, all zeros. The extended part was not asked for, so it
        // comes from what the object carries.
        ASSERT_EQ(FSSetCatalogInfo(&made, kCatInfoFinderInfo, &plain), kNoErr) << c.name;
        unsigned char stored[32] = {};
        const ssize_t n = getxattr(made.path, "user.zorvane\xC0.finderinfo", stored, sizeof stored);
        // A negative getxattr result means the attribute is absent, which is expected when no
        // record should be left.
        if (c.expectedExt == 0) {
            EXPECT_LT(n, 0) << c.name;
        } else {
            ASSERT_EQ(n, 32) << c.name;
            // The first four bytes are the file type, cleared because plain's type is zero.
            EXPECT_EQ(std::memcmp(stored, "\0\0\0\0", 4), 0) << c.name << ": the type is cleared";
            EXPECT_EQ(stored[16], c.expectedExt) << c.name;
        }
    }
}

TEST_F(ObjectsTest, DeleteFilesLinksAndOnlyEmptyFolders) {
    FSRef sub{};
    FSRef inner{};
    ASSERT_EQ(CreateDir(root, "sub", &sub), kNoErr);
    ASSERT_EQ(CreateFile(sub, "inner", &inner), kNoErr);
    ASSERT_EQ(symlink("sub", (dir / "link").c_str()), 0);
    FSRef link = RefOf(dir / "link");
    // The folder still holds "inner", so it is refused as busy rather than deleted with its
    // contents.
    EXPECT_EQ(FSDeleteObject(&sub), kErrBusy);
    // The link is removed itself, not followed into "sub".
    EXPECT_EQ(FSDeleteObject(&link), kNoErr);
    EXPECT_TRUE(Exists(dir / "sub/inner")) << "deleting a link leaves its target";
    EXPECT_EQ(FSDeleteObject(&inner), kNoErr);
    // A second delete of the same ref finds nothing.
    EXPECT_EQ(FSDeleteObject(&inner), kErrNotFound);
    EXPECT_EQ(FSDeleteObject(&sub), kNoErr);
    EXPECT_FALSE(Exists(dir / "sub"));
}

TEST_F(ObjectsTest, MoveNeverReplaces) {
    FSRef a{};
    FSRef b{};
    FSRef file{};
    ASSERT_EQ(CreateDir(root, "a", &a), kNoErr);
    ASSERT_EQ(CreateDir(root, "b", &b), kNoErr);
    ASSERT_EQ(CreateFile(a, "f", &file), kNoErr);
    WriteFile(dir / "a/f", "moved");
    WriteFile(dir / "b/f", "kept");
    // b already holds an "f", so the move is refused and b/f keeps its content.
    EXPECT_EQ(FSMoveObject(&file, &b, nullptr), kErrNameTaken);
    EXPECT_EQ(ReadFile(dir / "b/f"), "kept");
    // Clears the way so the same move can now succeed.
    unlink((dir / "b/f").c_str());
    FSRef moved{};
    ASSERT_EQ(FSMoveObject(&file, &b, &moved), kNoErr);
    EXPECT_STREQ(moved.path, (dir / "b/f").c_str());
    EXPECT_EQ(ReadFile(dir / "b/f"), "moved");
    EXPECT_FALSE(Exists(dir / "a/f"));

    FSRef same{};
    // Moving an object into the folder it is already in succeeds, and the returned ref has the
    // same path.
    EXPECT_EQ(FSMoveObject(&moved, &b, &same), kNoErr) << "into its own folder";
    EXPECT_STREQ(same.path, moved.path);
    FSRef inA{};
    ASSERT_EQ(CreateDir(a, "deeper", &inA), kNoErr);
    // Moving a folder into its own subfolder is refused with kErrBadMove.
    EXPECT_EQ(FSMoveObject(&a, &inA, nullptr), kErrBadMove);
    // A file given as the destination is reported as kErrNotAFolder.
    EXPECT_EQ(FSMoveObject(&a, &moved, nullptr), kErrNotAFolder);
    FSRef shm{};
    // Runs only where /dev/shm exists and FSCompareFSRefs puts it on another volume than the
    // scratch folder, so the test does not depend on the machine.
    if (FSPathMakeRef("/dev/shm", &shm, nullptr) == kNoErr &&
        FSCompareFSRefs(&shm, &root) == kErrDifferentVolumes) {
        EXPECT_EQ(FSMoveObject(&moved, &shm, nullptr), kErrDifferentVolumes);
        // The refused cross-volume move leaves the file in place.
        EXPECT_TRUE(Exists(dir / "b/f"));
    }
}

TEST_F(ObjectsTest, RenameNeverReplaces) {
    FSRef one{};
    FSRef two{};
    ASSERT_EQ(CreateFile(root, "one", &one), kNoErr);
    ASSERT_EQ(CreateFile(root, "two", &two), kNoErr);
    HFSUniStr255 taken = Name("two");
    // Renaming onto a name in use is refused, and the file keeps its old name.
    EXPECT_EQ(FSRenameUnicode(&one, taken.length, taken.unicode, kTextEncodingUnknown, nullptr),
              kErrNameTaken);
    EXPECT_TRUE(Exists(dir / "one"));
    // A multi-byte UTF-8 name. The resulting path holds exactly those UTF-8 bytes.
    HFSUniStr255 fresh = Name("\xC3\xA9t\xC3\xA9");
    FSRef renamed{};
    ASSERT_EQ(FSRenameUnicode(&one, fresh.length, fresh.unicode, 0, &renamed), kNoErr);
    EXPECT_STREQ(renamed.path, (dir / "\xC3\xA9t\xC3\xA9").c_str());
    HFSUniStr255 same = Name("\xC3\xA9t\xC3\xA9");
    // Renaming to the name it already has succeeds and is not treated as a taken name.
    EXPECT_EQ(FSRenameUnicode(&renamed, same.length, same.unicode, 0, nullptr), kNoErr);
    HFSUniStr255 slash = Name("x/y");
    // A slash cannot be part of a name, so the rename is refused with kErrBadName.
    EXPECT_EQ(FSRenameUnicode(&renamed, slash.length, slash.unicode, 0, nullptr), kErrBadName);
}

TEST_F(ObjectsTest, ExchangeSwapsTwoObjectsInOneStep) {
    FSRef file{};
    FSRef folder{};
    ASSERT_EQ(CreateFile(root, "file", &file), kNoErr);
    WriteFile(dir / "file", "data");
    ASSERT_EQ(CreateDir(root, "folder", &folder), kNoErr);
    WriteFile(dir / "folder/inner", "inner");
    // The two names swap objects in one call: "folder" now holds the file's data, and "file" is
    // the folder that contains "inner".
    ASSERT_EQ(FSExchangeObjects(&file, &folder), kNoErr);
    EXPECT_EQ(ReadFile(dir / "folder"), "data");
    EXPECT_EQ(ReadFile(dir / "file/inner"), "inner");

    FSRef missing = file;
    std::strcat(missing.path, "-gone");
    FSRef top{};
    // A ref to the file system's top folder, which cannot be exchanged.
    std::strcpy(top.path, "/");
    // A missing object on either side gives kErrNotFound. The top folder or a null ref gives
    // kErrParam.
    EXPECT_EQ(FSExchangeObjects(&missing, &folder), kErrNotFound);
    EXPECT_EQ(FSExchangeObjects(&folder, &missing), kErrNotFound);
    EXPECT_EQ(FSExchangeObjects(&top, &folder), kErrParam);
    EXPECT_EQ(FSExchangeObjects(nullptr, &folder), kErrParam);
    // None of the refused exchanges undid or repeated the earlier swap.
    EXPECT_EQ(ReadFile(dir / "folder"), "data");
}

TEST_F(ObjectsTest, FifoIsCreatedWithItsPermissionsAndNeverReplaces) {
    FSCatalogInfo info{};
    info.permissions.mode = 0640;
    info.contentModDate = UTCDateTime{0, 3000000000u, 0};
    HFSUniStr255 name = Name("pipe");
    FSRef fifo{};
    ASSERT_EQ(FSCreateFifoUnicode(&root, name.length, name.unicode,
                                  kCatInfoPermissions | kCatInfoContentMod, &info, &fifo),
              kNoErr);
    EXPECT_STREQ(fifo.path, (dir / "pipe").c_str());
    struct stat st;
    ASSERT_EQ(lstat(fifo.path, &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    FSCatalogInfo read{};
    ASSERT_EQ(FSGetCatalogInfo(&fifo, kCatInfoContentMod | kCatInfoPermissions, &read, nullptr,
                               nullptr, nullptr),
              kNoErr);
    EXPECT_EQ(read.contentModDate.lowSeconds, 3000000000u);
    // The type bits of the reported mode mark the object as a FIFO.
    EXPECT_EQ(read.permissions.mode & kModeTypeMask, kModeFifo);
    // Nothing to copy from it: it lists no forks.
    ForkIterator forks{};
    // Listing a FIFO's forks is refused with kErrParam, not answered with an empty list.
    EXPECT_EQ(FSIterateForks(&fifo, &forks, nullptr, nullptr, nullptr), kErrParam);

    // Like files and folders, a FIFO is never created over a name in use.
    EXPECT_EQ(FSCreateFifoUnicode(&root, name.length, name.unicode, 0, nullptr, nullptr),
              kErrNameTaken);
    HFSUniStr255 bad = Name("..");
    EXPECT_EQ(FSCreateFifoUnicode(&root, bad.length, bad.unicode, 0, nullptr, nullptr),
              kErrBadName);
}

class ForksTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The data fork is 10 bytes. "user.rsrc" is a 3-byte user attribute. The second attribute
        // is the library's own 32-byte Finder record, which should never show up as a fork.
        WriteFile(dir / "f", "0123456789");
        ASSERT_EQ(setxattr((dir / "f").c_str(), "user.rsrc", "RES", 3, 0), 0);
        ASSERT_EQ(setxattr((dir / "f").c_str(), "user.zorvane\xC0.finderinfo",
                           std::string(32, 'x').data(), 32, 0),
                  0);
        file = RefOf(dir / "f");
    }
    ScratchDir dir;
    FSRef file{};
};

TEST_F(ForksTest, DataForkFirstThenUserAttributesButNotOurOwn) {
    ForkIterator it{};
    std::vector<std::pair<std::string, std::int64_t>> forks;
    HFSUniStr255 name{};
    std::int64_t size = 0;
    OSErr err;
    // Steps until any status other than kNoErr. The data fork comes back with an empty name, so
    // Utf8 is used only for named forks.
    while ((err = FSIterateForks(&file, &it, &name, &size, nullptr)) == kNoErr) {
        forks.emplace_back(name.length == 0 ? "" : Utf8(name), size);
    }
    EXPECT_EQ(err, kErrNoMoreItems);
    // Exactly two forks: the data fork first, then "rsrc", named without its "user." prefix. The
    // library's own attribute is left out.
    ASSERT_EQ(forks.size(), 2u);
    EXPECT_EQ(forks[0], std::make_pair(std::string(), std::int64_t{10}));
    EXPECT_EQ(forks[1], std::make_pair(std::string("rsrc"), std::int64_t{3}));

    FSRef folder = RefOf(dir.path());
    ForkIterator folderIt{};
    // A folder with no user attributes lists nothing at all; the first step already ends.
    EXPECT_EQ(FSIterateForks(&folder, &folderIt, nullptr, nullptr, nullptr), kErrNoMoreItems)
        << "a folder has no data fork";
}

TEST_F(ForksTest, ReadsAndWritesAtOffsets) {
    FSIORefNum fork = 0;
    ASSERT_EQ(FSOpenFork(&file, 0, nullptr, kFSReadWritePerm, &fork), kNoErr);
    char buffer[16] = {};
    std::uint32_t got = 0;
    // kFSNoCacheMask is combined with the position mode and does not change where the read starts:
    // offset 3, 4 bytes, "3456".
    EXPECT_EQ(FSReadFork(fork, kFSFromStart | kFSNoCacheMask, 3, 4, buffer, &got), kNoErr);
    EXPECT_EQ(std::string(buffer, got), "3456");
    // kFSAtMark continues where the last read stopped, at offset 7.
    EXPECT_EQ(FSReadFork(fork, kFSAtMark, 0, 2, buffer, &got), kNoErr);
    EXPECT_EQ(std::string(buffer, got), "78") << "reading moves the position";
    // Asks for 5 bytes at offset 8 of a 10-byte fork. Only 2 are there, so the status is kErrEOF
    // and got reports 2.
    EXPECT_EQ(FSReadFork(fork, kFSFromStart, 8, 5, buffer, &got), kErrEOF);
    EXPECT_EQ(std::string(buffer, got), "89") << "a short read gives what was there";

    // Writes at offset 12, beyond the end at 10. The fork grows to 14, with a gap at offsets 10
    // and 11.
    EXPECT_EQ(FSWriteFork(fork, kFSFromStart, 12, 2, "AB", &got), kNoErr);
    std::int64_t size = 0;
    EXPECT_EQ(FSGetForkSize(fork, &size), kNoErr);
    EXPECT_EQ(size, 14);
    // Cuts the fork down to its first 5 bytes, "01234".
    EXPECT_EQ(FSSetForkSize(fork, kFSFromStart, 5), kNoErr);
    std::uint64_t reserved = 0;
    EXPECT_EQ(FSAllocateFork(fork, kFSAllocNoRoundUp, kFSFromStart, 0, 1 << 20, &reserved), kNoErr);
    EXPECT_EQ(FSGetForkSize(fork, &size), kNoErr);
    EXPECT_EQ(size, 5) << "reserving space keeps the logical size";
    EXPECT_EQ(FSCloseFork(fork), kNoErr);
    // A closed fork number is no longer valid, so a second close is refused.
    EXPECT_EQ(FSCloseFork(fork), kErrBadForkRef);
    EXPECT_EQ(ReadFile(dir / "f"), "01234");
}

TEST_F(ForksTest, PermissionsOfAnOpenAreKept) {
    FSIORefNum reader = 0;
    ASSERT_EQ(FSOpenFork(&file, 0, nullptr, kFSReadPerm, &reader), kNoErr);
    // A fork opened only for reading refuses both writes and size changes with
    // kErrWritePermission.
    EXPECT_EQ(FSWriteFork(reader, kFSFromStart, 0, 1, "x", nullptr), kErrWritePermission);
    EXPECT_EQ(FSSetForkSize(reader, kFSFromStart, 0), kErrWritePermission);
    EXPECT_EQ(FSCloseFork(reader), kNoErr);
    FSIORefNum writer = 0;
    ASSERT_EQ(FSOpenFork(&file, 0, nullptr, kFSWritePerm, &writer), kNoErr);
    char c;
    // A write-only fork refuses reads with a different status, kErrAccessDenied.
    EXPECT_EQ(FSReadFork(writer, kFSFromStart, 0, 1, &c, nullptr), kErrAccessDenied);
    EXPECT_EQ(FSCloseFork(writer), kNoErr);
    // Zero permissions are refused as a parameter error.
    EXPECT_EQ(FSOpenFork(&file, 0, nullptr, 0, &writer), kErrParam);
}

TEST_F(ForksTest, AttributeForksBehaveLikeSmallFiles) {
    HFSUniStr255 rsrc = Name("rsrc");
    // "rsrc" already exists from the fixture.
    EXPECT_EQ(FSCreateFork(&file, rsrc.length, rsrc.unicode), kErrForkExists);
    EXPECT_EQ(FSCreateFork(&file, 0, nullptr), kNoErr) << "the data fork always exists";
    HFSUniStr255 extra = Name("extra");
    FSIORefNum fork = 0;
    EXPECT_EQ(FSOpenFork(&file, extra.length, extra.unicode, kFSReadPerm, &fork), kErrForkNotFound);
    ASSERT_EQ(FSCreateFork(&file, extra.length, extra.unicode), kNoErr);
    ASSERT_EQ(FSOpenFork(&file, extra.length, extra.unicode, kFSReadWritePerm, &fork), kNoErr);
    // Writing "xyz" at offset 2 of an empty fork gives "\0\0xyz". Cutting it to 4 leaves "\0\0xy",
    // so the 8-byte read ends with kErrEOF and 4 bytes.
    EXPECT_EQ(FSWriteFork(fork, kFSFromStart, 2, 3, "xyz", nullptr), kNoErr);
    EXPECT_EQ(FSSetForkSize(fork, kFSFromStart, 4), kNoErr);
    char buffer[8] = {};
    std::uint32_t got = 0;
    EXPECT_EQ(FSReadFork(fork, kFSFromStart, 0, 8, buffer, &got), kErrEOF);
    EXPECT_EQ(std::string(buffer, got), std::string("\0\0xy", 4));
    EXPECT_EQ(FSCloseFork(fork), kNoErr);

    // A user's fork may carry the name our metadata once had; our own names
    // hold a byte no fork name can have.
    HFSUniStr255 user = Name("zorvane.busy");
    // This name lacks the byte the library puts into its own names, so it is an ordinary user fork
    // that can be created and deleted.
    EXPECT_EQ(FSCreateFork(&file, user.length, user.unicode), kNoErr);
    EXPECT_EQ(FSDeleteFork(&file, user.length, user.unicode), kNoErr);
    EXPECT_EQ(FSDeleteFork(&file, extra.length, extra.unicode), kNoErr);
    // A second delete finds no fork.
    EXPECT_EQ(FSDeleteFork(&file, extra.length, extra.unicode), kErrForkNotFound);
}

// A new attribute fork comes into being with its first write, not empty
// before it (a file system would store it twice). Until then it counts as
// existing for this thread's calls, and any call that could see it missing, or
// that ends the work on the object, makes it empty first.
TEST_F(ForksTest, ANewAttributeForkIsMadeByItsFirstWriteOrEmptyWhenNeeded) {
    const HFSUniStr255 extra = Name("extra");
    const std::string stored = dir / "f";
    // Reads "user.extra" without following links and returns "(none)" when it is absent. The
    // 16-byte buffer is enough for the values used here.
    auto onDisk = [](const std::string& path) -> std::string {
        char value[16];
        const ssize_t n = lgetxattr(path.c_str(), "user.extra", value, sizeof value);
        return n < 0 ? "(none)" : std::string(value, static_cast<std::size_t>(n));
    };

    // The first write makes it with its value.
    ASSERT_EQ(FSCreateFork(&file, extra.length, extra.unicode), kNoErr);
    // The creation is only pending: nothing is stored yet.
    EXPECT_EQ(onDisk(stored), "(none)");
    // For this thread the pending fork already counts as existing.
    EXPECT_EQ(FSCreateFork(&file, extra.length, extra.unicode), kErrForkExists);
    FSIORefNum fork = 0;
    ASSERT_EQ(FSOpenFork(&file, extra.length, extra.unicode, kFSReadWritePerm, &fork), kNoErr);
    std::int64_t size = -1;
    EXPECT_EQ(FSGetForkSize(fork, &size), kNoErr);
    // Before its first write the fork reports size 0.
    EXPECT_EQ(size, 0);
    EXPECT_EQ(FSWriteFork(fork, kFSFromStart, 0, 3, "abc", nullptr), kNoErr);
    // The first write stores the attribute with its value in one step.
    EXPECT_EQ(onDisk(stored), "abc");
    // kFSAtMark continues at offset 3, so the value becomes "abcd".
    EXPECT_EQ(FSWriteFork(fork, kFSAtMark, 0, 1, "d", nullptr), kNoErr);
    EXPECT_EQ(FSCloseFork(fork), kNoErr);
    EXPECT_EQ(onDisk(stored), "abcd");
    // Removes the fork so each case below starts without it.
    ASSERT_EQ(FSDeleteFork(&file, extra.length, extra.unicode), kNoErr);

    // Without a write, each of these calls finds it made, empty.
    struct Case {
        const char* name;
        std::function<OSErr(FSRef*)> call;
        const char* where;  // relative to the scratch folder
    };
    // In each case the fork is created and never written, then one call is made. Afterwards an
    // empty attribute must exist where the object is. Because the rename case moves the object, it
    // checks "g".
    const Case cases[] = {
        {"closed unwritten",
         [&](FSRef* ref) {
             FSIORefNum f = 0;
             const OSErr err = FSOpenFork(ref, extra.length, extra.unicode, kFSWritePerm, &f);
             return err != kNoErr ? err : FSCloseFork(f);
         },
         "f"},
        {"forks listed",
         [](FSRef* ref) {
             ForkIterator it{};
             return FSIterateForks(ref, &it, nullptr, nullptr, nullptr);
         },
         "f"},
        {"information set",
         [](FSRef* ref) {
             FSCatalogInfo info{};
             return FSSetCatalogInfo(ref, kCatInfoNone, &info);
         },
         "f"},
        {"renamed",
         [](FSRef* ref) {
             const HFSUniStr255 g = Name("g");
             return FSRenameUnicode(ref, g.length, g.unicode, kTextEncodingUnknown, nullptr);
         },
         "g"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case rewrites "f"; the case before unlinked whichever name it ended under.
        WriteFile(dir / "f", "x");
        FSRef ref = RefOf(dir / "f");
        ASSERT_EQ(FSCreateFork(&ref, extra.length, extra.unicode), kNoErr);
        EXPECT_EQ(c.call(&ref), kNoErr);
        EXPECT_EQ(onDisk(dir / c.where), "");
        // Removes the object with its attribute before the next case.
        ASSERT_EQ(unlink((dir / c.where).c_str()), 0);
    }

    // A thread that ends with a creation pending still leaves the fork.
    WriteFile(dir / "f", "x");
    // The creation is left pending inside a thread that then ends. The join makes sure the
    // thread's end has run before the check.
    std::thread([&] {
        EXPECT_EQ(FSCreateFork(&file, extra.length, extra.unicode), kNoErr);
    }).join();
    EXPECT_EQ(onDisk(stored), "");
    ASSERT_EQ(unlink(stored.c_str()), 0);

    // A fork deleted before its first write is gone for good.
    WriteFile(dir / "f", "x");
    // A fork created and deleted before any write never reaches the disk, and it cannot be opened
    // afterwards.
    ASSERT_EQ(FSCreateFork(&file, extra.length, extra.unicode), kNoErr);
    EXPECT_EQ(FSDeleteFork(&file, extra.length, extra.unicode), kNoErr);
    EXPECT_EQ(onDisk(stored), "(none)");
    EXPECT_EQ(FSOpenFork(&file, extra.length, extra.unicode, kFSReadPerm, &fork), kErrForkNotFound);
}

// An attribute fork reads the value it was opened with; a write stores the
// whole patched value.
TEST_F(ForksTest, AnAttributeForkKeepsTheValueItWasOpenedWith) {
    HFSUniStr255 rsrc = Name("rsrc");
    FSIORefNum reader = 0;
    // The reader takes the fork's value "RES" at the moment it opens.
    ASSERT_EQ(FSOpenFork(&file, rsrc.length, rsrc.unicode, kFSReadPerm, &reader), kNoErr);
    // Replaces the stored value outside the library while the reader is open.
    ASSERT_EQ(setxattr(file.path, "user.rsrc", "CHANGED", 7, 0), 0);
    char buffer[16] = {};
    std::uint32_t got = 0;
    // The reader still sees the 3 bytes it opened with, so a 16-byte read ends with kErrEOF and
    // size stays 3.
    EXPECT_EQ(FSReadFork(reader, kFSFromStart, 0, sizeof buffer, buffer, &got), kErrEOF);
    EXPECT_EQ(std::string(buffer, got), "RES");
    std::int64_t size = 0;
    EXPECT_EQ(FSGetForkSize(reader, &size), kNoErr);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(FSCloseFork(reader), kNoErr);

    FSIORefNum writer = 0;
    ASSERT_EQ(FSOpenFork(&file, rsrc.length, rsrc.unicode, kFSReadWritePerm, &writer), kNoErr);
    // The writer opened after the change, so it holds "CHANGED". Writing "ab" at offset 4 patches
    // it to "CHANabD", and the whole 7-byte value is stored.
    EXPECT_EQ(FSWriteFork(writer, kFSFromStart, 4, 2, "ab", nullptr), kNoErr);
    char stored[16] = {};
    ASSERT_EQ(getxattr(file.path, "user.rsrc", stored, sizeof stored), 7);
    EXPECT_EQ(std::string(stored, 7), "CHANabD");
    EXPECT_EQ(FSDeleteFork(&file, rsrc.length, rsrc.unicode), kNoErr);
    // After the fork is deleted, a write through the open fork fails instead of creating it again.
    EXPECT_EQ(FSWriteFork(writer, kFSFromStart, 0, 1, "z", nullptr), kErrForkNotFound)
        << "a write never brings back a fork that was deleted";
    EXPECT_EQ(FSCloseFork(writer), kNoErr);
}

// Space is reserved in advance only for large requests; either way the
// logical size stays.
TEST_F(ForksTest, SpaceIsReservedOnlyForLargeRequests) {
    struct Case {
        std::uint64_t request;
        bool reserved;
    };
    // The threshold lies between (1 << 20) - 1 and 1 << 20. Requests below 1 MiB reserve nothing.
    const Case cases[] = {
        {1, false}, {4096, false}, {(1 << 20) - 1, false}, {1 << 20, true}, {3 << 20, true}};
    int index = 0;
    for (const Case& c : cases) {
        const std::string path = dir / ("space" + std::to_string(index++));
        WriteFile(path, "");
        FSRef ref = RefOf(path);
        FSIORefNum fork = 0;
        ASSERT_EQ(FSOpenFork(&ref, 0, nullptr, kFSWritePerm, &fork), kNoErr);
        // Starts from 99 so a call that never sets the actual amount would be noticed.
        std::uint64_t actual = 99;
        EXPECT_EQ(FSAllocateFork(fork, kFSAllocNoRoundUp, kFSFromStart, 0, c.request, &actual),
                  kNoErr);
        EXPECT_EQ(FSCloseFork(fork), kNoErr);
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        // Whatever is reserved, the logical size of the empty file stays 0.
        EXPECT_EQ(st.st_size, 0) << c.request;
        if (!c.reserved) {
            EXPECT_EQ(actual, 0u) << c.request;
            EXPECT_EQ(st.st_blocks, 0) << c.request;
        } else if (actual != 0) {  // 0: this file system cannot reserve
            EXPECT_EQ(actual, c.request);
            // st_blocks counts 512-byte units, so the space held on disk must cover the request.
            EXPECT_GE(static_cast<std::uint64_t>(st.st_blocks) * 512, c.request);
        }
    }
}

// Opening a data fork never opens anything but a regular file or a link's
// text, and never blocks on a FIFO.
TEST_F(ForksTest, DataForkOfOtherObjectsIsRefused) {
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
    // "here" links to the scratch folder, so "here/f" reaches the fixture's file through a link.
    ASSERT_EQ(symlink(".", (dir / "here").c_str()), 0);
    FSRef missing = file;
    std::strcat(missing.path, "-gone");
    FSRef throughLink = file;
    std::strcpy(throughLink.path, (dir / "here/f").c_str());
    const FSRef folder = RefOf(dir / "folder");
    const FSRef fifo = RefOf(dir / "fifo");
    struct Case {
        const char* label;
        const FSRef* ref;
        std::int8_t permissions;
        OSErr expected;
    };
    // A folder gives kErrNotAFile. A FIFO gives kErrParam for both permissions, without being
    // opened. A missing object gives kErrNotFound. A link on the path gives kErrParam.
    const Case cases[] = {
        {"folder, read", &folder, kFSReadPerm, kErrNotAFile},
        {"folder, write", &folder, kFSWritePerm, kErrNotAFile},
        {"FIFO, read", &fifo, kFSReadPerm, kErrParam},
        {"FIFO, write", &fifo, kFSWritePerm, kErrParam},
        {"missing", &missing, kFSReadPerm, kErrNotFound},
        {"a link on the way", &throughLink, kFSReadPerm, kErrParam},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FSIORefNum fork = 0;
        EXPECT_EQ(FSOpenFork(c.ref, 0, nullptr, c.permissions, &fork), c.expected);
        // On any refusal the fork number stays 0.
        EXPECT_EQ(fork, 0);
    }
}

// A folder's forks are its attributes alone, however far the listing goes.
TEST_F(ForksTest, FolderForksAreItsAttributes) {
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
    ASSERT_EQ(setxattr((dir / "folder").c_str(), "user.one", "1", 1, 0), 0);
    ASSERT_EQ(setxattr((dir / "folder").c_str(), "user.two", "22", 2, 0), 0);
    const FSRef folder = RefOf(dir / "folder");
    ForkIterator it{};
    // Compared as a set, so the check does not depend on the order in which attributes are listed.
    std::set<std::pair<std::string, std::int64_t>> forks;
    HFSUniStr255 name{};
    std::int64_t size = 0;
    OSErr err;
    while ((err = FSIterateForks(&folder, &it, &name, &size, nullptr)) == kNoErr) {
        forks.emplace(Utf8(name), size);
    }
    EXPECT_EQ(err, kErrNoMoreItems);
    const std::set<std::pair<std::string, std::int64_t>> expected = {{"one", 1}, {"two", 2}};
    EXPECT_EQ(forks, expected);

    ForkIterator again{};
    // Takes one step, then removes the folder. The next step reports kErrNotFound rather than an
    // ordinary end of the listing.
    ASSERT_EQ(FSIterateForks(&folder, &again, nullptr, nullptr, nullptr), kNoErr);
    ASSERT_EQ(rmdir((dir / "folder").c_str()), 0);
    EXPECT_EQ(FSIterateForks(&folder, &again, nullptr, nullptr, nullptr), kErrNotFound)
        << "a folder gone in the middle of the listing";
}

TEST_F(ForksTest, LinkDataForkIsItsTargetAndReadOnly) {
    ASSERT_EQ(symlink("some/target", (dir / "l").c_str()), 0);
    FSRef link = RefOf(dir / "l");
    FSIORefNum fork = 0;
    // A link's data fork cannot be opened for writing.
    EXPECT_EQ(FSOpenFork(&link, 0, nullptr, kFSWritePerm, &fork), kErrAccessDenied);
    ASSERT_EQ(FSOpenFork(&link, 0, nullptr, kFSReadPerm, &fork), kNoErr);
    char buffer[32] = {};
    std::uint32_t got = 0;
    // Asks for exactly the 11 bytes of "some/target", so the read ends with kNoErr and not
    // kErrEOF.
    EXPECT_EQ(FSReadFork(fork, kFSFromStart, 0, 11, buffer, &got), kNoErr);
    EXPECT_EQ(std::string(buffer, got), "some/target");
    EXPECT_EQ(FSCloseFork(fork), kNoErr);
}

class IterateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Makes 23 files, e0 to e22, and the folder "sub": 24 entries in all.
        for (int i = 0; i < kEntries; ++i) {
            WriteFile(dir / std::string("e").append(std::to_string(i)), "x");
        }
        ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
        folder = RefOf(dir.path());
    }
    static constexpr int kEntries = 23;
    ScratchDir dir;
    FSRef folder{};
};

TEST_F(IterateTest, BatchesEndWithNoMoreItems) {
    // Both iterator kinds must list the same 24 entries in batches.
    for (std::uint32_t flags : {kFSIterateFlat, kFSIterateDelete}) {
        SCOPED_TRACE(flags);
        FSIterator it = nullptr;
        ASSERT_EQ(FSOpenIterator(&folder, flags, &it), kNoErr);
        std::set<std::string> seen;
        OSErr err = kNoErr;
        int folders = 0;
        // Batches of 10 give 10, 10 and 4. Items are recorded even from the call whose status ends
        // the loop, since the last batch can arrive with kErrNoMoreItems.
        while (err == kNoErr) {
            FSRef refs[10];
            HFSUniStr255 names[10];
            FSCatalogInfo infos[10];
            std::uint32_t count = 0;
            err = FSGetCatalogInfoBulk(it, 10, &count, nullptr, kCatInfoNodeFlags, infos, refs,
                                       nullptr, names);
            ASSERT_LE(count, 10u);
            for (std::uint32_t i = 0; i < count; ++i) {
                seen.insert(Utf8(names[i]));
                // Each returned ref's path is the folder's path joined with the entry's name.
                EXPECT_EQ(std::string(refs[i].path), dir / Utf8(names[i]));
                folders += (infos[i].nodeFlags & kNodeIsDirectory) ? 1 : 0;
            }
        }
        EXPECT_EQ(err, kErrNoMoreItems);
        EXPECT_EQ(seen.size(), static_cast<std::size_t>(kEntries + 1));
        // Only "sub" carries the directory flag.
        EXPECT_EQ(folders, 1);
        EXPECT_EQ(FSCloseIterator(it), kNoErr);
    }
    FSRef file = RefOf(dir / "e0");
    FSIterator it = nullptr;
    // A file cannot be opened as a folder to iterate.
    EXPECT_EQ(FSOpenIterator(&file, kFSIterateFlat, &it), kErrNotAFolder);
}

TEST_F(IterateTest, DeletingWalkSkipsNothing) {
    // Add enough entries that readdir would span several buffers.
    for (int i = 0; i < 600; ++i) {
        // Each name is about 60 bytes, so 600 of them add a lot of directory data.
        WriteFile(dir / ("long-name-entry-" + std::to_string(i) + std::string(40, 'q')), "");
    }
    FSIterator it = nullptr;
    ASSERT_EQ(FSOpenIterator(&folder, kFSIterateDelete, &it), kNoErr);
    OSErr err = kNoErr;
    int deleted = 0;
    while (err == kNoErr) {
        FSRef ref;
        std::uint32_t count = 0;
        // Takes one entry at a time and deletes it before asking for the next, so each step runs
        // after the folder has changed.
        err = FSGetCatalogInfoBulk(it, 1, &count, nullptr, 0, nullptr, &ref, nullptr, nullptr);
        if (count == 1) {
            ASSERT_EQ(FSDeleteObject(&ref), kNoErr);
            ++deleted;
        }
    }
    EXPECT_EQ(err, kErrNoMoreItems);
    EXPECT_EQ(FSCloseIterator(it), kNoErr);
    // 23 files, "sub" and 600 more: all 624 entries must have been seen and deleted.
    EXPECT_EQ(deleted, kEntries + 1 + 600);
    FSCatalogInfo info{};
    ASSERT_EQ(FSGetCatalogInfo(&folder, kCatInfoValence, &info, nullptr, nullptr, nullptr), kNoErr);
    // A valence of 0 confirms the folder was left empty.
    EXPECT_EQ(info.valence, 0u);
}

}  // namespace
