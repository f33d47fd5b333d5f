// Object copy: duplicate actions, unique names, a destination inside the
// source or that is a file, level limits, the depth-first order, the busy mark
// of a folder under construction, drop boxes, a whole tree kept exactly, and
// how failures end a copy.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "CopyTestSupport.h"
#include "copyengine/BusyDate.h"
#include "copyengine/ObjectCopy.h"
#include "platform/dates.h"
#include "platform/fault_injection.h"
#include "platform/files.h"
#include "platform/names.h"

using namespace copytest;

namespace {

// Status armed into fault injection; it is not a code the engine produces itself, so a copy that
// returns it exactly shows that the injected failure was passed up unchanged.
constexpr OSErr kInjected = -1999;

// Declared here because the tests on inside-source refusal and unreadable folders use it before
// its definition further down.
void BuildThreeLevels(const std::string& top);

// Each test gets its own ScratchDir with empty "src" and "dst" folders, so no test sees another's
// files.
class ObjectCopyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        MakeDir(dir / "src");
        MakeDir(dir / "dst");
    }
    // Clears any fault that was armed but never fired, so it cannot fail a call in the next test.
    void TearDown() override { FaultInjection::Reset(); }
    // Turns paths into FSRefs and runs FSCopyObject with the given duplicate action. A null
    // newName passes a null name, so the copy keeps the source's name. maxLevels 0 copies every
    // level, as the LevelLimit cases show.
    OSErr Copy(const std::string& source, const std::string& destDir,
               std::uint32_t dupe = kDupActionStandard, const char* newName = nullptr,
               std::uint32_t maxLevels = 0, CopyFilterProc filter = nullptr, void* data = nullptr) {
        FSRef src = Ref(source);
        FSRef dst = Ref(destDir);
        // Zero-initialised; it is only filled, and only passed on, when a new name is given.
        HFSUniStr255 name{};
        if (newName != nullptr) {
            name = Name(newName);
        }
        return FSCopyObject(&src, &dst, maxLevels, kCatInfoNone, dupe,
                            newName != nullptr ? &name : nullptr, false, false, filter, data,
                            nullptr, nullptr);
    }
    ScratchDir dir;
};

// Gives the path of a visited object, so filter callbacks can record where each copied object
// landed.
std::string PathOf(const FSRef* ref) {
    char path[1024];
    EXPECT_EQ(FSRefMakePath(ref, path, sizeof path), kNoErr);
    return path;
}

// ----------------------------------------------------------------------------
// Duplicate actions

struct DupeCase {
    // Becomes the test's name suffix through the lambda in INSTANTIATE_TEST_SUITE_P, so it may
    // hold only characters gtest accepts in names.
    const char* name;
    std::uint32_t dupe;
    std::vector<std::string> existing;  // files in dst beforehand, holding "old"
    OSErr status;
    std::string newCopyAt;  // where the new copy lands ("" for nowhere)
};

class DuplicateAction : public ObjectCopyTest, public ::testing::WithParamInterface<DupeCase> {};

// The source always holds "new" and each existing destination file holds "old", so reading a file
// back shows which side it came from.
TEST_P(DuplicateAction, DecidesWhatHappensToATakenName) {
    const DupeCase& c = GetParam();
    WriteFile(dir / "src/report.txt", "new");
    // Starts from the files already there; the new copy's name is added only if it is not one of
    // them.
    std::vector<std::string> expectedNames = c.existing;
    for (const std::string& name : c.existing) {
        WriteFile(dir / "dst/" + name, "old");
    }
    EXPECT_EQ(Copy(dir / "src/report.txt", dir / "dst", c.dupe), c.status);
    // An empty newCopyAt means the copy must land nowhere, so dst must hold exactly the files it
    // held before.
    if (!c.newCopyAt.empty()) {
        EXPECT_EQ(ReadFile(dir / "dst/" + c.newCopyAt), "new");
        // In ReplaceTaken the new copy takes an existing name, so "report.txt" stays a single
        // entry instead of being listed twice.
        if (std::find(expectedNames.begin(), expectedNames.end(), c.newCopyAt) ==
            expectedNames.end()) {
            expectedNames.push_back(c.newCopyAt);
        }
    }
    // Sorted so the comparison does not depend on the order the names were added; List's result is
    // expected in the same sorted order.
    std::sort(expectedNames.begin(), expectedNames.end());
    EXPECT_EQ(List(dir / "dst"), expectedNames);
    // Every file the copy did not land on must still hold "old". In RenameTaken, for example,
    // "report.txt" stays "old" while "report 1.txt" holds "new".
    for (const std::string& name : c.existing) {
        if (name != c.newCopyAt) {
            EXPECT_EQ(ReadFile(dir / "dst/" + name), "old") << name;
        }
    }
    EXPECT_EQ(ReadFile(dir / "src/report.txt"), "new");
}

