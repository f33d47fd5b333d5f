// Tests of the archive's writing side: adding images, files and folders,
// Save's output (against the two-pass form byte for byte), re-saving archived
// streams unchanged, and saves that fail without touching anything.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ArchiveFixture.h"
#include "TwoPassArchive.h"
#include "archive/PackCatalog.h"
#include "archive/stPackHeader.h"
#include "filelib/CFile.h"
#include "platform/dates.h"
#include "platform/fault_injection.h"
#include "platform/places.h"

namespace fs = std::filesystem;
using zorvane::CZPackedFile;
using zorvane::PackSaveFailure;
using zorvane::stPackHeader;
using zorvane::stPackSaveOptions;
using zorvane::stPackSaveReport;
using zvtest::Deflate;
using zvtest::Md5Of;
using zvtest::ProbeArchive;
using zvtest::RandomBytes;
using zvtest::ReadFile;
using zvtest::TestArchive;

namespace {

// Text that compresses well but not trivially.
std::string Words(std::size_t n, unsigned seed) {
    // Ten fragments, each ending in a space or a newline, and gen() % 10 reaches every one of
    // them. The text therefore repeats a small vocabulary: it deflates well, but it is not one
    // byte over and over.
    static const char* const kWords[] = {"archive ", "stream ", "folder ", "digest ", "record ",
                                         "saver ",   "module ", "the ",    "of ",     "and\n"};
    // The generator is seeded, so a given (n, seed) always gives the same text. Later checks such
    // as ReadEntry(a, 0) == Words(3000, 1) depend on that.
    std::mt19937 gen(seed);
    std::string s;
    while (s.size() < n) {
        s += kWords[gen() % 10];
    }
    // The last fragment may run past n and is cut here. For example, n = 5 after "archive " (8
    // bytes) leaves "archi".
    s.resize(n);
    return s;
}

// Sizes the buffer from the catalogue's size for the entry, then has the object fill it. On
// failure it answers a marker text, so an EXPECT_EQ against the expected content fails and shows
// that text.
std::string ReadEntry(const CZPackedFile& a, unsigned long id) {
    std::string s(a.GetFileImageSizeById(id), '\0');
    if (!a.GetFileImageById(id, reinterpret_cast<unsigned char*>(s.data()))) {
        return "<failed>";
    }
    return s;
}

// Callers append a bare file name, as in TempDir() + "zv-save-img.bin", so the folder path
// answered here is used as if it ends in a separator.
std::string TempDir() {
    char dir[1024];
    zrLib::File::CFile::GetTempDirPath(dir, 1023);
    return dir;
}

// Each test works in the fixture's scratch folder m_dir. Listing() compares its top-level names
// before and after a save, which is how the tests see that no temporary file is left behind.
class SaveTest : public zvtest::ArchiveFixture {
  protected:
    // Writes scratch/<rel> (folders made as needed) and answers its path.
    std::string Put(const std::string& rel, const std::string& data) {
        // Parent folders are made first, so a path like "Foo/Sub/Deep/.DS_Store" can be written in
        // one call.
        const fs::path p = Path(rel);
        fs::create_directories(p.parent_path());
        // Binary mode writes the data unchanged. The stream is closed at the end of the statement,
        // before the path is handed on.
        std::ofstream(p, std::ios::binary) << data;
        return p.string();
    }
    // Names directly inside the scratch folder.
    std::set<std::string> Listing() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(m_dir)) {
            names.insert(e.path().filename().string());
        }
        return names;
    }
    // The catalogue bytes of an archive file, unmasked, and its header.
    static std::string Unmasked(const std::string& file, stPackHeader* header) {
        *header = stPackHeader::Decode(reinterpret_cast<const unsigned char*>(file.data()));
        // The catalogue starts right after the fixed header (elsewhere in this file its size is
        // written as 28) and runs for catalogPackedSize bytes. XOR with the same mask byte undoes
        // the masking.
        std::string cat = file.substr(zorvane::kPackHeaderSize, header->catalogPackedSize);
        for (char& c : cat) {
            c = static_cast<char>(c ^ header->MaskByte());
        }
        return cat;
    }
};

// The expected bounds are given as a table. The last row's output is far below its input, which is
// the 32-bit result that the test's name asks for.
TEST(ZcompressBound, FollowsTheFormulaIn32Bits) {
    const struct {
        unsigned long in, out;
    } rows[] = {
        {0, 11}, {1, 12}, {4095, 4106}, {4096, 4108}, {16384, 16400}, {0xFFFFFFFFul, 1310728},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(r.out, zorvane::zcompressBound(r.in)) << r.in;
    }
    // The capacity holds the level-9 stream of incompressible data.
    const std::string noise = RandomBytes(200000, 3);
    // Random bytes do not shrink, so deflate makes them slightly longer. The bound must still
    // cover that worst case.
    EXPECT_LE(Deflate(noise).size(), zorvane::zcompressBound(noise.size()));
}

