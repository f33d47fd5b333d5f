// Folder tests and creation, file-name trees, their release and the mirrored
// deletion.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "filelib/CFile.h"
#include "filelib_fixture.h"
#include "platform/fault_injection.h"
#include "platform/files.h"

using namespace filelib_test;
using zrLib::File::CFile;
using Node = CFile::stFnameList;

namespace {

class TreeTest : public FileLibTest {};

// The cases share one folder and run in order, so later ones see what earlier ones made: "a/new/"
// succeeds only because the "a/b/c/" case already made cwd/a, while "rel/sub/" fails and leaves
// nothing because its first level "rel" is missing.
TEST_F(TreeTest, CheckDirectory) {
    WriteFile(cwd + "/file", "");
    struct Case {
        const char* label;
        std::string path;
        bool create;
        bool result;
        std::vector<std::string> folders;  // must exist afterwards
        std::vector<std::string> absent;   // must not exist afterwards
    };
    const Case cases[] = {
        {"existing folder", cwd, false, true, {cwd}, {}},
        {"existing folder with /", cwd + "/", false, true, {cwd}, {}},
        {"existing file", cwd + "/file", true, false, {}, {}},
        {"missing, no create", cwd + "/m/n/", false, false, {}, {cwd + "/m"}},
        {"trailing / makes every level",
         cwd + "/a/b/c/",
         true,
         true,
         {cwd + "/a", cwd + "/a/b", cwd + "/a/b/c"},
         {}},
        {"no trailing /: the last is a file name",
         cwd + "/x/y/z",
         true,
         true,
         {cwd + "/x", cwd + "/x/y"},
         {cwd + "/x/y/z"}},
        {"below a file", cwd + "/file/sub/", true, false, {}, {}},
        {"relative, first level missing", "rel/sub/", true, false, {}, {cwd + "/rel"}},
        {"relative, first level present", "a/new/", true, true, {cwd + "/a/new"}, {}},
        {"empty", "", true, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case checks both the answer and which folders exist afterwards, so a call that
        // answers right but creates too much or too little still fails.
        EXPECT_EQ(CFile::CheckDirectory(c.path.c_str(), c.create), c.result);
        for (const std::string& f : c.folders) {
            EXPECT_TRUE(IsFolder(f)) << f;
        }
        for (const std::string& f : c.absent) {
            EXPECT_FALSE(Exists(f)) << f;
        }
    }
}

TEST_F(TreeTest, CheckDirectoryKeepsWhatItMadeBeforeAFailure) {
    // The second FSCreateDirectoryUnicode call fails: for p/q/r/ the first call makes p, so q is
    // the one refused and r is never tried.
    FaultInjection::Arm(PlatformOp::FSCreateDirectoryUnicode, 2, kErrDiskFull);
    EXPECT_FALSE(CFile::CheckDirectory((cwd + "/p/q/r/").c_str(), true));
    // Reset before the checks so the retry below creates q and r normally and shows that the
    // leftover p does not block a second attempt.
    FaultInjection::Reset();
    EXPECT_TRUE(IsFolder(cwd + "/p"));
    EXPECT_FALSE(Exists(cwd + "/p/q"));
    EXPECT_TRUE(CFile::CheckDirectory((cwd + "/p/q/r/").c_str(), true));
    EXPECT_TRUE(IsFolder(cwd + "/p/q/r"));
}

// A relative name is looked up differently by the two calls: IsDirectory finds "only-in-app",
// which exists only in the application folder, while DeleteFile below removes the copy in the
// current folder.
TEST_F(TreeTest, IsDirectoryAndDeleteFile) {
    std::filesystem::create_directories(app + "/only-in-app");
    std::filesystem::create_directories(cwd + "/dir");
    WriteFile(cwd + "/file", "");
    EXPECT_TRUE(CFile::IsDirectory("only-in-app"));
    EXPECT_TRUE(CFile::IsDirectory((cwd + "/dir").c_str()));
    EXPECT_FALSE(CFile::IsDirectory((cwd + "/file").c_str()));
    EXPECT_FALSE(CFile::IsDirectory((cwd + "/none").c_str()));

    WriteFile(app + "/twice", "");
    WriteFile(cwd + "/twice", "");
    EXPECT_TRUE(CFile::DeleteFile("twice")) << "resolved directly, not in the application folder";
    EXPECT_TRUE(Exists(app + "/twice"));
    EXPECT_FALSE(Exists(cwd + "/twice"));
    WriteFile(cwd + "/dir/inside", "");
    // A folder holding a file is refused, and a missing path is refused too.
    EXPECT_FALSE(CFile::DeleteFile((cwd + "/dir").c_str()));
    EXPECT_FALSE(CFile::DeleteFile((cwd + "/none").c_str()));
}

// Relative paths of a tree, keyed by full path.
void Collect(const Node* node, std::map<std::string, std::string>* out) {
    // Siblings are walked in a loop and children by recursion; the map is keyed by full path so
    // the tree's order does not matter. The value rebuilds the relative name: m_szRelDir "./abc/"
    // plus last component "x.txt" gives "./abc/x.txt", and folders get a trailing "/".
    for (; node != nullptr; node = node->m_pNext) {
        std::string path = node->m_szPath;
        std::string last = path.substr(path.rfind('/') + 1);
        (*out)[path] = std::string(node->m_szRelDir) + last + (node->m_bIsDirectory ? "/" : "");
        Collect(node->m_pChild, out);
    }
}

// Counts every node reachable through m_pChild and m_pNext, the starting node and its siblings
// included.
int CountNodes(const Node* node) {
    int count = 0;
    for (; node != nullptr; node = node->m_pNext) {
        count += 1 + CountNodes(node->m_pChild);
    }
    return count;
}

TEST_F(TreeTest, FileTreeOfAFolder) {
    std::string src = cwd + "/abc";
    std::filesystem::create_directories(src + "/sub/deeper");
    std::filesystem::create_directories(src + "/empty");
    WriteFile(src + "/x.txt", "");
    WriteFile(src + "/.hidden", "");
    WriteFile(src + "/sub/y.txt", "");
    for (int i = 0; i < 25; ++i) {  // more than two batches
        WriteFile(src + "/sub/deeper/n" + std::to_string(i), "");
    }
    std::filesystem::create_symlink(src + "/sub", src + "/link");
    Node* tree = CFile::GetFileTree(src.c_str());
    ASSERT_NE(tree, nullptr);
    EXPECT_TRUE(tree->m_bIsDirectory);
    // The five direct children are x.txt, .hidden, empty, sub and link, so names with a leading
    // dot are listed.
    EXPECT_EQ(tree->m_nChildNum, 5);
    std::map<std::string, std::string> rel;
    Collect(tree, &rel);
    EXPECT_EQ(rel[src], "./abc/");
    EXPECT_EQ(rel[src + "/x.txt"], "./abc/x.txt");
    EXPECT_EQ(rel[src + "/.hidden"], "./abc/.hidden");
    EXPECT_EQ(rel[src + "/empty"], "./abc/empty/");
    EXPECT_EQ(rel[src + "/link"], "./abc/link") << "a link is listed, not followed";
    EXPECT_EQ(rel[src + "/sub/y.txt"], "./abc/sub/y.txt");
    EXPECT_EQ(rel[src + "/sub/deeper/n24"], "./abc/sub/deeper/n24");
    // One root, its five children, sub's two entries (y.txt and deeper) and the 25 files in deeper
    // make 33; since the link is not followed, sub's entries are not counted twice.
    EXPECT_EQ(rel.size(), 1u + 5u + 2u + 25u);
    // Each direct child points back to the root, and its stored m_Ref names the same object as a
    // ref made afresh from its m_szPath.
    for (const Node* child = tree->m_pChild; child != nullptr; child = child->m_pNext) {
        EXPECT_EQ(child->m_pParent, tree);
        FSRef again{};
        ASSERT_EQ(FSPathMakeRef(child->m_szPath, &again, nullptr), kNoErr);
        EXPECT_EQ(FSCompareFSRefs(&again, &child->m_Ref), kNoErr);
    }
    // With no callback the call only frees the nodes.
    CFile::DeleteFnameList(tree, nullptr);
}

// GetFileTree answers with a node even for a missing path: a single non-folder node with no
// children, like a plain file.
TEST_F(TreeTest, FileTreeEdgeCases) {
    std::filesystem::create_directories(cwd + "/empty");
    std::filesystem::create_directories(cwd + "/slash");
    WriteFile(cwd + "/slash/a", "");
    WriteFile(cwd + "/file", "");
    struct Case {
        std::string path;
        bool isDirectory;
        int children;
    };
    const Case cases[] = {
        {cwd + "/file", false, 0},
        {cwd + "/missing", false, 0},
        {cwd + "/empty", true, 0},
        {cwd + "/slash/", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Node* tree = CFile::GetFileTree(c.path.c_str());
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(tree->m_bIsDirectory, c.isDirectory);
        EXPECT_EQ(tree->m_nChildNum, c.children);
        EXPECT_EQ(CountNodes(tree), 1 + c.children);
        EXPECT_STREQ(tree->m_szRelDir, "./");
        if (c.children > 0) {
            // With the trailing slash the root's last component is empty, so the child's relative
            // folder is "./" plus "" plus "/".
            EXPECT_STREQ(tree->m_pChild->m_szRelDir, ".//") << "the empty last component";
        }
        CFile::DeleteFnameList(tree, nullptr);
    }
}

// A hand-made tree R { A { A1 }, B } with a controlled order.
Node* MakeNode(const std::string& path, bool folder, Node* parent) {
    auto* node = new Node{};
    std::strcpy(node->m_szPath, path.c_str());
    node->m_bIsDirectory = folder;
    node->m_pParent = parent;
    // Nodes get the same relative folders GetFileTree gives: the root "./", a child its parent's
    // relative folder plus the parent's last component and "/", so a child of ".../R" gets "./R/".
    std::strcpy(node->m_szRelDir, parent == nullptr ? "./" : "");
    if (parent != nullptr) {
        std::string p = parent->m_szPath;
        std::string rel = std::string(parent->m_szRelDir) + p.substr(p.rfind('/') + 1) + "/";
        std::strcpy(node->m_szRelDir, rel.c_str());
        // Walking to the end of the chain appends, so children keep the order in which they are
        // made.
        Node** slot = &parent->m_pChild;
        while (*slot != nullptr) {
            slot = &(*slot)->m_pNext;
        }
        *slot = node;
        ++parent->m_nChildNum;
    }
    return node;
}

Node* MakeSampleTree(const std::string& src) {
    // The tree is R holding folder A (with file A1) and then file B.
    Node* r = MakeNode(src, true, nullptr);
    Node* a = MakeNode(src + "/A", true, r);
    MakeNode(src + "/A/A1", false, a);
    MakeNode(src + "/B", false, r);
    return r;
}

// Record is a plain function pointer with no context, so it reaches the result vector through this
// global.
std::vector<std::string>* g_seen = nullptr;

void Record(Node* node) {
    std::string path = node->m_szPath;
    g_seen->push_back(path.substr(path.rfind('/') + 1));
    // Both links must already be cleared when a node reaches the callback.
    EXPECT_EQ(node->m_pChild, nullptr);
    EXPECT_EQ(node->m_pNext, nullptr);
}

TEST_F(TreeTest, DeleteFnameListOrder) {
    std::vector<std::string> seen;
    g_seen = &seen;
    CFile::DeleteFnameList(MakeSampleTree(cwd + "/R"), Record);
    g_seen = nullptr;
    // This pins the order: each node only after its children, B before its earlier sibling A, and
    // the root last.
    EXPECT_EQ(seen, (std::vector<std::string>{"A1", "B", "A", "R"}));
    CFile::DeleteFnameList(MakeSampleTree(cwd + "/R"), nullptr);  // the sanitizer checks leaks
    // A null tree must call nothing: g_seen is null here, so a call to Record would crash.
    CFile::DeleteFnameList(nullptr, Record);
}

// Runs fn on a thread with a small stack: a walk that recursed once per
// sibling would overflow it.
void RunOnSmallStack(void (*fn)(void*), void* arg) {
    // 512 KiB is small enough that 30000 nested calls, one per sibling, would not fit.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 512 * 1024);
    // Call carries fn and arg through pthread's single void* argument, because the thread body is
    // a captureless lambda converted to a function pointer.
    struct Call {
        void (*fn)(void*);
        void* arg;
    } call{fn, arg};
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attr,
                  [](void* p) -> void* {
                      auto* c = static_cast<Call*>(p);
                      c->fn(c->arg);
                      return nullptr;
                  },
                  &call),
              0);
    // Joining before returning keeps call, which lives on this stack, valid for the whole run of
    // the thread.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

// A root folder holding count entries, all files.
Node* MakeWideTree(const std::string& folder, int count) {
    // A tail pointer appends each child in constant time, so building 30000 siblings stays linear;
    // each child is a zeroed Node, so none is a folder.
    Node* root = MakeNode(folder, true, nullptr);
    Node* last = nullptr;
    std::string name = folder.substr(folder.rfind('/') + 1);
    for (int i = 0; i < count; ++i) {
        auto* node = new Node{};
        std::snprintf(node->m_szPath, sizeof node->m_szPath, "%s/%d", folder.c_str(), i);
        std::snprintf(node->m_szRelDir, sizeof node->m_szRelDir, "./%s/", name.c_str());
        node->m_pParent = root;
        (last == nullptr ? root->m_pChild : last->m_pNext) = node;
        last = node;
        ++root->m_nChildNum;
    }
    return root;
}

constexpr int kWide = 30000;

TEST_F(TreeTest, LongSiblingChainsDoNotGrowTheStack) {
    // Statics, because the callbacks are captureless lambdas and cannot reach locals.
    static int count;
    static int firstSeen;
    count = 0;
    firstSeen = -1;
    Node* wide = MakeWideTree(cwd + "/big", kWide);
    RunOnSmallStack(
        [](void* tree) {
            CFile::DeleteFnameList(static_cast<Node*>(tree), [](Node* n) {
                if (count++ == 0) {
                    std::string p = n->m_szPath;
                    firstSeen = std::stoi(p.substr(p.rfind('/') + 1));
                }
            });
        },
        wide);
    // kWide children plus the root itself.
    EXPECT_EQ(count, kWide + 1);
    EXPECT_EQ(firstSeen, kWide - 1) << "later siblings come first";

    // The mirrored deletion walks the same kind of chain.
    std::filesystem::create_directories(cwd + "/big");
    // Only the first and last files exist on disk; the entries in between are missing, and the
    // deletion must walk past them and still remove the folder.
    WriteFile(cwd + "/big/0", "");
    WriteFile(cwd + "/big/" + std::to_string(kWide - 1), "");
    wide = MakeWideTree(cwd + "/big", kWide);
    static std::string rootPath;
    rootPath = cwd + "/big";
    RunOnSmallStack(
        [](void* tree) {
            CFile::DeleteFilesViaFileList(rootPath.c_str(), static_cast<Node*>(tree));
        },
        wide);
    EXPECT_FALSE(Exists(cwd + "/big"));
    // DeleteFilesViaFileList leaves the list in place, so the caller frees it.
    CFile::DeleteFnameList(wide, nullptr);
}

// Build makes the same A/A1 and B under src/name and dst/name, plus a file "keep" beside dst; each
// case calls it again to restore what the last case removed.
class MirrorTest : public TreeTest {
  protected:
    // src/abc { A { A1 }, B } listed; dst holds a copy plus a sibling.
    void Build(const std::string& name) {
        src = cwd + "/src/" + name;
        dst = cwd + "/dst/" + name;
        for (const std::string& base : {src, dst}) {
            std::filesystem::create_directories(base + "/A");
            WriteFile(base + "/A/A1", "");
            WriteFile(base + "/B", "");
        }
        WriteFile(cwd + "/dst/keep", "");
    }
    std::string src, dst;
};

TEST_F(MirrorTest, RemovesTheSameObjectsWithOrWithoutSlash) {
    struct Case {
        std::string listed;  // suffix of the listing path
        std::string root;    // suffix of the root path
    };
    // Every combination of a trailing slash on the listed path and on the root path.
    const Case cases[] = {{"", ""}, {"", "/"}, {"/", ""}, {"/", "/"}};
    for (const Case& c : cases) {
        SCOPED_TRACE("listed '" + c.listed + "', root '" + c.root + "'");
        Build("abc");
        Node* tree = CFile::GetFileTree((src + c.listed).c_str());
        CFile::DeleteFilesViaFileList((dst + c.root).c_str(), tree);
        CFile::DeleteFnameList(tree, nullptr);
        EXPECT_FALSE(Exists(dst)) << "contents first, then the folder itself";
        EXPECT_TRUE(Exists(cwd + "/dst/keep"));
        EXPECT_TRUE(IsFolder(cwd + "/dst"));
        EXPECT_TRUE(Exists(src + "/A/A1")) << "the listed tree is not touched";
    }
}

// The tree's root is "abc", so the walk removes dst/abc although the root path ends in
// "other-name".
TEST_F(MirrorTest, OnlyTheFolderPartOfTheRootPathCounts) {
    Build("abc");
    Node* tree = CFile::GetFileTree(src.c_str());
    CFile::DeleteFilesViaFileList((cwd + "/dst/other-name").c_str(), tree);
    CFile::DeleteFnameList(tree, nullptr);
    EXPECT_FALSE(Exists(dst)) << "the last component comes from the tree's own root";
}

// Listing src/.abc must remove dst/.abc and leave dst/abc, which holds the same entries under a
// name without the dot.
TEST_F(MirrorTest, HiddenNamesAreNotConfusedWithOthers) {
    Build(".abc");
    std::filesystem::create_directories(cwd + "/dst/abc/A");
    WriteFile(cwd + "/dst/abc/A/A1", "");
    WriteFile(cwd + "/dst/abc/B", "");
    Node* tree = CFile::GetFileTree(src.c_str());
    CFile::DeleteFilesViaFileList(dst.c_str(), tree);
    CFile::DeleteFnameList(tree, nullptr);
    EXPECT_FALSE(Exists(dst));
    EXPECT_TRUE(Exists(cwd + "/dst/abc/A/A1")) << "\".abc\" is not \"abc\"";
    EXPECT_TRUE(Exists(cwd + "/dst/abc/B"));
}

// Only entries in the listing are removed; "extra" keeps dst/A, and dst/A keeps dst.
TEST_F(MirrorTest, NonEmptyFoldersStay) {
    Build("abc");
    WriteFile(dst + "/A/extra", "");
    Node* tree = CFile::GetFileTree(src.c_str());
    CFile::DeleteFilesViaFileList(dst.c_str(), tree);
    CFile::DeleteFnameList(tree, nullptr);
    EXPECT_FALSE(Exists(dst + "/A/A1"));
    EXPECT_FALSE(Exists(dst + "/B"));
    EXPECT_TRUE(Exists(dst + "/A/extra"));
    EXPECT_TRUE(IsFolder(dst)) << "a folder that is not empty by then stays";
}

}  // namespace