// Ten names: "report.txt" and suffixes 1 to 9. With all of them taken, RenameAllNineTaken expects
// kErrNameTaken, so a rename never goes on to try suffix 10.
std::vector<std::string> AllNine() {
    std::vector<std::string> names{"report.txt"};
    for (int i = 1; i <= 9; ++i) {
        names.push_back("report " + std::to_string(i) + ".txt");
    }
    return names;
}

// Standard refuses a taken name and leaves the old file. Replace overwrites it. Rename takes the
// first free " n" suffix: with 1 to 3 taken, the copy lands at "report 4.txt".
INSTANTIATE_TEST_SUITE_P(
    Cases, DuplicateAction,
    ::testing::Values(
        DupeCase{"StandardFree", kDupActionStandard, {}, kNoErr, "report.txt"},
        DupeCase{"StandardTaken", kDupActionStandard, {"report.txt"}, kErrNameTaken, ""},
        DupeCase{"ReplaceFree", kDupActionReplace, {}, kNoErr, "report.txt"},
        DupeCase{"ReplaceTaken", kDupActionReplace, {"report.txt"}, kNoErr, "report.txt"},
        DupeCase{"RenameFree", kDupActionRename, {}, kNoErr, "report.txt"},
        DupeCase{"RenameTaken", kDupActionRename, {"report.txt"}, kNoErr, "report 1.txt"},
        DupeCase{"RenameThreeTaken",
                 kDupActionRename,
                 {"report.txt", "report 1.txt", "report 2.txt", "report 3.txt"},
                 kNoErr,
                 "report 4.txt"},
        DupeCase{"RenameAllNineTaken", kDupActionRename, AllNine(), kErrNameTaken, ""}),
    [](const auto& test) { return std::string(test.param.name); });

// What an interrupted replace left beside the destination name is put right
// by the next replace of that name: a half-made copy or the rest of an old
// object under the swap name is removed, an older version's ".DeleteMe" is
// removed, and an old object set aside where the file system could not
// exchange comes back when the destination name is empty. Leftovers of
// another name are left alone.
struct LeftoverCase {
    const char* name;
    std::vector<std::string> existing;  // in dst beforehand, holding "old"
    std::vector<std::string> after;     // what dst holds after the replace
};

class ReplaceLeftovers : public ObjectCopyTest,
                         public ::testing::WithParamInterface<LeftoverCase> {};

// The source holds "new" and every leftover holds "old"; the replace must succeed whatever
// leftovers lie beside the name.
TEST_P(ReplaceLeftovers, AreClearedAndNeverBlockTheReplace) {
    WriteFile(dir / "src/report.txt", "new");
    for (const std::string& name : GetParam().existing) {
        WriteFile(dir / "dst/" + name, "old");
    }
    // ASSERT because the listing and content checks below mean nothing after a failed copy.
    ASSERT_EQ(Copy(dir / "src/report.txt", dir / "dst", kDupActionReplace), kNoErr);
    // Compared in full, so a leftover that was not cleared, or an extra file that was made, fails
    // the case.
    EXPECT_EQ(List(dir / "dst"), GetParam().after);
    EXPECT_EQ(ReadFile(dir / "dst/report.txt"), "new");
}

// The leftovers ".zv-swap-report.txt" and ".zv-old-report.txt" belong to "report.txt" and are
// resolved. In the last case the ".zv-*-other" entries belong to another name and stay, listed in
// sorted order.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceLeftovers,
    ::testing::Values(
        LeftoverCase{"DeleteMeBesideTheName", {"report.txt", ".DeleteMe"}, {"report.txt"}},
        LeftoverCase{"HalfMadeCopy", {"report.txt", ".zv-swap-report.txt"}, {"report.txt"}},
        LeftoverCase{"HalfMadeFirstCopy", {".zv-swap-report.txt"}, {"report.txt"}},
        LeftoverCase{
            "OldSetAsideAfterItsReplacement", {"report.txt", ".zv-old-report.txt"}, {"report.txt"}},
        LeftoverCase{"OldSetAsideAndNameEmpty", {".zv-old-report.txt"}, {"report.txt"}},
        LeftoverCase{"LeftoversOfAnotherName",
                     {"report.txt", ".zv-swap-other", ".zv-old-other"},
                     {".zv-old-other", ".zv-swap-other", "report.txt"}}),
    [](const auto& test) { return std::string(test.param.name); });