TEST_F(SaveTest, FileImagesGoToThePrivateTemporaryFolder) {
    ProbeArchive a;
    const unsigned char bytes[] = "image bytes";
    // An image of zero bytes is refused and adds no entry.
    EXPECT_FALSE(a.AddFileImage("none.bin", bytes, 0, "./"));
    EXPECT_EQ(0u, a.GetFileImageNum());

    // Only the last name of the path is kept: the bytes go to TempDir() + "zv-save-img.bin",
    // whatever folders come before it.
    ASSERT_TRUE(a.AddFileImage("some/where/zv-save-img.bin", bytes, 11, "./Img/"));
    ASSERT_EQ(1u, a.GetFileImageNum());
    const std::string temp = TempDir();
    const std::string file = temp + "zv-save-img.bin";
    EXPECT_STREQ(file.c_str(), a.GetFileImageNameById(0));
    EXPECT_STREQ("./Img/", a.GetFileOutputPath(0));
    // Offset -1 means the entry has no stream in an archive yet. After a save the offset is a
    // position in the file (see the ResavingCopies test).
    EXPECT_EQ(-1, a.Entry(0)->nOffset);
    EXPECT_EQ(11u, a.Entry(0)->nSize);
    EXPECT_EQ("image bytes", ReadFile(file));
    struct stat st;
    ASSERT_EQ(0, lstat(temp.c_str(), &st));
    // Masking with 0777 keeps only the permission bits. 0700 means only the owner may read, write
    // or enter the folder.
    EXPECT_EQ(0700u, st.st_mode & 0777) << "the folder is private";
    // The entry takes the temporary file's dates and mode.
    ASSERT_EQ(0, lstat(file.c_str(), &st));
    // The entry's date must match the file's modification time to the fraction, not only to the
    // second.
    const UTCDateTime mod = UTCDateTimeFromTimespec(st.st_mtim);
    EXPECT_EQ(mod.lowSeconds, a.Entry(0)->contentModDate.lowSeconds);
    EXPECT_EQ(mod.fraction, a.Entry(0)->contentModDate.fraction);
    // The entry keeps the low 16 bits of st_mode, file type bits included.
    EXPECT_EQ(st.st_mode & 0xFFFF, a.Entry(0)->permissions.mode);
    // The image file lies in the temporary folder rather than the scratch folder, so it is removed
    // here.
    fs::remove(file);
}

// Both images map to the same temporary file, so the second write replaces the first one's bytes.
TEST_F(SaveTest, TwoImagesOfOneLastNameShareTheirFile) {
    ProbeArchive a;
    const auto* first = reinterpret_cast<const unsigned char*>("first version");
    const auto* later = reinterpret_cast<const unsigned char*>("later");
    ASSERT_TRUE(a.AddFileImage("x/zv-save-dup.txt", first, 13, "./X/"));
    ASSERT_TRUE(a.AddFileImage("y/zv-save-dup.txt", later, 5, "./Y/"));
    ASSERT_EQ(2u, a.GetFileImageNum());
    // Both entries name one and the same temporary path.
    EXPECT_STREQ(a.GetFileImageNameById(0), a.GetFileImageNameById(1));
    const std::string out = Path("img.zpk").string();
    ASSERT_TRUE(a.Save(out.c_str()));
    ASSERT_EQ(2u, a.GetFileImageNum());
    // Save reads each pending file when it runs. By then the shared file holds "later", so entry 0
    // stores "later" although "first version" was added for it.
    EXPECT_EQ("later", ReadEntry(a, 0));
    EXPECT_EQ("later", ReadEntry(a, 1));
    // The entries still keep their own output paths; only the source file is shared.
    EXPECT_STREQ("./X/", a.GetFileOutputPath(0));
    fs::remove(TempDir() + "zv-save-dup.txt");
}

TEST_F(SaveTest, FolderAddsItsFilesDepthFirstWithoutDSStore) {
    Put("Foo/a.txt", "a");
    Put("Foo/.DS_Store", "finder");
    fs::create_directories(Path("Foo/E"));
    Put("Foo/Sub/b.txt", "b");
    Put("Foo/Sub/Deep/.DS_Store", "finder");
    // Only files named .DS_Store are skipped. A folder of that name is entered, so c.txt is added.
    Put("Foo/Sub/Odd/.DS_Store/c.txt", "c");  // a folder of that name is no file

    // Independent walk in the file system's order: a sub-folder's files come
    // where the sub-folder stands among its siblings.
    std::vector<std::pair<std::string, std::string>> expected;
    // A reference walk with the same rules: it recurses into folders and skips .DS_Store files.
    // The empty folder E contributes nothing, and rel grows one folder name at a time, e.g.
    // "./Foo/Sub/".
    std::function<void(const fs::path&, const std::string&)> walk = [&](const fs::path& dir,
                                                                        const std::string& rel) {
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            if (e.is_directory()) {
                walk(e.path(), rel + name + "/");
            } else if (name != ".DS_Store") {
                expected.emplace_back(e.path().string(), rel);
            }
        }
    };
    walk(Path("Foo"), "./Foo/");
    // The three files are a.txt, Sub/b.txt and Sub/Odd/.DS_Store/c.txt. Because both lists come
    // from directory_iterator, the object must add them in the file system's own order.
    ASSERT_EQ(3u, expected.size());

    ProbeArchive a;
    ASSERT_TRUE(a.AddFilePath(Path("Foo").c_str(), "./Ignored/"));
    ASSERT_EQ(expected.size(), a.GetFileImageNum());
    for (unsigned long i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i].first, a.GetFileImageNameById(i)) << i;
        EXPECT_EQ(expected[i].second, a.GetFileOutputPath(i)) << i;
        EXPECT_TRUE(a.Entry(i)->IsPending());
    }
}

