// Archives of 4 GiB and more (sparse files): sized exactly, so that they are
// listed, checked and extracted, or refused for what they really hold, and
// no read reaches past their end.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ArchiveFixture.h"

namespace {

namespace fs = std::filesystem;
using zorvane::CZPackedFile;
using zorvane::PackStatus;
using zvtest::ReadFile;
using zvtest::TestArchive;

constexpr std::uint64_t k4GiB = std::uint64_t{1} << 32;

class LargeArchiveTest : public zvtest::ArchiveFixture {
  protected:
    // Writes the archive's bytes, then the stream of entry moved (when not
    // -1) at its record's offset, then makes the file size bytes long with a
    // hole. False (the test then skips) when the file system cannot hold it.
    bool Place(const TestArchive& t, int moved, std::uint64_t size, std::string& path) {
        path = SaveBytes(t.Build(), "big.zpk");
        const int fd = open(path.c_str(), O_WRONLY);
        bool ok = fd >= 0;
        if (ok && moved >= 0) {
            const std::string& s = t.streams[static_cast<std::size_t>(moved)];
            const std::uint64_t at = zorvane::kPackHeaderSize + t.Header().catalogPackedSize +
                                     t.records[static_cast<std::size_t>(moved)].nOffset;
            ok = pwrite(fd, s.data(), s.size(), static_cast<off_t>(at)) ==
                 static_cast<ssize_t>(s.size());
        }
        ok = ok && ftruncate(fd, static_cast<off_t>(size)) == 0;
        if (fd >= 0) {
            close(fd);
        }
        return ok;
    }
};

TEST_F(LargeArchiveTest, SizedInSixtyFourBits) {
    struct Row {
        const char* name;
        std::uint64_t size;                      // of the whole file
        std::function<void(TestArchive&)> edit;  // on the records
        int moved;                               // entry whose stream goes to its new offset
        PackStatus status;
        std::vector<unsigned long> bad;  // entries that fail their check
    };
    const std::vector<Row> rows = {
        // The size modulo 2^32 would leave the catalogue cut short.
        {"padded past 4 GiB", k4GiB + 4096, {}, -1, PackStatus::kOk, {}},
        // ... or the file too short to be an archive at all.
        {"size wraps to 20 bytes", k4GiB + 20, {}, -1, PackStatus::kOk, {}},
        // A stream whose offset the format's signed field cannot hold.
        {"stream past 2 GiB",
         k4GiB + 4096,
         [](TestArchive& t) { t.records[1].nOffset = 0x80000000u; },
         1,
         PackStatus::kBadSizes,
         {}},
        // A stream that lies within the file, in its hole: read, found damaged.
        {"stream in the hole",
         k4GiB + 4096,
         [](TestArchive& t) { t.records[1].nOffset = 1u << 30; },
         -1,
         PackStatus::kOk,
         {1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestArchive t;
        t.Add("a.txt", "./", "alpha\n");
        t.Add("b.bin", "./Sub/", zvtest::RandomBytes(70000, 3));
        if (row.edit) {
            row.edit(t);
        }
        std::string path;
        if (!Place(t, row.moved, row.size, path)) {
            GTEST_SKIP() << "this file system cannot hold a sparse file of " << row.size
                         << " bytes";
        }
        ASSERT_EQ(row.size, fs::file_size(path));
        CZPackedFile a;
        PackStatus status = PackStatus::kOk;
        EXPECT_EQ(row.status == PackStatus::kOk, a.Open(path.c_str(), &status));
        EXPECT_EQ(row.status, status);
        if (row.status != PackStatus::kOk) {
            EXPECT_EQ(0u, a.GetFileImageNum());
            continue;
        }
        ASSERT_EQ(2u, a.GetFileImageNum());
        std::vector<unsigned long> bad;
        EXPECT_EQ(row.bad.empty(), a.CheckAllData(&bad));
        EXPECT_EQ(row.bad, bad);
        const std::string out = OutDir();
        EXPECT_TRUE(a.OutputFileById(0, out.c_str(), "", true));
        EXPECT_EQ("alpha\n", ReadFile(out + "a.txt"));
        EXPECT_EQ(row.bad.empty(), a.OutputFileById(1, out.c_str(), "", true));
        if (row.bad.empty()) {
            EXPECT_EQ(zvtest::RandomBytes(70000, 3), ReadFile(out + "Sub/b.bin"));
        } else {
            EXPECT_STREQ("damaged", a.GetOutputFailure());
            EXPECT_FALSE(fs::exists(out + "Sub/b.bin"));
        }
    }
}

}  // namespace