// Where the file system cannot exchange two objects, the old one is renamed
// aside first and the new one takes its name; if that second rename fails,
// the old one gets its name back and the new copy goes.
TEST_F(ObjectCopyTest, ReplaceWithoutExchangeRenamesTheOldObjectAsideFirst) {
    WriteFile(dir / "src/report.txt", "new");
    WriteFile(dir / "dst/report.txt", "old");
    // The exchange is made to report it is unimplemented, which forces the rename-aside path.
    FaultInjection::Arm(PlatformOp::FSExchangeObjects, 1, kErrUnimplemented);
    // The first rename sets the old file aside. The second, which would give the new copy the
    // destination name, fails, so the engine must undo the first.
    FaultInjection::Arm(PlatformOp::FSRenameUnicode, 2, kInjected);
    EXPECT_EQ(Copy(dir / "src/report.txt", dir / "dst", kDupActionReplace), kInjected);
    // Only "report.txt" is left, and it is the old file: the aside name is gone and the
    // half-placed copy was removed.
    EXPECT_EQ(List(dir / "dst"), std::vector<std::string>{"report.txt"});
    EXPECT_EQ(ReadFile(dir / "dst/report.txt"), "old");

    // Clears the fired rename fault before the second run arms only the exchange again.
    FaultInjection::Reset();
    FaultInjection::Arm(PlatformOp::FSExchangeObjects, 1, kErrUnimplemented);
    EXPECT_EQ(Copy(dir / "src/report.txt", dir / "dst", kDupActionReplace), kNoErr);
    // Only the exchange fault fired, so both renames of the fallback went through and the copy
    // replaced the file.
    EXPECT_EQ(FaultInjection::FiredCount(), 1u);
    EXPECT_EQ(List(dir / "dst"), std::vector<std::string>{"report.txt"});
    EXPECT_EQ(ReadFile(dir / "dst/report.txt"), "new");
}

struct UniqueCase {
    std::string name;
    std::string expected;
};

class UniqueName : public ObjectCopyTest, public ::testing::WithParamInterface<UniqueCase> {};

// GetUniqueName is called on the empty "dst" folder, so the first candidate, " 1", is always free
// and shows where the digit goes.
TEST_P(UniqueName, PutsTheDigitBeforeTheLastInnerDot) {
    FSRef folder = Ref(dir / "dst");
    HFSUniStr255 name = Name(GetParam().name);
    ASSERT_EQ(GetUniqueName(&folder, &name), kNoErr);
    char utf8[1024];
    ASSERT_EQ(HFSUniStr255ToUtf8(&name, utf8, sizeof utf8), kNoErr);
    EXPECT_EQ(std::string(utf8), GetParam().expected);
}

// A leading dot is not an inner dot, so ".profile" gets the digit at its end. "a.b.c" splits at
// its last dot. A trailing dot keeps the digit before it. 253 characters plus " 1" fills the 255
// an HFSUniStr255 can hold, while 254 plus two would overflow, so the name stays as it is and the
// call still returns kNoErr.
INSTANTIATE_TEST_SUITE_P(
    Names, UniqueName,
    ::testing::Values(UniqueCase{"report.txt", "report 1.txt"}, UniqueCase{"notes", "notes 1"},
                      UniqueCase{".profile", ".profile 1"}, UniqueCase{"a.b.c", "a.b 1.c"},
                      UniqueCase{"x.", "x 1."},
                      UniqueCase{std::string(253, 'n'), std::string(253, 'n') + " 1"},
                      // No room for " 1": the name stays.
                      UniqueCase{std::string(254, 'n'), std::string(254, 'n')}));

// With no room for a suffix, GetUniqueName leaves the name unchanged, it is still taken, and the
// rename-mode copy fails with kErrNameTaken instead of overwriting the existing file.
TEST_F(ObjectCopyTest, RenameOfANameWithNoRoomLeftFailsWithNameTaken) {
    const std::string longName(254, 'q');
    WriteFile(dir / "src/" + longName, "new");
    WriteFile(dir / "dst/" + longName, "old");
    EXPECT_EQ(Copy(dir / "src/" + longName, dir / "dst", kDupActionRename), kErrNameTaken);
    EXPECT_EQ(List(dir / "dst").size(), 1u);
}

// ----------------------------------------------------------------------------
// Where the copy may go

TEST_F(ObjectCopyTest, AFolderIsNeverCopiedIntoItself) {
    MakeDir(dir / "src/a");
    MakeDir(dir / "src/a/b");
    WriteFile(dir / "src/a/f", "f");
    // "via" leads into src/a, so "via/b" names a folder inside the source under a path that does
    // not start with "src"; the check must compare objects, not path strings.
    MakeLink(dir / "src/a", dir / "via");  // a way in through a link
    const Snapshot before = Snap(dir / "src");
    // Every destination inside the source is tried with all three duplicate actions, and each must
    // be refused before the source changes in any way.
    for (const std::string& into : {dir / "src", dir / "src/a", dir / "src/a/b", dir / "via/b"}) {
        for (std::uint32_t dupe : {kDupActionStandard, kDupActionReplace, kDupActionRename}) {
            EXPECT_EQ(Copy(dir / "src", into, dupe, "copy"), kErrDestInsideSource) << into;
            EXPECT_EQ(Diff(before, Snap(dir / "src")), "") << into;
        }
    }
    // A sibling whose name merely starts the same is not inside.
    MakeDir(dir / "src2");
    // "src2" begins with "src", so a plain string-prefix test would refuse this copy wrongly.
    EXPECT_EQ(Copy(dir / "src", dir / "src2"), kNoErr);
}