TEST_F(SaveTest, SingleFilesKeepTheirOutputPathAndLongNamesAreRefused) {
    const std::string file = Put("one.txt", "one");
    const std::string dir = m_dir.string() + "/";
    const struct {
        std::string path, outputPath;
        bool added;
    } rows[] = {
        {file, "./Custom/Dir/", true},
        {file, "", true},
        {dir + "missing.txt", "./", true},  // read at Save time
        {dir + std::string(259, 'n'), "./", true},
        {dir + std::string(260, 'n'), "./", false},
        {file, "./" + std::string(257, 'p'), true},  // 259 bytes
        {file, "./" + std::string(258, 'p'), false},
        {dir + "nameless/", "./", false},
    };
    // A fresh object for each row, so the entry count can only be 0 or 1.
    for (const auto& r : rows) {
        ProbeArchive a;
        // Each row sits just either side of a limit. The name part may be 259 bytes but not 260;
        // the two long-name rows' full paths are longer than that with the folder in front, so the
        // limit is on the name alone. The output path may be 259 bytes but not 260. A path ending
        // in a separator is refused.
        EXPECT_EQ(r.added, a.AddFilePath(r.path.c_str(), r.outputPath.c_str())) << r.path;
        ASSERT_EQ(r.added ? 1u : 0u, a.GetFileImageNum()) << r.path;
        if (r.added) {
            // Before a save, a pending entry is named by the full source path it was given.
            EXPECT_EQ(r.path, a.GetFileImageNameById(0));
            EXPECT_EQ(r.outputPath, a.GetFileOutputPath(0));
        }
    }
    ProbeArchive a;
    const std::string longName(260, 'i');
    const auto* bytes = reinterpret_cast<const unsigned char*>("x");
    // AddFileImage keeps the same limits: a 260-byte name is refused, and so is a 260-byte output
    // path.
    EXPECT_FALSE(a.AddFileImage(longName.c_str(), bytes, 1, "./"));
    EXPECT_FALSE(a.AddFileImage("ok.bin", bytes, 1, ("./" + std::string(258, 'p')).c_str()));
    EXPECT_EQ(0u, a.GetFileImageNum());
}

TEST_F(SaveTest, FolderWithATooLongOutputPathAddsNothing) {
    Put("Foo/a.txt", "fits");
    std::string rel = "Foo";
    for (int i = 0; i < 9; ++i) {
        rel += "/" + std::string(30, static_cast<char>('a' + i));
    }
    Put(rel + "/deep.txt", "does not fit");  // ./Foo/ + 9 x 31 bytes > 259
    ProbeArchive a;
    // Only the deep file is too long, yet the folder adds no entries at all, not even the a.txt
    // that fits.
    EXPECT_FALSE(a.AddFilePath(Path("Foo").c_str(), "./"));
    EXPECT_EQ(0u, a.GetFileImageNum());
}

TEST_F(SaveTest, EmptyCatalogueIsHeaderAndTheEmptyStream) {
    ProbeArchive a;
    const std::string out = Path("empty.zpk").string();
    ASSERT_TRUE(a.Save(out.c_str()));
    const std::string file = ReadFile(out);
    const std::string empty = Deflate("");
    // An empty catalogue's file is the 28-byte header followed by the deflate stream of empty
    // input, with no entry streams after it.
    ASSERT_EQ(28 + empty.size(), file.size());
    stPackHeader h;
    EXPECT_EQ(empty, Unmasked(file, &h));
    EXPECT_EQ(zorvane::kPackMagic, h.magic);
    EXPECT_EQ(zorvane::kPackVersion, h.version);
    EXPECT_EQ(0u, h.fileNum);
    EXPECT_EQ(0u, h.catalogSize);
    // The checksum is taken over the unmasked catalogue stream.
    EXPECT_EQ(
        zorvane::PackByteSum(reinterpret_cast<const unsigned char*>(empty.data()), empty.size()),
        h.checksum);
    EXPECT_EQ(0u, a.GetFileImageNum());
    // After a save, PackPath is the absolute form of the target, even when the target was given
    // relative.
    EXPECT_STREQ(fs::absolute(out).c_str(), a.PackPath());
    // Only the archive appears in the folder, so no temporary file was left behind.
    EXPECT_EQ((std::set<std::string>{"empty.zpk"}), Listing());
}

