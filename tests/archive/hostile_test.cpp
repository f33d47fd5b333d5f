// Hostile archives: every way an archive can lie, with the result expected
// for each. Nothing may crash, read past the file, allocate for a lie, or
// write outside the extraction folder.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "ArchiveFixture.h"
#include "archive/PackReader.h"
#include "platform/fault_injection.h"

namespace fs = std::filesystem;
using zorvane::CZPackedFile;
using zorvane::stPackHeader;
using zorvane::stPackRecord;
using zvtest::Bytes;
using zvtest::TestArchive;

namespace {

class HostileTest : public zvtest::ArchiveFixture {
  protected:
    // target/ is the extraction folder; outside/ must stay empty.
    void SetUp() override {
        ArchiveFixture::SetUp();
        m_target = OutDir("target");
        m_outside = OutDir("outside");
    }
    std::string m_target, m_outside;
};

// Cuts the built archive at every length from 0 up to one byte short of whole, so each boundary in
// the header, the catalogue and the streams is crossed. Open must succeed exactly when the whole
// catalogue is present. Entry 0 reads only once its stream fits completely. Entry 1 can never be
// read, because its stream, the last one, always lacks at least its final byte.
TEST_F(HostileTest, TruncationAtEveryLength) {
    TestArchive t;
    t.Add("a", "./", "first entry");
    t.Add("b", "./B/", std::string(300, 'b'));
    const Bytes good = t.Build();
    // The catalogue begins after the 28-byte header and ends at 28 plus its packed size. Entry 0's
    // stream follows directly, so it ends one packed size later.
    const std::uint32_t catalogEnd = 28 + t.Header().catalogPackedSize;
    const std::uint32_t firstEnd = catalogEnd + t.records[0].nPackedSize;
    for (std::size_t len = 0; len < good.size(); ++len) {
        SCOPED_TRACE("length " + std::to_string(len));
        const std::string path = SaveBytes(Bytes(good.data(), good.data() + len), "cut.zpk");
        CZPackedFile a;
        const bool opened = a.Open(path.c_str());
        // ASSERT rather than EXPECT, so that a wrong open result does not lead into reads that
        // were never meant to run at this length.
        ASSERT_EQ(len >= catalogEnd, opened);
        if (!opened) {
            // A failed open must keep no entries, even when part of the catalogue was readable.
            EXPECT_EQ(0u, a.GetFileImageNum());
            continue;
        }
        std::string buf(300, '\0');
        auto* p = reinterpret_cast<unsigned char*>(buf.data());
        EXPECT_EQ(len >= firstEnd, a.GetFileImageById(0, p));
        EXPECT_FALSE(a.GetFileImageById(1, p));
        // While entry 1 cannot be read, extracting everything and checking everything must both
        // report failure. No file for b may appear under B/, not even a partial one.
        EXPECT_FALSE(a.OutputAllFile(m_target.c_str(), "", true));
        EXPECT_FALSE(a.CheckAllData());
        EXPECT_FALSE(fs::exists(m_target + "B/b"));
    }
}

// Builds the same two-entry archive with one header field altered in each row. Every row must be
// refused at Open and must leave zero entries. The rows cover off-by-one counts and sizes, zeros,
// and values near 2^32, where trusting the field would mean allocating for, or reading, far more
// than the file holds.
TEST_F(HostileTest, EachHeaderFieldWrong) {
    TestArchive t;
    t.Add("a", "./", "alpha");
    t.Add("b", "./", "beta");
    struct Row {
        const char* what;
        std::function<void(stPackHeader&)> tweak;
    };
    const Row rows[] = {
        {"magic", [](stPackHeader& h) { h.magic = 0x5A504B4D; }},
        {"magic zero", [](stPackHeader& h) { h.magic = 0; }},
        {"version", [](stPackHeader& h) { h.version = 0x05071600; }},
        {"fileNum + 1", [](stPackHeader& h) { h.fileNum += 1; }},
        {"fileNum - 1", [](stPackHeader& h) { h.fileNum -= 1; }},
        {"fileNum and catalogSize + 1 record",
         [](stPackHeader& h) {
             // Count and catalogue size are raised together, so they agree with each other but not
             // with the catalogue bytes, which still hold two records.
             h.fileNum += 1;
             h.catalogSize += 604;
         }},
        {"fileNum huge",
         [](stPackHeader& h) {
             // Both fields are set to their maximum, while the catalogue stays the small one that
             // was actually built.
             h.fileNum = 0xFFFFFFFF;
             h.catalogSize = 0xFFFFFFFF;
         }},
        {"catalogPackedSize + 1", [](stPackHeader& h) { h.catalogPackedSize += 1; }},
        {"catalogPackedSize - 1", [](stPackHeader& h) { h.catalogPackedSize -= 1; }},
        {"catalogPackedSize 0", [](stPackHeader& h) { h.catalogPackedSize = 0; }},
        {"catalogPackedSize huge", [](stPackHeader& h) { h.catalogPackedSize = 0xFFFFFFF0; }},
        {"catalogSize + 1", [](stPackHeader& h) { h.catalogSize += 1; }},
        {"catalogSize 0", [](stPackHeader& h) { h.catalogSize = 0; }},
        {"checksum + 1", [](stPackHeader& h) { h.checksum += 1; }},
        {"checksum - 1", [](stPackHeader& h) { h.checksum -= 1; }},
        {"key low byte", [](stPackHeader& h) { h.key ^= 0x80; }},
    };
    // A fresh reader for each row, so that nothing left over from an earlier row can hide a
    // refusal.
    for (const Row& row : rows) {
        CZPackedFile a;
        EXPECT_FALSE(a.Open(SaveBytes(t.Build(row.tweak)).c_str())) << row.what;
        EXPECT_EQ(0u, a.GetFileImageNum()) << row.what;
    }
}

// Adds one to each byte of the packed catalogue in turn, starting at offset 28 where the catalogue
// begins. Every such single-byte change must make Open fail.
TEST_F(HostileTest, ChangedCatalogueByteFailsTheChecksum) {
    TestArchive t;
    t.Add("a", "./", "alpha");
    const Bytes good = t.Build();
    for (std::uint32_t i = 0; i < t.Header().catalogPackedSize; ++i) {
        Bytes bad = good;
        bad[28 + i] += 1;
        CZPackedFile a;
        EXPECT_FALSE(a.Open(SaveBytes(bad).c_str())) << "byte " << i;
    }
}

// Damages entry 1 of three, either in its stream bytes or in its stored 16-byte digest. Only entry
// 1 may fail: entries 0 and 2 must still extract.
TEST_F(HostileTest, DigestMismatchFailsOnlyThatEntry) {
    struct Row {
        const char* what;
        std::function<void(TestArchive&)> damage;
    };
    const Row rows[] = {
        {"stream byte changed", [](TestArchive& t) { t.streams[1][5] ^= 1; }},
        {"digest byte changed", [](TestArchive& t) { t.records[1].digest[15] ^= 1; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TestArchive t;
        t.Add("a", "./", "alpha");
        t.Add("b", "./", std::string(1000, 'b'));
        t.Add("c", "./", "gamma");
        row.damage(t);
        CZPackedFile a;
        // Open must still succeed, because a mismatch between a stream and its digest is a fault
        // of that entry, not of the catalogue.
        ASSERT_TRUE(a.Open(Save(t).c_str()));
        // The buffer is pre-filled with 'u', so any bytes written into the caller's buffer before
        // the digest check would show up in the comparison below.
        std::string buf(1000, 'u');
        EXPECT_FALSE(a.GetFileImageById(1, reinterpret_cast<unsigned char*>(buf.data())));
        EXPECT_EQ(std::string(1000, 'u'), buf) << "buffer touched despite the mismatch";
        const std::string out = OutDir();
        EXPECT_FALSE(a.OutputFileById(1, out.c_str(), "", true));
        EXPECT_TRUE(a.OutputFileById(0, out.c_str(), "", true));
        EXPECT_TRUE(a.OutputFileById(2, out.c_str(), "", true));
        // The refused extraction must not leave a partial file for b.
        EXPECT_FALSE(fs::exists(out + "b"));
        // Extracting everything fails as a whole while any single entry fails.
        EXPECT_FALSE(a.OutputAllFile(out.c_str(), "", true));
    }
}

// Names and output folders that try to leave the folder, and those that only
// look like it but stay inside after the joining rules.
TEST_F(HostileTest, EscapingNamesAndOutputPaths) {
    // A folder link and a file link inside target/ both point into outside/. A write that followed
    // either one would put bytes outside target/.
    fs::create_directory_symlink(m_outside, m_target + "link");
    fs::create_symlink(m_outside + "victim", m_target + "victim-link");
    struct Row {
        const char* name;
        const char* outputPath;
        bool createDirs;
        const char* landsAt;  // relative to target, or null when refused
    };
    // Each row extracts one entry, named by name, under the row's output path. A refused row must
    // add nothing below target/ and must leave the recorded full name empty. An accepted row must
    // land exactly at target/ plus landsAt; for example, the output path /etc/ loses its leading
    // slashes and lands at target/etc/safe2.
    const Row rows[] = {
        {"../../evil", "./", true, nullptr},
        {"a/../../evil", "./", true, nullptr},
        {"..", "./", true, nullptr},
        {".", "./", true, nullptr},
        {"", "./", true, nullptr},
        {"evil", "../../", true, nullptr},
        {"evil", "./Foo/../../", true, nullptr},
        {"evil", "./../../../", true, nullptr},
        {"evil", "./link/", true, nullptr},
        {"evil", "./link/deeper/", true, nullptr},
        {"link/evil", "./", false, nullptr},
        {"victim-link", "./", true, nullptr},
        {"x", "./victim-link/", true, nullptr},
        // Names are joined literally: a ".." stays one and is refused.
        {"../safe1", "./", true, nullptr},
        {"safe5", "../", true, nullptr},
        // Stay inside once the leading "./" and "/" of the folder go.
        {"safe2", "/etc/", true, "etc/safe2"},
        {"safe3", "//etc/", true, "etc/safe3"},
        {"safe4", "///tmp/", true, "tmp/safe4"},
        {"sub/safe6", "./D/", true, "D/sub/safe6"},
        {".safe7", "././.D/", true, ".D/.safe7"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("name '") + row.name + "' output path '" + row.outputPath + "'");
        TestArchive t;
        t.Add(row.name, row.outputPath, "payload");
        CZPackedFile a;
        ASSERT_TRUE(a.Open(Save(t).c_str()));
        // Counted before the write, so a refused row can be shown to add nothing, including
        // folders that createDirs might otherwise have made.
        const std::size_t before = CountBelow(m_target);
        const bool written = a.OutputFileById(0, m_target.c_str(), "", row.createDirs);
        EXPECT_EQ(row.landsAt != nullptr, written);
        if (row.landsAt) {
            EXPECT_EQ("payload", zvtest::ReadFile(m_target + row.landsAt));
            // lexically_normal drops "./" pieces and doubled slashes. The recorded name may keep
            // such pieces, but it must still name the same place.
            EXPECT_EQ(m_target + row.landsAt,
                      fs::path(a.GetFileOutputFullFname(0)).lexically_normal().string());
        } else {
            EXPECT_EQ(before, CountBelow(m_target));
            EXPECT_STREQ("", a.GetFileOutputFullFname(0));
        }
        // Checked on every row, accepted ones included, since a write through one of the links
        // would land in outside/.
        EXPECT_TRUE(fs::is_empty(m_outside));
        // If target/ sits directly in m_dir, "a/../../evil" would resolve to m_dir/evil and
        // "../../evil" to a file in m_dir's parent.
        EXPECT_FALSE(fs::exists(m_dir / "evil"));
        EXPECT_FALSE(fs::exists(m_dir.parent_path() / "evil"));
    }
    // The file link itself must survive: refusing to write through it must not remove or replace
    // it.
    EXPECT_TRUE(fs::is_symlink(m_target + "victim-link"));
}

// Fills every byte of szFname with 'n', so the record carries no terminating NUL. The reader must
// still return a bounded string.
TEST_F(HostileTest, NamesWithoutNulAreCut) {
    TestArchive t;
    stPackRecord& r = t.Add("n", "./", "data");
    std::memset(r.szFname, 'n', sizeof r.szFname);  // Encode cuts at 259 anyway
    Bytes bytes = t.Build();
    CZPackedFile a;
    ASSERT_TRUE(a.Open(SaveBytes(bytes).c_str()));
    EXPECT_EQ(259u, std::strlen(a.GetFileImageNameById(0)));
    // 259 bytes is more than a file name may hold here: refused, not cut.
    EXPECT_FALSE(a.OutputFileById(0, m_target.c_str(), "", true));
    // is_empty shows that no file and no folder were made, even though createDirs was true.
    EXPECT_TRUE(fs::is_empty(m_target));
}

TEST_F(HostileTest, LyingSizes) {
    struct Row {
        const char* what;
        std::function<void(stPackRecord&, std::uint32_t fileSize)> lie;
        bool opens;
    };
    // Entries hold absolute offsets as signed 32-bit values: the header and catalogue length plus
    // the record's nOffset. So 0x7FFFFFF0 plus even a few dozen bytes passes 0x7FFFFFFF, and Open
    // must refuse it, as it must refuse 0xFFFFFFFF. The other lies can only be caught when the
    // stream is read.
    const Row rows[] = {
        {"nSize one more", [](stPackRecord& r, std::uint32_t) { r.nSize += 1; }, true},
        {"nSize one less", [](stPackRecord& r, std::uint32_t) { r.nSize -= 1; }, true},
        {"nSize 4 GiB", [](stPackRecord& r, std::uint32_t) { r.nSize = 0xFFFFFFFF; }, true},
        {"nSize beyond the zlib ratio",
         [](stPackRecord& r, std::uint32_t) { r.nSize = r.nPackedSize * 1100; }, true},
        {"nPackedSize past the end", [](stPackRecord& r, std::uint32_t) { r.nPackedSize += 1; },
         true},
        {"nPackedSize huge", [](stPackRecord& r, std::uint32_t) { r.nPackedSize = 0xFFFFFFF0; },
         true},
        {"nPackedSize zero", [](stPackRecord& r, std::uint32_t) { r.nPackedSize = 0; }, true},
        {"nSize and nPackedSize both huge",
         [](stPackRecord& r, std::uint32_t) {
             r.nSize = 0xFFFFFFFF;
             r.nPackedSize = 0xFFFFFF00;
         },
         true},
        {"nOffset past the end", [](stPackRecord& r, std::uint32_t size) { r.nOffset = size; },
         true},
        {"nOffset wraps the signed field",
         [](stPackRecord& r, std::uint32_t) { r.nOffset = 0x7FFFFFF0; }, false},
        {"nOffset 4 GiB", [](stPackRecord& r, std::uint32_t) { r.nOffset = 0xFFFFFFFF; }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TestArchive t;
        t.Add("a", "./", std::string(4000, 'a'));
        // The true archive length, taken before any lie is applied. The "nOffset past the end" row
        // uses it, so that the stream starts exactly at end of file.
        const std::uint32_t size = static_cast<std::uint32_t>(t.Build().size());
        row.lie(t.records[0], size);
        CZPackedFile a;
        ASSERT_EQ(row.opens, a.Open(Save(t).c_str()));
        if (!row.opens) {
            continue;
        }
        // Every lie that Open accepts must still fail the integrity check.
        EXPECT_FALSE(a.CheckAllData());
        const std::string out = OutDir();
        // A lie about the stream is refused before anything is allocated.
        const bool streamLies = row.lie != nullptr && (t.records[0].nPackedSize > 4000 + 100 ||
                                                       t.records[0].nOffset >= size);
        // Counting starts after Open, so only the allocations made by this one extraction are
        // counted.
        FaultInjection::StartCounting();
        EXPECT_FALSE(a.OutputFileById(0, out.c_str(), "", true));
        if (streamLies) {
            EXPECT_EQ(0u, FaultInjection::CallCount(PlatformOp::NewPtr));
        }
        // Reset before the next row, so that counts and injection state do not carry over.
        FaultInjection::Reset();
        EXPECT_TRUE(fs::is_empty(out));
        // For lengths up to 8000 a real buffer is passed, with one spare byte. For claims like
        // 0xFFFFFFFF the test passes nullptr, so the reader must refuse from the size alone.
        if (a.GetFileImageSizeById(0) <= 8000) {
            std::string buf(a.GetFileImageSizeById(0) + 1, '\0');
            EXPECT_FALSE(a.GetFileImageById(0, reinterpret_cast<unsigned char*>(buf.data())));
        } else {
            // Refused before the reader looks at the buffer at all.
            EXPECT_FALSE(a.GetFileImageById(0, nullptr));
        }
    }
}

// An 800-byte base folder and a 1020-byte prefix each make the joined path longer than the reader
// accepts. Each call must fail rather than shorten the path and write somewhere else.
TEST_F(HostileTest, OverLongPathsAreRefusedNotCut) {
    TestArchive t;
    t.Add("name", std::string("./") + std::string(250, 'd') + "/", "x");
    CZPackedFile a;
    ASSERT_TRUE(a.Open(Save(t).c_str()));
    const std::string deep = m_target + std::string(800, 'f');
    EXPECT_FALSE(a.OutputFileById(0, deep.c_str(), "", true));
    EXPECT_FALSE(a.OutputFileById(0, m_target.c_str(), std::string(1020, 'p').c_str(), false));
    EXPECT_TRUE(fs::is_empty(m_target));
    const std::string longArchive = std::string(1100, 'z');
    // An over-long archive path fails, and it also drops the entries of the earlier successful
    // open.
    EXPECT_FALSE(a.Open(longArchive.c_str()));
    EXPECT_EQ(0u, a.GetFileImageNum());
}

}  // namespace

namespace {

// Streams may come in any order and leave gaps, but never share bytes: an
// archive whose records overlap is refused as a whole.
TEST_F(HostileTest, OverlappingStreamsAreRefused) {
    struct Row {
        const char* label;
        std::function<void(TestArchive&)> edit;  // on three entries of 100 bytes
        zorvane::PackStatus status;
    };
    // "reversed order" swaps the offsets of entries 0 and 2. "one byte shared" moves entry 1 back
    // by one byte onto entry 0's last byte. "inside another" widens entry 0 so that it covers
    // entry 1's stream as well.
    const Row rows[] = {
        {"as written", [](TestArchive&) {}, zorvane::PackStatus::kOk},
        {"reversed order",
         [](TestArchive& t) { std::swap(t.records[0].nOffset, t.records[2].nOffset); },
         zorvane::PackStatus::kOk},
        {"two records on one stream",
         [](TestArchive& t) { t.records[1].nOffset = t.records[0].nOffset; },
         zorvane::PackStatus::kOverlap},
        {"one byte shared", [](TestArchive& t) { t.records[1].nOffset -= 1; },
         zorvane::PackStatus::kOverlap},
        {"inside another",
         [](TestArchive& t) { t.records[0].nPackedSize += t.records[1].nPackedSize; },
         zorvane::PackStatus::kOverlap},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        TestArchive t;
        for (const char* name : {"a", "b", "c"}) {
            t.Add(name, "./", zvtest::RandomBytes(100, static_cast<unsigned char>(name[0])));
        }
        row.edit(t);
        // status starts at kOk, so on a kOverlap row, a refusal that never set it fails the
        // comparison.
        zorvane::PackStatus status = zorvane::PackStatus::kOk;
        CZPackedFile a;
        EXPECT_EQ(row.status == zorvane::PackStatus::kOk, a.Open(Save(t).c_str(), &status));
        EXPECT_EQ(row.status, status);
        // A refused archive keeps none of its entries, not just the overlapping ones.
        EXPECT_EQ(row.status == zorvane::PackStatus::kOk ? 3u : 0u, a.GetFileImageNum());
    }
}

// The catalogue may cost no more than its budget: many records of nothing
// are refused once they pass it, however well they compress.
TEST_F(HostileTest, CatalogueBombIsRefusedWithinItsBudget) {
    // 4000 default-constructed records with no streams. Their catalogue compresses to little, so
    // the file is small while the entries are many.
    TestArchive t;
    for (int i = 0; i < 4000; ++i) {
        t.records.emplace_back();
    }
    const zvtest::Bytes bytes = t.Build();
    zorvane::MemoryPackSource source(bytes.data(), bytes.size());
    zorvane::PackEntries entries;
    // 64 << 10 is 65536, passed as the budget, and the read must stop with kTooLarge.
    EXPECT_EQ(zorvane::PackStatus::kTooLarge, zorvane::ReadPackCatalog(source, entries, 64 << 10));
    std::size_t cost = 0;
    for (const auto& e : entries) {
        cost += zorvane::PackEntryCost(*e);
    }
    // The entries kept before the refusal may cost at most kPackEntryBudgetFactor times the file
    // length plus the budget, so reading stops near the limit instead of after all 4000 records.
    EXPECT_LE(cost, zorvane::kPackEntryBudgetFactor * bytes.size() + (64 << 10));
    // Cleared so that the second read's count of 4000 is not added to whatever the refused read
    // left.
    entries.clear();
    // The same records fit the default budget.
    EXPECT_EQ(zorvane::PackStatus::kOk, zorvane::ReadPackCatalog(source, entries));
    EXPECT_EQ(4000u, entries.size());
}

}  // namespace

namespace {

// A large entry is streamed into its file; when its stream, though its
// digest matches, does not give the length the record claims, no file is
// left behind.
TEST_F(HostileTest, LargeEntryThatLiesAboutItsLengthLeavesNoFile) {
    // 9 << 20 is 9 MiB of 'z'. For each delta only nSize changes, so the stream and its digest
    // still match. Only delta 0 may extract and pass the check.
    const std::string data(9u << 20, 'z');
    for (const long delta : {0L, 1L, -1L}) {
        SCOPED_TRACE(delta);
        TestArchive t;
        t.Add("large.bin", "./D/", data);
        // Computed as long, so delta -1 is subtracted before the value is narrowed to 32 bits.
        t.records[0].nSize = static_cast<std::uint32_t>(static_cast<long>(data.size()) + delta);
        CZPackedFile a;
        ASSERT_TRUE(a.Open(Save(t).c_str()));
        const std::string out = OutDir();
        EXPECT_EQ(delta == 0, a.OutputFileById(0, out.c_str(), "", true));
        EXPECT_EQ(delta == 0, fs::exists(out + "D/large.bin"));
        EXPECT_EQ(delta == 0, a.CheckFileById(0));
        if (delta == 0) {
            EXPECT_EQ(data, zvtest::ReadFile(out + "D/large.bin"));
        } else {
            // GetOutputFailure names why the last extraction failed.
            EXPECT_STREQ("damaged", a.GetOutputFailure());
        }
    }
}

}  // namespace