TEST_F(ObjectCopyTest, ReplacingTheSourceOrWhatHoldsItIsRefused) {
    // Setting such an object aside would make the copy read what it writes
    // and then delete the original.
    BuildThreeLevels(dir / "src/top");
    const Snapshot before = Snap(dir / "src");
    struct Case {
        std::string source, destDir;
        const char* name;
    };
    // In order: the source replacing itself; a file replacing itself; a folder replacing "top",
    // which holds it; a file replacing "a", its own parent. In each case the object being replaced
    // is the source or holds it.
    for (const Case& c : {Case{dir / "src/top", dir / "src", "top"},
                          Case{dir / "src/top/f0", dir / "src/top", "f0"},
                          Case{dir / "src/top/a/b", dir / "src", "top"},
                          Case{dir / "src/top/a/f1", dir / "src/top", "a"}}) {
        EXPECT_EQ(Copy(c.source, c.destDir, kDupActionReplace, c.name), kErrDestInsideSource)
            << c.source;
        EXPECT_EQ(Diff(before, Snap(dir / "src")), "") << c.source;
    }
}

TEST_F(ObjectCopyTest, AnotherVolumeOnTheWayUpDoesNotEndTheInsideCheck) {
    // A file system can be mounted inside the source: the first comparison
    // answering "different volumes" must not pass a destination inside it.
    MakeDir(dir / "src/mnt");
    FSRef src = Ref(dir / "src");
    FSRef mnt = Ref(dir / "src/mnt");
    {
        // Only the first comparison reports different volumes; the check must go on to the next
        // one up, where it reaches src, and refuse.
        ScopedFault fault(PlatformOp::FSCompareFSRefs, 1, kErrDifferentVolumes);
        EXPECT_EQ(CheckForDestInsideSrc(&src, &mnt), kErrDestInsideSource);
    }
    FSRef other = Ref(dir / "dst");
    // With no fault armed, a folder outside the source passes the check.
    EXPECT_EQ(CheckForDestInsideSrc(&src, &other), kNoErr);
}

TEST_F(ObjectCopyTest, AFolderThatCannotBeReadInFullFailsTheCopy) {
    // "Access denied" while enumerating would skip the rest of the folder: a
    // copy that is not complete is never reported as a success.
    BuildThreeLevels(dir / "src/top");
    // The second bulk catalog read fails, partway through enumerating the tree.
    FaultInjection::Arm(PlatformOp::FSGetCatalogInfoBulk, 2, kErrAccessDenied);
    // The failure is reported as the copy's status, and the part of the tree already copied is
    // removed.
    EXPECT_EQ(Copy(dir / "src/top", dir / "dst"), kErrAccessDenied);
    // Cleared before dst is inspected, so the armed fault cannot touch the check below.
    FaultInjection::Reset();
    EXPECT_TRUE(List(dir / "dst").empty());
}

TEST_F(ObjectCopyTest, AFileAsDestinationFolderGivesNotAFolder) {
    WriteFile(dir / "src/f", "f");
    WriteFile(dir / "plain", "p");
    // Both a file source and a folder source are refused when the destination names a file, and
    // the file is left as it was.
    EXPECT_EQ(Copy(dir / "src/f", dir / "plain"), kErrNotAFolder);
    EXPECT_EQ(Copy(dir / "src", dir / "plain"), kErrNotAFolder);
    EXPECT_EQ(ReadFile(dir / "plain"), "p");
}

TEST_F(ObjectCopyTest, NullArguments) {
    FSRef ref = Ref(dir / "src");
    // A null source or a null destination each gives kErrParam.
    EXPECT_EQ(FSCopyObject(nullptr, &ref, 0, 0, 0, nullptr, false, false, nullptr, nullptr, nullptr,
                           nullptr),
              kErrParam);
    EXPECT_EQ(FSCopyObject(&ref, nullptr, 0, 0, 0, nullptr, false, false, nullptr, nullptr, nullptr,
                           nullptr),
              kErrParam);
}

// ----------------------------------------------------------------------------
// Levels and order