TEST_F(SaveTest, SavedEntriesAreArchivedUnderTheirBareNames) {
    const std::string a1 = Put("src/a.txt", "alpha");
    const std::string e1 = Put("src/empty", "");
    ProbeArchive a;
    ASSERT_TRUE(a.AddFilePath(a1.c_str(), "./T/"));
    ASSERT_TRUE(a.AddFilePath(e1.c_str(), "./T/"));
    ASSERT_TRUE(a.Save(Path("a.zpk").c_str()));
    ASSERT_EQ(2u, a.GetFileImageNum());
    // After the save the entry is found by its bare name, and the full source path it was added
    // under no longer matches.
    EXPECT_EQ(0, a.GetFileId("a.txt"));
    EXPECT_EQ(-1, a.GetFileId(a1.c_str()));
    EXPECT_FALSE(a.Entry(0)->IsPending());
    EXPECT_EQ("alpha", ReadEntry(a, 0));
    // The pending empty file is the stream of an empty input.
    const std::string empty = Deflate("");
    const zorvane::stFileImage& e = *a.Entry(1);
    EXPECT_EQ(0u, e.nSize);
    EXPECT_EQ(empty.size(), e.nPackedSize);
    EXPECT_EQ(0, std::memcmp(Md5Of(empty).data(), e.digest, 16));
    EXPECT_TRUE(a.CheckFileById(1));
}

TEST_F(SaveTest, SavingToASecondPathLeavesTheFirstUntouched) {
    const std::string first = Path("first.zpk").string();
    const std::string second = Path("second.zpk").string();
    ProbeArchive a;
    ASSERT_TRUE(a.AddFilePath(Put("src/a.txt", "alpha").c_str(), "./"));
    ASSERT_TRUE(a.Save(first.c_str()));
    const std::string before = ReadFile(first);

    ASSERT_TRUE(a.AddFilePath(Put("src/b.txt", "beta").c_str(), "./"));
    ASSERT_TRUE(a.Save(second.c_str()));
    EXPECT_EQ(before, ReadFile(first));
    // A save to a new path moves the object onto it, so the object now refers to the second
    // archive.
    EXPECT_STREQ(fs::absolute(second).c_str(), a.PackPath());
    ASSERT_EQ(2u, a.GetFileImageNum());
    EXPECT_EQ("beta", ReadEntry(a, 1));

    // A save without a path now goes to the second archive.
    ASSERT_TRUE(a.AddFilePath(Put("src/c.txt", "gamma").c_str(), "./"));
    ASSERT_TRUE(a.Save(nullptr));
    EXPECT_EQ(before, ReadFile(first));
    ProbeArchive check;
    ASSERT_TRUE(check.Open(second.c_str()));
    EXPECT_EQ(3u, check.GetFileImageNum());
    // Still only the two archives and the source folder: neither save left a temporary file.
    EXPECT_EQ((std::set<std::string>{"first.zpk", "second.zpk", "src"}), Listing());
}

TEST_F(SaveTest, ReplacingKeepsTheArchivesModeAndLinksAreReplaced) {
    // umask can only be read by setting it, so the old mask is put straight back.
    const mode_t mask = umask(022);
    umask(mask);
    ProbeArchive a;
    ASSERT_TRUE(a.AddFilePath(Put("src/a.txt", "alpha").c_str(), "./"));
    const std::string p = Path("a.zpk").string();
    ASSERT_TRUE(a.Save(p.c_str()));
    // A newly created archive gets 0666 minus the umask. For umask 022 that is 0644.
    EXPECT_EQ(static_cast<fs::perms>(0666 & ~mask), fs::status(p).permissions() & fs::perms::all);
    fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write);
    // A save over an existing archive keeps the owner-only mode that was set on it, rather than
    // taking the new-file default.
    ASSERT_TRUE(a.Save(nullptr));
    EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write,
              fs::status(p).permissions() & fs::perms::all);

    // A link at the target's name is replaced by the archive; what it
    // pointed to is left alone.
    const std::string other = Put("other.txt", "other");
    fs::create_symlink(other, Path("link.zpk"));
    // The target name is a link to other.txt. After the save it is a plain file with the new-file
    // mode, and other.txt keeps its bytes.
    ASSERT_TRUE(a.Save(Path("link.zpk").c_str()));
    EXPECT_FALSE(fs::is_symlink(Path("link.zpk")));
    EXPECT_EQ("other", ReadFile(other));
    EXPECT_EQ(static_cast<fs::perms>(0666 & ~mask),
              fs::status(Path("link.zpk")).permissions() & fs::perms::all);
}