// top/{f0, a/{f1, b/{f2}}}
void BuildThreeLevels(const std::string& top) {
    // Six objects: folders top, a and b, and one file at each level. The copied top's children are
    // level 0, a's children level 1 and b's child level 2.
    MakeDir(top);
    WriteFile(top + "/f0", "0");
    MakeDir(top + "/a");
    WriteFile(top + "/a/f1", "1");
    MakeDir(top + "/a/b");
    WriteFile(top + "/a/b/f2", "2");
}

struct LevelCase {
    std::uint32_t maxLevels;
    std::vector<std::string> expected;  // every path of the copy
};

class LevelLimit : public ObjectCopyTest, public ::testing::WithParamInterface<LevelCase> {};

// Snap keys are paths relative to the copy, with "." for the top itself; the expected lists follow
// the order Snap yields them.
TEST_P(LevelLimit, StopsFillingFoldersBelowTheLimit) {
    BuildThreeLevels(dir / "src/top");
    ASSERT_EQ(Copy(dir / "src/top", dir / "dst", kDupActionStandard, nullptr, GetParam().maxLevels),
              kNoErr);
    std::vector<std::string> paths;
    for (const auto& [rel, entry] : Snap(dir / "dst/top")) {
        paths.push_back(rel);
    }
    EXPECT_EQ(paths, GetParam().expected);
}

// 0 copies every level. 1 copies only top's own children, so "a" is made but stays empty. 2 also
// fills a, leaving b empty. 3 equals 0 because the tree has only three levels.
INSTANTIATE_TEST_SUITE_P(
    Limits, LevelLimit,
    ::testing::Values(LevelCase{0, {".", "a", "a/b", "a/b/f2", "a/f1", "f0"}},
                      LevelCase{1, {".", "a", "f0"}}, LevelCase{2, {".", "a", "a/b", "a/f1", "f0"}},
                      LevelCase{3, {".", "a", "a/b", "a/b/f2", "a/f1", "f0"}}));

struct Visit {
    std::string path;
    std::uint32_t level;
};

// Records each visited object's path and level. It hands the status back unchanged, so it never
// alters the result of the copy.
OSErr RecordVisit(bool, std::uint32_t level, OSErr status, FSCatalogInfo*, const FSRef* ref,
                  const FSSpec*, const HFSUniStr255*, void* data) {
    static_cast<std::vector<Visit>*>(data)->push_back({PathOf(ref), level});
    return status;
}

// True only for paths strictly below the folder. The "folder/" prefix keeps "src2" from counting
// as inside "src", and the folder itself is not inside.
bool IsInside(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() && path.compare(0, folder.size() + 1, folder + "/") == 0;
}

// Twelve objects, the top included. Filter calls reach only the copier's view, so the order is
// checked from the visit sequence alone.
TEST_F(ObjectCopyTest, FoldersAreFilledDepthFirst) {
    // top/{x/{x1/{x1f}, xf}, y/{y1/{y1f}, yf}, z/{zf}, tf}
    const std::string top = dir / "src/top";
    MakeDir(top);
    for (const char* folder : {"x", "x/x1", "y", "y/y1", "z"}) {
        MakeDir(top + "/" + folder);
    }
    for (const char* file : {"x/x1/x1f", "x/xf", "y/y1/y1f", "y/yf", "z/zf", "tf"}) {
        WriteFile(top + "/" + file, file);
    }
    std::vector<Visit> visits;
    ASSERT_EQ(Copy(top, dir / "dst", kDupActionStandard, nullptr, 0, RecordVisit, &visits), kNoErr);
    ASSERT_EQ(visits.size(), 12u);
    const std::string copy = dir / "dst/top";
    EXPECT_EQ(visits[0].path, copy);
    EXPECT_EQ(visits[0].level, 0u);

    // Reports a missing path and returns visits.size(), so the ordering checks that use it fail
    // instead of reading past the end.
    auto indexOf = [&](const std::string& path) {
        for (std::size_t i = 0; i < visits.size(); ++i) {
            if (visits[i].path == path) {
                return i;
            }
        }
        ADD_FAILURE() << "not visited: " << path;
        return visits.size();
    };
    std::vector<std::string> folders;
    for (const Visit& v : visits) {
        if (std::filesystem::is_directory(std::filesystem::symlink_status(v.path))) {
            folders.push_back(v.path);
        }
        // Children of the top folder are level 0, theirs level 1, and so on.
        if (v.path != copy) {
            // Counts the slashes after "copy/": "x" gives 0, "x/x1" gives 1 and "x/x1/x1f" gives
            // 2, matching the level the engine passes.
            const auto depth =
                std::count(v.path.data() + copy.size() + 1, v.path.data() + v.path.size(), '/');
            EXPECT_EQ(v.level, static_cast<std::uint32_t>(depth)) << v.path;
        }
    }
    for (const std::string& folder : folders) {
        // A folder's own children are handled in one pass, after the folder.
        std::vector<std::size_t> children;
        for (std::size_t i = 0; i < visits.size(); ++i) {
            const std::string& p = visits[i].path;
            // Having no further slash after "folder/" means a direct child, not a deeper
            // descendant.
            if (IsInside(p, folder) && p.find('/', folder.size() + 1) == std::string::npos) {
                children.push_back(i);
                EXPECT_GT(i, indexOf(folder)) << p;
            }
        }
        if (!children.empty()) {
            // The indices of the direct children must be consecutive. Top's four children x, y, z
            // and tf, for example, must be four visits in a row.
            EXPECT_EQ(children.back() - children.front() + 1, children.size()) << folder;
        }
    }
    for (const std::string& p : folders) {
        for (const std::string& q : folders) {
            // Of two sibling folders, the one made first is filled completely
            // before anything goes into the other.
            const bool siblings = p != q && std::filesystem::path(p).parent_path() ==
                                                std::filesystem::path(q).parent_path();
            // Each sibling pair is checked once, with p being the one visited first.
            if (!siblings || indexOf(p) > indexOf(q)) {
                continue;
            }
            // The starting values let an empty folder pass: lastInP stays 0 and firstInQ stays
            // past the end.
            std::size_t lastInP = 0;
            std::size_t firstInQ = visits.size();
            for (std::size_t i = 0; i < visits.size(); ++i) {
                if (IsInside(visits[i].path, p)) {
                    lastInP = std::max(lastInP, i);
                }
                if (IsInside(visits[i].path, q)) {
                    firstInQ = std::min(firstInQ, i);
                }
            }
            EXPECT_LT(lastInP, firstInQ) << p << " before " << q;
        }
    }
}