TEST_F(SaveTest, SameCatalogueTwiceGivesTheSameUnmaskedCatalogue) {
    ProbeArchive a;
    ASSERT_TRUE(a.AddFilePath(Put("src/a.txt", Words(5000, 1)).c_str(), "./A/"));
    ASSERT_TRUE(a.AddFilePath(Put("src/b.bin", RandomBytes(3000, 2)).c_str(), "./B/"));
    std::srand(11);
    ASSERT_TRUE(a.Save(Path("one.zpk").c_str()));
    std::srand(12);
    ASSERT_TRUE(a.Save(Path("two.zpk").c_str()));
    const std::string one = ReadFile(Path("one.zpk").string());
    const std::string two = ReadFile(Path("two.zpk").string());
    stPackHeader h1, h2;
    EXPECT_EQ(Unmasked(one, &h1), Unmasked(two, &h2));
    EXPECT_EQ(h1.checksum, h2.checksum);
    ASSERT_NE(h1.MaskByte(), h2.MaskByte()) << "the two seeds should give other mask bytes";
    EXPECT_NE(one.substr(28, h1.catalogPackedSize), two.substr(28, h2.catalogPackedSize));
    EXPECT_EQ(one.substr(28 + h1.catalogPackedSize), two.substr(28 + h2.catalogPackedSize));
}

// The catalogue of the identity test: three archived entries, then pending
// files of every kind (empty, text over several read and output blocks,
// incompressible data, an image).
struct IdentityCase {
    // Passed as nThreads to Save.
    unsigned threads;
    // Passed as nMemoryBudget, in bytes. The cases run from 0 up to 64 MiB.
    std::size_t budget;
};

class SaveIdentityTest : public SaveTest, public ::testing::WithParamInterface<IdentityCase> {
  protected:
    // Opens the old archive and adds the same files in the same order, then the image. The
    // reference and the tested object therefore hold the same catalogue.
    void Fill(CZPackedFile& a, const std::string& archive) {
        ASSERT_TRUE(a.Open(archive.c_str()));
        for (const auto& f : m_vFiles) {
            ASSERT_TRUE(a.AddFilePath(f.first.c_str(), f.second.c_str()));
        }
        const auto* image = reinterpret_cast<const unsigned char*>(m_sImage.data());
        ASSERT_TRUE(a.AddFileImage("zv-save-identity.img", image, m_sImage.size(), "./Img/"));
    }
    std::vector<std::pair<std::string, std::string>> m_vFiles;
    // At 70000 bytes, the image is larger than some budgets that are tested, such as the 32 KiB
    // one in the fault test.
    std::string m_sImage = Words(70000, 9);
};

TEST_P(SaveIdentityTest, BytesMatchTheTwoPassForm) {
    TestArchive t;
    t.Add("old1.txt", "./Old/", Words(20000, 4));
    t.Add("old-empty", "./Old/", "");
    t.Add("old2.bin", "./Old/Sub/", RandomBytes(9000, 5));
    const std::string archive = Save(t, "old.zpk");
    m_vFiles = {
        {Put("src/empty", ""), "./New/"},
        {Put("src/words.txt", Words(1536 * 1024 + 5, 6)), "./New/"},
        {Put("src/noise.bin", RandomBytes(700 * 1024, 7)), "./New/Bin/"},
        {Put("src/tiny", "t"), "./"},
    };
    zvbench::TwoPassArchive reference;
    Fill(reference, archive);
    ProbeArchive a;
    Fill(a, archive);
    // The image file was written again by the second Fill: give both entries
    // the same dates, as one catalogue would have.
    const unsigned long image = a.GetFileImageNum() - 1;
    *reference.Entry(image) = *a.Entry(image);

    // The mask byte depends on the rand seed (see the test above), so both saves start from the
    // same seed.
    std::srand(77);
    ASSERT_TRUE(reference.SaveTwoPass(Path("reference.zpk").c_str()));
    std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
    stPackSaveOptions options;
    options.nThreads = GetParam().threads;
    options.nMemoryBudget = GetParam().budget;
    options.progress = [&](std::uint64_t done, std::uint64_t total) {
        progress.emplace_back(done, total);
    };
    std::srand(77);
    ASSERT_TRUE(a.Save(Path("new.zpk").c_str(), options));

    const std::string expected = ReadFile(Path("reference.zpk").string());
    const std::string got = ReadFile(Path("new.zpk").string());
    // Sizes are checked first, so that a length difference is reported as numbers rather than as a
    // byte dump.
    ASSERT_EQ(expected.size(), got.size());
    EXPECT_TRUE(expected == got) << "archive bytes differ from the two-pass form";
    // Only the two saved archives, the old one and the sources remain, so no temporary file is
    // left.
    EXPECT_EQ((std::set<std::string>{"new.zpk", "old.zpk", "reference.zpk", "src"}), Listing());
    std::vector<unsigned long> bad;
    EXPECT_TRUE(a.CheckAllData(&bad)) << bad.size() << " damaged";

    // The expected total counts only the pending inputs (the four files and the image). The three
    // archived entries' streams are not part of the progress.
    std::uint64_t total = 0;
    for (const auto& f : m_vFiles) {
        total += fs::file_size(f.first);
    }
    total += m_sImage.size();
    ASSERT_FALSE(progress.empty());
    for (std::size_t i = 0; i < progress.size(); ++i) {
        EXPECT_EQ(total, progress[i].second);
        // Every call reports the same total, and the done count never goes back.
        EXPECT_TRUE(i == 0 || progress[i - 1].first <= progress[i].first);
    }
    // The last call reports everything done.
    EXPECT_EQ(total, progress.back().first);
    fs::remove(TempDir() + "zv-save-identity.img");
}