// ----------------------------------------------------------------------------
// Busy mark and drop boxes

struct BusyProbe {
    // Path of the copied top folder; calls for it are skipped.
    std::string top;
    // Calls for objects below the top. The two flags are ANDed on every call, and the remaining
    // fields keep the values seen at the last call.
    int checked = 0;
    bool busyEveryTime = true;
    bool notBusyEveryTime = true;
    UTCDateTime createDate{};
    unsigned mode = 0;
    unsigned uid = 0;
};

// Run for each copied object. It samples the top folder's mark, creation date, mode and owner
// while that folder is still being filled.
OSErr ProbeTop(bool, std::uint32_t, OSErr status, FSCatalogInfo*, const FSRef* ref, const FSSpec*,
               const HFSUniStr255*, void* data) {
    auto* probe = static_cast<BusyProbe*>(data);
    if (PathOf(ref) == probe->top) {
        return status;  // the top folder itself: its children are not there yet
    }
    ++probe->checked;
    // The top folder counts as marked busy only while this extended attribute is present on it.
    const bool busy = HasXattr(probe->top, "user.zorvane\xC0.busy");
    probe->busyEveryTime = probe->busyEveryTime && busy;
    probe->notBusyEveryTime = probe->notBusyEveryTime && !busy;
    FSRef top = Ref(probe->top);
    FSCatalogInfo info{};
    // The status is not checked; if the call fails, createDate stays zero and the date comparisons
    // fail.
    FSGetCatalogInfo(&top, kCatInfoCreateDate, &info, nullptr, nullptr, nullptr);
    probe->createDate = info.createDate;
    probe->mode = ModeOf(probe->top);
    probe->uid = Snap(probe->top).at(".").uid;
    return status;
}

// Built from local calendar time through mktime, with tm_isdst -1 so that mktime chooses daylight
// saving. The expected value therefore follows the machine's time zone, which the engine's busy
// date must match for the test to pass.
UTCDateTime ExpectedBusyDate() {
    struct tm local {};
    local.tm_year = 1946 - 1900;
    local.tm_mon = 1;
    local.tm_mday = 14;
    local.tm_hour = 0;
    local.tm_min = 34;
    local.tm_sec = 56;
    local.tm_isdst = -1;
    const time_t moment = mktime(&local);
    return UTCDateTimeFromTimespec(timespec{moment, 0});
}