INSTANTIATE_TEST_SUITE_P(ThreadsAndBudgets, SaveIdentityTest,
                         ::testing::Values(IdentityCase{1, 64u << 20}, IdentityCase{2, 64u << 20},
                                           IdentityCase{4, 0}, IdentityCase{3, 300u << 10}),
                         [](const auto& test) {
                             return "threads" + std::to_string(test.param.threads) + "_budget" +
                                    std::to_string(test.param.budget);
                         });

TEST_F(SaveTest, ResavingCopiesArchivedStreamsUnchanged) {
    TestArchive t;
    t.Add("a.txt", "./", Words(3000, 1));
    t.Add("b.bin", "./", RandomBytes(5000, 2));
    t.Add("c.txt", "./", Words(4000, 3));
    zvtest::Bytes bytes = t.Build();
    const stPackHeader h = t.Header();
    // Damage b.bin's stream: a copy that decompressed, recompressed or
    // checked it would change or refuse it.
    const std::size_t bAt = 28 + h.catalogPackedSize + t.records[1].nOffset + 40;
    bytes[bAt] ^= 0x5A;
    const std::string old = SaveBytes(bytes, "old.zpk");
    const std::string oldStream(
        bytes.begin() + 28 + h.catalogPackedSize + t.records[1].nOffset,
        bytes.begin() + 28 + h.catalogPackedSize + t.records[1].nOffset + t.records[1].nPackedSize);

    ProbeArchive a;
    ASSERT_TRUE(a.Open(old.c_str()));
    ASSERT_TRUE(a.AddFilePath(Put("src/d.txt", "delta").c_str(), "./"));
    const std::string out = Path("new.zpk").string();
    // The save succeeds although b.bin's stream is damaged, so the archived stream was neither
    // decompressed nor checked on the way.
    ASSERT_TRUE(a.Save(out.c_str()));
    ASSERT_EQ(4u, a.GetFileImageNum());
    const std::string file = ReadFile(out);
    ASSERT_GE(a.Entry(1)->nOffset, 0);
    EXPECT_EQ(oldStream,
              file.substr(static_cast<std::size_t>(a.Entry(1)->nOffset), a.Entry(1)->nPackedSize));
    EXPECT_EQ(0, std::memcmp(t.records[1].digest, a.Entry(1)->digest, 16));
    EXPECT_EQ(Words(3000, 1), ReadEntry(a, 0));
    EXPECT_FALSE(a.CheckFileById(1));
    EXPECT_EQ(Words(4000, 3), ReadEntry(a, 2));
    EXPECT_EQ("delta", ReadEntry(a, 3));
}

// A lighter level and stored blocks for what does not shrink make streams
// that every reader takes: a fresh object reads each entry back and checks
// every digest, and the archive is smaller than the noise it holds.
TEST_F(SaveTest, LighterLevelAndStoredEntriesReadBack) {
    TestArchive inner;
    inner.Add("inner.txt", "./", Words(20000, 4));
    // A built archive is stored as a file, so its bytes are already compressed.
    const zvtest::Bytes innerBytes = inner.Build();
    const std::vector<std::pair<std::string, std::string>> files = {
        {"words.txt", Words(300000, 5)},
        {"noise.bin", RandomBytes(200000, 6)},
        {"inner.zpk", std::string(innerBytes.begin(), innerBytes.end())},
        {"empty", ""},
    };
    ProbeArchive a;
    for (const auto& [name, data] : files) {
        ASSERT_TRUE(a.AddFilePath(Put("src/" + name, data).c_str(), "./Sub/"));
    }
    stPackSaveOptions options;
    options.nLevel = 1;
    options.bStoreIncompressible = true;
    const std::string out = Path("light.zpk").string();
    ASSERT_TRUE(a.Save(out.c_str(), options));

    ProbeArchive b;
    ASSERT_TRUE(b.Open(out.c_str()));
    ASSERT_EQ(files.size(), b.GetFileImageNum());
    std::vector<unsigned long> bad;
    EXPECT_TRUE(b.CheckAllData(&bad)) << bad.size() << " damaged";
    for (unsigned long id = 0; id < files.size(); ++id) {
        EXPECT_STREQ(files[id].first.c_str(), b.GetFileImageNameById(id));
        if (!files[id].second.empty()) {
            EXPECT_TRUE(files[id].second == ReadEntry(b, id)) << files[id].first;
        }
    }
    // Stored: each of these streams is a little longer than its file.
    for (const unsigned long id : {1ul, 2ul}) {
        // Ids 1 and 2 are noise.bin and inner.zpk. Their packed size is at least their file size
        // and under 100 bytes more.
        EXPECT_GE(b.GetFilePackedSizeById(id), files[id].second.size()) << files[id].first;
        EXPECT_LT(b.GetFilePackedSizeById(id), files[id].second.size() + 100) << files[id].first;
    }
    // The text is compressed at level 1 and still takes less than half its size.
    EXPECT_LT(b.GetFilePackedSizeById(0), files[0].second.size() / 2);
    // The entry is written under the output directory at its output path "./Sub/", so it lands at
    // out/Sub/inner.zpk.
    ASSERT_TRUE(b.OutputFileById(2, OutDir().c_str(), nullptr, true));
    EXPECT_TRUE(files[2].second == ReadFile(Path("out/Sub/inner.zpk").string()));
}