TEST_F(ObjectCopyTest, ATopFolderIsBusyWhileItFillsAndGetsItsRealDataAfter) {
    BuildThreeLevels(dir / "src/top");
    // The source top is read-only, so the copy must still be able to fill its own copy of it.
    chmod((dir / "src/top").c_str(), 0555);
    if (geteuid() != 0) {
        GTEST_SKIP() << "giving files another owner needs root";
    }
    // A foreign owner in the source, so the owner seen during the copy can be told apart from the
    // final one.
    ASSERT_EQ(chown((dir / "src/top").c_str(), 1234, 5678), 0);
    BusyProbe probe;
    probe.top = dir / "dst/top";
    ASSERT_EQ(Copy(dir / "src/top", dir / "dst", kDupActionStandard, nullptr, 0, ProbeTop, &probe),
              kNoErr);
    // Five objects lie below the top: f0, a, f1, b and f2.
    EXPECT_EQ(probe.checked, 5);
    EXPECT_TRUE(probe.busyEveryTime);
    const UTCDateTime busy = ExpectedBusyDate();
    EXPECT_EQ(probe.createDate.lowSeconds, busy.lowSeconds);
    EXPECT_EQ(probe.createDate.highSeconds, busy.highSeconds);
    // Until it is complete the tree is the copier's alone: nobody else can
    // reach into it and swap a folder for a link.
    EXPECT_EQ(probe.mode, 0700u);
    EXPECT_EQ(probe.uid, geteuid());

    UTCDateTime cached{};
    // The same date is returned from the cache. A null out-pointer gives kErrParam.
    ASSERT_EQ(GetMagicBusyCreateDate(&cached), kNoErr);
    EXPECT_EQ(cached.lowSeconds, busy.lowSeconds);
    EXPECT_EQ(GetMagicBusyCreateDate(nullptr), kErrParam);

    // At the end the mark is gone, and the empty Diff shows that mode, owner and dates were all
    // taken from the source.
    EXPECT_FALSE(HasXattr(dir / "dst/top", "user.zorvane\xC0.busy"));
    EXPECT_EQ(Diff(Snap(dir / "src/top"), Snap(dir / "dst/top")), "");
}

TEST_F(ObjectCopyTest, ADropBoxGetsNoBusyMarkAndCopiesKeepOwnerRights) {
    BuildThreeLevels(dir / "src/top");
    chmod((dir / "src/top/f0").c_str(), 0444);
    chmod((dir / "src/top/a").c_str(), 0555);
    // Others may write and search but not read, which is what IsDropBox tests for below.
    chmod((dir / "dst").c_str(), 0773);  // others: write and search only
    BusyProbe probe;
    probe.top = dir / "dst/top";
    ASSERT_EQ(Copy(dir / "src/top", dir / "dst", kDupActionStandard, nullptr, 0, ProbeTop, &probe),
              kNoErr);
    EXPECT_GT(probe.checked, 0);
    // Inside a drop box the top folder is never marked busy.
    EXPECT_TRUE(probe.notBusyEveryTime);
    // The owner bits of copies in a drop box become rwx: 0444 turns into 0744 and 0555 into 0755,
    // while group and other bits are kept.
    EXPECT_EQ(ModeOf(dir / "dst/top/f0"), 0744u);
    EXPECT_EQ(ModeOf(dir / "dst/top/a"), 0755u);
    EXPECT_EQ(ReadFile(dir / "dst/top/a/b/f2"), "2");

    FSRef box = Ref(dir / "dst");
    bool isDropBox = false;
    EXPECT_EQ(IsDropBox(&box, &isDropBox), kNoErr);
    EXPECT_TRUE(isDropBox);
    chmod((dir / "dst").c_str(), 0777);
    EXPECT_EQ(IsDropBox(&box, &isDropBox), kNoErr);
    EXPECT_FALSE(isDropBox);
    FSRef file = Ref(dir / "src/top/f0");
    // A file is not a folder, so it cannot be a drop box.
    EXPECT_EQ(IsDropBox(&file, &isDropBox), kErrNotAFolder);
}

// ----------------------------------------------------------------------------
// A whole tree, kept exactly