// Without flushing, a save makes no flush call and the archive is the same;
// with it (the default), the new file and then its folder are flushed.
TEST_F(SaveTest, FlushingCanBeLeftOut) {
    const std::string source = Put("src/words.txt", Words(50000, 7));
    std::map<bool, std::string> bytes;
    for (const bool flush : {true, false}) {
        SCOPED_TRACE(flush ? "flushing" : "not flushing");
        ProbeArchive a;
        ASSERT_TRUE(a.AddFilePath(source.c_str(), "./"));
        a.Entry(0)->contentModDate = a.Entry(0)->accessDate = {0, 1, 0};
        stPackSaveOptions options;
        options.bFlush = flush;
        const std::string out = Path(flush ? "flushed.zpk" : "unflushed.zpk").string();
        FaultInjection::StartCounting();
        std::srand(9);
        const bool saved = a.Save(out.c_str(), options);
        // Read between StartCounting and Reset, so only this save's platform calls are counted.
        const std::uint32_t flushes = FaultInjection::CallCount(PlatformOp::FSFlushObject);
        FaultInjection::Reset();
        ASSERT_TRUE(saved);
        EXPECT_EQ(flush ? 2u : 0u, flushes);
        bytes[flush] = ReadFile(out);
        EXPECT_EQ(Words(50000, 7), ReadEntry(a, 0));
    }
    // Whether or not it flushes, the save writes the same bytes.
    EXPECT_TRUE(bytes[true] == bytes[false]);
}

// Saves that cannot succeed: each leaves the target, the object and the
// folder exactly as they were, and tells why.
TEST_F(SaveTest, FailedSavesChangeNothing) {
    struct Row {
        const char* name;
        // Prepares the failure on an object holding old.zpk and one pending
        // file; answers the path to save to (null: the current archive).
        std::function<const char*(const fs::path&, std::string&)> setUp;
        PackSaveFailure failure;
    };
    const Row rows[] = {
        {"missing source",
         [](const fs::path& dir, std::string&) -> const char* {
             fs::remove(dir / "src/new.txt");
             return nullptr;
         },
         PackSaveFailure::kSourceUnreadable},
        {"source became a folder",
         [](const fs::path& dir, std::string&) -> const char* {
             fs::remove(dir / "src/new.txt");
             fs::create_directories(dir / "src/new.txt");
             return nullptr;
         },
         PackSaveFailure::kSourceUnreadable},
        {"target folder missing",
         [](const fs::path& dir, std::string& p) -> const char* {
             p = (dir / "nowhere/x.zpk").string();
             return p.c_str();
         },
         PackSaveFailure::kBadTarget},
        {"a folder holds the target's name",
         [](const fs::path& dir, std::string& p) -> const char* {
             p = (dir / "src").string();
             return p.c_str();
         },
         PackSaveFailure::kBadTarget},
        {"archive cut short after opening",
         [](const fs::path& dir, std::string&) -> const char* {
             fs::resize_file(dir / "old.zpk", fs::file_size(dir / "old.zpk") - 10);
             return nullptr;
         },
         PackSaveFailure::kArchiveUnreadable},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A row may turn src/new.txt into a folder, so the sources are rebuilt for each row.
        fs::remove_all(Path("src"));
        TestArchive t;
        t.Add("old.txt", "./", Words(2000, 1));
        const std::string old = Save(t, "old.zpk");
        const std::string src = Put("src/new.txt", "new");
        ProbeArchive a;
        ASSERT_TRUE(a.Open(old.c_str()));
        ASSERT_TRUE(a.AddFilePath(src.c_str(), "./"));
        std::string targetText;
        // The returned pointer comes from targetText's c_str. That string lives until the end of
        // this loop pass, so the pointer is still valid when Save runs.
        const char* target = row.setUp(m_dir, targetText);
        // The snapshot is taken after setUp. A change the row made itself, such as a shortened
        // archive, is part of "as they were".
        const std::string oldBytes = ReadFile(old);
        const std::set<std::string> listing = Listing();

        stPackSaveReport report;
        stPackSaveOptions options;
        options.report = &report;
        EXPECT_FALSE(a.Save(target, options));
        EXPECT_EQ(row.failure, report.what) << zorvane::PackSaveFailureText(report.what);
        EXPECT_EQ(oldBytes, ReadFile(old));
        EXPECT_EQ(listing, Listing());
        // After the failed save, PackPath is still the archive that was opened, not the intended
        // target.
        EXPECT_STREQ(old.c_str(), a.PackPath());
        ASSERT_EQ(2u, a.GetFileImageNum());
        EXPECT_FALSE(a.Entry(0)->IsPending());
        EXPECT_TRUE(a.Entry(1)->IsPending());
        // The pending entry still names its full source path, as it did before the failed save.
        EXPECT_EQ(src, a.GetFileImageNameById(1));
    }
}

TEST_F(SaveTest, MissingSourceIsNamedInTheReport) {
    ProbeArchive a;
    const std::string gone = Path("gone.txt").string();
    ASSERT_TRUE(a.AddFilePath(gone.c_str(), "./"));
    stPackSaveReport report;
    stPackSaveOptions options;
    options.report = &report;
    EXPECT_FALSE(a.Save(Path("a.zpk").c_str(), options));
    EXPECT_EQ(PackSaveFailure::kSourceUnreadable, report.what);
    // The report carries the platform status along with the reason.
    EXPECT_EQ(kErrNotFound, report.status);
    EXPECT_EQ(gone, report.szPath);
    // The folder is still empty: a failed save creates neither the archive nor a temporary file.
    EXPECT_TRUE(Listing().empty());

    ProbeArchive none;  // no path given and no current archive
    // The same report is reused, and it is overwritten with the new reason.
    EXPECT_FALSE(none.Save(nullptr, options));
    EXPECT_EQ(PackSaveFailure::kNoTarget, report.what);
}

TEST_F(SaveTest, NoticesASourceThatChangesWhileItIsStored) {
    TestArchive t;
    t.Add("old.txt", "./", "old");
    const std::string old = Save(t, "old.zpk");
    const std::string oldBytes = ReadFile(old);
    // A 3 MiB source, so the save reads it over many writer appends.
    const std::string src = Put("src/growing.txt", Words(3u << 20, 5));
    ProbeArchive a;
    ASSERT_TRUE(a.Open(old.c_str()));
    ASSERT_TRUE(a.AddFilePath(src.c_str(), "./"));

    // Another program keeps appending to the file during the whole save; the
    // save starts once the first append is in, so the writer is running.
    std::atomic<bool> stop{false};
    std::atomic<bool> appending{false};
    // Each append reopens the file and adds one byte. The flag marks that at least one append has
    // finished.
    std::thread writer([&] {
        while (!stop) {
            std::ofstream(src, std::ios::app) << 'x';
            appending = true;
        }
    });
    // Save starts only after the first append, so the file is already changing when it is read.
    while (!appending) {
        std::this_thread::yield();
    }
    stPackSaveReport report;
    stPackSaveOptions options;
    options.report = &report;
    const bool saved = a.Save(nullptr, options);
    // The writer is stopped and joined before any check, so the file no longer changes while the
    // results are compared.
    stop = true;
    writer.join();
    EXPECT_FALSE(saved);
    EXPECT_EQ(PackSaveFailure::kSourceChanged, report.what);
    EXPECT_EQ(src, report.szPath);
    EXPECT_EQ(oldBytes, ReadFile(old));
    // The failed save left only the old archive and the sources.
    EXPECT_EQ((std::set<std::string>{"old.zpk", "src"}), Listing());
}

}  // namespace

namespace {

// Open looks a relative path up in the application folder first; a save
// without a path replaces that very file, not one of the same name in the
// current folder.
TEST_F(SaveTest, SaveWithoutAPathReplacesTheFileThatWasOpened) {
    const fs::path app = Path("app");
    fs::create_directories(app / "Product.bundle");
    fs::create_directories(Path("cwd"));
    BundleSetMainBundlePath((app / "Product.bundle").c_str());
    const fs::path oldCwd = fs::current_path();
    fs::current_path(Path("cwd"));
    {
        ProbeArchive build;
        ASSERT_TRUE(build.AddFilePath(Put("src/a.txt", "alpha").c_str(), "./"));
        ASSERT_TRUE(build.Save((app / "same.zpk").c_str()));
    }
    // A 5-byte file with the same name in the current folder. A save that went to the current
    // folder would replace it.
    zvtest::WriteFile(Path("cwd/same.zpk").string(), zvtest::Bytes(5, 'x'));
    ProbeArchive a;
    const bool opened = a.Open("same.zpk");
    const bool added = a.AddFilePath(Put("src/b.txt", "beta").c_str(), "./");
    const bool saved = a.Save(nullptr);
    // The current folder and the application path are restored before any ASSERT. An early return
    // from a failed assertion would otherwise leave them changed for later tests, which is why the
    // results are held in bools.
    fs::current_path(oldCwd);
    BundleSetMainBundlePath(nullptr);
    ASSERT_TRUE(opened && added && saved);
    EXPECT_EQ(std::string(5, 'x'), ReadFile(Path("cwd/same.zpk").string()));
    ProbeArchive check;
    ASSERT_TRUE(check.Open((app / "same.zpk").c_str()));
    // The application folder's archive now holds alpha and beta, so the pathless save replaced the
    // file that was opened.
    EXPECT_EQ(2u, check.GetFileImageNum());
}

}  // namespace