TEST_F(ObjectCopyTest, AMixedTreeIsKeptExactlyAndLinksAreNeverFollowed) {
    const std::string top = dir / "src/top";
    MakeDir(top, 0750);
    MakeDir(dir / "outside");
    WriteFile(dir / "outside/secret", "not to be copied");
    WriteFile(top + "/plain", RandomBytes(300000, 5), 0640);
    WriteFile(top + "/empty", "", 0600);
    // Even a file with no permission bits must be read and copied.
    WriteFile(top + "/nomode", "x", 0000);
    WriteFile(top + "/setuid", "#!/bin/true\n", 0755);
    if (geteuid() != 0) {
        GTEST_SKIP() << "giving files another owner needs root";
    }
    ASSERT_EQ(chown((top + "/setuid").c_str(), 1000, 1000), 0);
    // Set after chown, since a change of owner can clear the setuid bit.
    ASSERT_EQ(chmod((top + "/setuid").c_str(), 04755), 0);
    SetXattr(top + "/plain", "user.one", "1");
    SetXattr(top + "/plain", "user.two", RandomBytes(2000, 8));
    MakeDir(top + "/readonly", 0555);
    // Opened up only so entries can be added, then set back to 0555; the copy must fill a folder
    // that ends up read-only.
    chmod((top + "/readonly").c_str(), 0755);
    WriteFile(top + "/readonly/inner", "inner", 0444);
    MakeDir(top + "/readonly/deeper");
    WriteFile(top + "/readonly/deeper/leaf", "leaf");
    chmod((top + "/readonly").c_str(), 0555);
    SetXattr(top + "/readonly", "user.folderfork", "on a folder");
    // Links to a folder and a file outside the tree, a relative link and a dangling one. The empty
    // Diff requires each to come through as a link, never as its target.
    MakeLink(dir / "outside", top + "/to-outside");
    MakeLink(dir / "outside/secret", top + "/to-secret");
    MakeLink("../plain", top + "/relative");
    MakeLink("/nonexistent", top + "/dangling");
    MakeDir(top + "/emptydir", 0700);
    WriteFile(top + "/locked", "locked");
    // Locking may not be supported here; the result decides what the copy is expected to show.
    const bool lockable = SetLocked(top + "/locked", true);
    SetMtime(top + "/plain", 1234567890, 987654321);
    // Sets the time of the link itself, which the copy must keep as well.
    SetMtime(top + "/to-secret", 1111111111, 0);
    SetMtime(top + "/readonly/deeper", 1300000000, 5);
    SetMtime(top + "/readonly", 1310000000, 5);
    // Folder times are set last, innermost first, so that adding entries cannot change them
    // afterwards.
    SetMtime(top, 1320000000, 5);
    const Snapshot before = Snap(top);

    // Replace with nothing in the way behaves as a plain copy.
    ASSERT_EQ(Copy(top, dir / "dst", kDupActionReplace), kNoErr);
    EXPECT_EQ(Diff(before, Snap(dir / "dst/top")), "");
    EXPECT_EQ(Diff(before, Snap(top)), "");
    EXPECT_EQ(IsLocked(dir / "dst/top/locked"), lockable);
    // Nothing but the copy is left in dst, such as a swap or aside name.
    EXPECT_EQ(List(dir / "dst"), (std::vector<std::string>{"top"}));
}

TEST_F(ObjectCopyTest, ALinkAsTheSourceIsCopiedAsALink) {
    MakeDir(dir / "src/folder");
    WriteFile(dir / "src/folder/inside", "x");
    MakeLink(dir / "src/folder", dir / "src/link");
    ASSERT_EQ(Copy(dir / "src/link", dir / "dst"), kNoErr);
    // The copy is a link to the same target; the folder's contents are not copied.
    EXPECT_EQ(Diff(Snap(dir / "src/link"), Snap(dir / "dst/link")), "");
}

// ----------------------------------------------------------------------------
// Failures

OSErr AcceptEverything(bool, std::uint32_t, OSErr, FSCatalogInfo*, const FSRef*, const FSSpec*,
                       const HFSUniStr255*, void*) {
    // Swallows every status, which shows that a filter cannot turn a failed write into success.
    return kNoErr;
}

OSErr RejectSecond(bool, std::uint32_t, OSErr status, FSCatalogInfo*, const FSRef*, const FSSpec*,
                   const HFSUniStr255*, void* data) {
    int* calls = static_cast<int*>(data);
    // Rejects the second call with its own status and passes every other status through.
    return ++*calls == 2 ? -2001 : status;
}

TEST_F(ObjectCopyTest, AFailedChildEndsTheCopyReportsItAndLeavesNothing) {
    BuildThreeLevels(dir / "src/top");
    for (CopyFilterProc filter : {static_cast<CopyFilterProc>(nullptr), AcceptEverything}) {
        // The second data write fails, partway through the tree.
        FaultInjection::Arm(PlatformOp::FSWriteFork, 2, kInjected);
        // The injected status is returned whether there is no filter or one that answers kNoErr.
        EXPECT_EQ(Copy(dir / "src/top", dir / "dst", kDupActionStandard, nullptr, 0, filter),
                  kInjected);
        FaultInjection::Reset();
        // The partial copy is removed in both runs.
        EXPECT_TRUE(List(dir / "dst").empty());
    }
}

TEST_F(ObjectCopyTest, AFilterStatusEndsTheCopyAndLeavesNothing) {
    BuildThreeLevels(dir / "src/top");
    int calls = 0;
    EXPECT_EQ(
        Copy(dir / "src/top", dir / "dst", kDupActionStandard, nullptr, 0, RejectSecond, &calls),
        -2001);
    // Exactly two calls: the copy stops at the first rejection and makes no further filter calls.
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(List(dir / "dst").empty());

    WriteFile(dir / "src/single", "s");
    // Starting at 1 makes the single file's only call the second one, so that call is rejected.
    calls = 1;
    EXPECT_EQ(
        Copy(dir / "src/single", dir / "dst", kDupActionStandard, nullptr, 0, RejectSecond, &calls),
        -2001);
    // Even a one-object copy rejected by its filter leaves nothing behind.
    EXPECT_TRUE(List(dir / "dst").empty());
}

}  // namespace
