// Tests of CZPackCompressor: each stream is exactly what one compress2 call
// at the chosen level gives (around the read and output block sizes, in
// memory and spilled), its digest and sizes are right, files that do not
// shrink and packed archives are stored when asked, and failures name the
// file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "ArchiveFixture.h"
#include "archive/CZPackCompressor.h"
#include "archive/CZPackWorkFile.h"
#include "platform/files.h"

namespace fs = std::filesystem;
using zorvane::CZPackCompressor;
using zorvane::CZPackWorkFile;
using zorvane::PackSaveFailure;
using zorvane::stPackSaveOptions;
using zvtest::Deflate;
using zvtest::Md5Of;
using zvtest::ReadFile;

namespace {

// Half text, half noise: output blocks fill at a steady pace.
std::string Mixed(std::size_t n, unsigned seed) {
    // Alternates 4096-byte stretches: even stretches repeat the 15-character text, and odd ones
    // are bytes from a generator seeded with seed. The same arguments always give the same string.
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        s[i] = (i / 4096) % 2 ? static_cast<char>(gen()) : "zorvane packed\n"[i % 15];
    }
    return s;
}

class CompressorTest : public zvtest::ArchiveFixture {
  protected:
    // FSRef of the fixture's folder, where the sources, the spill file and the output are all
    // made.
    FSRef Folder() const {
        FSRef ref;
        EXPECT_EQ(kNoErr, FSPathMakeRef(m_dir.c_str(), &ref, nullptr));
        return ref;
    }
    std::string Put(const std::string& name, const std::string& data) {
        const fs::path p = Path(name);
        std::ofstream(p, std::ios::binary) << data;
        return p.string();
    }
    std::size_t CountFiles() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()));
    }
    // Compresses paths and writes their streams out back to back, as Save
    // does; answers each stream as it stands in that file, and its record in
    // info. Checks that the scratch file never has a name and that nothing is
    // left behind.
    std::vector<std::string> Streams(const stPackSaveOptions& options,
                                     const std::vector<std::string>& paths,
                                     std::vector<CZPackCompressor::stStream>* info) {
        const FSRef folder = Folder();
        const std::size_t filesBefore = CountFiles();
        std::vector<std::string> streams;
        {
            CZPackCompressor c(options);
            for (const auto& p : paths) {
                c.AddSource(p.c_str());
            }
            // "spill" is the name handed to Run for its scratch file, and the check after it
            // requires that no new entry appears in the folder.
            EXPECT_TRUE(c.Run(folder, "spill")) << zorvane::PackSaveFailureText(c.Failure());
            EXPECT_EQ(filesBefore, CountFiles()) << "the scratch file has no name";
            CZPackWorkFile out;
            EXPECT_EQ(kNoErr, out.Create(folder, "out"));
            // at is the running offset in out: each stream is written where the last one ended.
            std::uint64_t at = 0;
            for (std::size_t i = 0; i < paths.size(); ++i) {
                EXPECT_EQ(kNoErr, c.WriteStream(i, out, at));
                at += c.Stream(i).nPackedSize;
            }
            FSRef placed;
            EXPECT_EQ(kNoErr, out.PlaceAs("out", &placed));
            const std::string all = ReadFile(Path("out").string());
            // The file's length must equal the sum of packed sizes, so WriteStream puts nothing
            // between streams.
            EXPECT_EQ(at, all.size());
            at = 0;
            for (std::size_t i = 0; i < paths.size(); ++i) {
                streams.push_back(all.substr(at, c.Stream(i).nPackedSize));
                info->push_back(c.Stream(i));
                at += c.Stream(i).nPackedSize;
            }
        }
        fs::remove(Path("out"));
        EXPECT_EQ(filesBefore, CountFiles());
        return streams;
    }
};

TEST_F(CompressorTest, StreamsEqualOneCompress2CallAtTheLevel) {
    constexpr std::size_t kMiB = 1u << 20;
    // Sizes sit just below, at and just above 1 MiB, and past 3 MiB. Empty input, a single byte
    // and a long run of one letter cover the small and very dense cases.
    const std::vector<std::string> data = {
        "",
        "x",
        Mixed(kMiB - 1, 1),
        Mixed(kMiB, 2),
        Mixed(kMiB + 1, 3),
        Mixed(3 * kMiB + 5, 4),
        std::string(2 * kMiB, 'z'),  // long runs: tiny stream
    };
    const struct {
        unsigned threads;
        std::size_t budget;
        int level;
    } runs[] = {{1, 64u << 20, 9}, {3, 0, 9}, {2, 700u << 10, 9}, {2, 700u << 10, 6}, {1, 0, 1}};
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < data.size(); ++i) {
        paths.push_back(Put("in" + std::to_string(i), data[i]));
    }
    for (const auto& run : runs) {
        SCOPED_TRACE(std::to_string(run.threads) + " threads, budget " +
                     std::to_string(run.budget) + ", level " + std::to_string(run.level));
        stPackSaveOptions options;
        options.nThreads = run.threads;
        options.nMemoryBudget = run.budget;
        options.nLevel = run.level;
        std::vector<CZPackCompressor::stStream> info;
        const std::vector<std::string> streams = Streams(options, paths, &info);
        ASSERT_EQ(data.size(), streams.size());
        for (std::size_t i = 0; i < data.size(); ++i) {
            // The digest compared is the MD5 of the packed stream, not of the data.
            const std::string expected = Deflate(data[i], run.level);
            EXPECT_EQ(data[i].size(), info[i].nSize) << i;
            ASSERT_EQ(expected.size(), info[i].nPackedSize) << i;
            EXPECT_TRUE(expected == streams[i]) << i;
            EXPECT_EQ(0, std::memcmp(Md5Of(expected).data(), info[i].digest, 16)) << i;
        }
    }
}

// Whether a zlib stream's deflate data is stored blocks only: each block
// starts on a byte with type 00, then its length and the length's
// complement, then the bytes; the last block is followed by the Adler-32.
bool OnlyStoredBlocks(const std::string& stream) {
    // Reads a byte as unsigned so the shifts below never sign-extend.
    const auto byte = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(stream[at]));
    };
    // Skips the two zlib header bytes.
    std::size_t at = 2;
    for (bool last = false; !last;) {
        // Each block needs five bytes for its header byte and lengths. Bits 1-2 other than 00 mean
        // a compressed block.
        if (at + 5 > stream.size() || ((byte(at) >> 1) & 3) != 0) {
            return false;
        }
        last = (byte(at) & 1) != 0;
        // LEN and NLEN are little-endian, and NLEN must be LEN's ones' complement.
        const unsigned len = byte(at + 1) | (byte(at + 2) << 8);
        const unsigned nlen = byte(at + 3) | (byte(at + 4) << 8);
        if ((len ^ nlen) != 0xFFFF) {
            return false;
        }
        at += 5 + len;
    }
    // The final block must be followed by exactly the four Adler-32 bytes; for example, "a" in one
    // stored block is 2 + 5 + 1 + 4 = 12 bytes.
    return at + 4 == stream.size();
}

// A small packed archive whose one entry is kept in stored blocks: the file
// deflates very well, but as an archive it is stored as it stands.
std::string StoredArchive(const std::string& text) {
    zvtest::TestArchive t;
    // Swaps the entry's stream for a level 0 one and patches its packed size and digest to match.
    // The archive stays valid while the entry's bytes stay raw.
    zorvane::stPackRecord& r = t.Add("text", "./", text);
    t.streams.back() = Deflate(text, 0);
    r.nPackedSize = static_cast<std::uint32_t>(t.streams.back().size());
    std::memcpy(r.digest, Md5Of(t.streams.back()).data(), 16);
    const zvtest::Bytes bytes = t.Build();
    return std::string(bytes.begin(), bytes.end());
}

TEST_F(CompressorTest, StoresWhatDoesNotShrinkAndPackedArchives) {
    const std::string text = Mixed(600000, 6);
    // stored marks the files expected in stored blocks when storing is on: the noise, the archive
    // and the single byte. The empty file and the text must still equal plain deflate.
    const struct {
        std::string name;
        std::string data;
        bool stored;
    } files[] = {
        {"empty", "", false},
        {"text", text, false},
        {"noise", zvtest::RandomBytes(900000, 7), true},
        {"archive", StoredArchive(std::string(400000, 'a') + text), true},
        {"tiny", "a", true},  // its stream is longer than the byte itself
    };
    std::vector<std::string> paths;
    std::uint64_t total = 0;
    for (const auto& f : files) {
        paths.push_back(Put(f.name, f.data));
        total += f.data.size();
    }
    // Three runs store what does not shrink, at different levels and budgets; the last keeps
    // everything deflated.
    const struct {
        int level;
        std::size_t budget;
        bool store;
    } runs[] = {{6, 64u << 20, true}, {9, 0, true}, {6, 300u << 10, true}, {6, 64u << 20, false}};
    for (const auto& run : runs) {
        SCOPED_TRACE("level " + std::to_string(run.level) + ", budget " +
                     std::to_string(run.budget) + (run.store ? ", storing" : ", not storing"));
        stPackSaveOptions options;
        options.nThreads = 2;
        options.nMemoryBudget = run.budget;
        options.nLevel = run.level;
        options.bStoreIncompressible = run.store;
        std::uint64_t done = 0;
        std::uint64_t reportedTotal = 0;
        // The callback keeps only its latest report, which must end at the total of all input
        // bytes.
        options.progress = [&](std::uint64_t d, std::uint64_t t) {
            done = d;
            reportedTotal = t;
        };
        std::vector<CZPackCompressor::stStream> info;
        const std::vector<std::string> streams = Streams(options, paths, &info);
        ASSERT_EQ(std::size(files), streams.size());
        // A file that does not shrink may be read again to store it, but its bytes must count once
        // in the progress.
        EXPECT_EQ(total, done) << "a file read twice is counted once";
        EXPECT_EQ(total, reportedTotal);
        for (std::size_t i = 0; i < std::size(files); ++i) {
            SCOPED_TRACE(files[i].name);
            const std::string& data = files[i].data;
            EXPECT_EQ(data.size(), info[i].nSize);
            EXPECT_EQ(0, std::memcmp(Md5Of(streams[i]).data(), info[i].digest, 16));
            EXPECT_TRUE(zvtest::Inflate(streams[i], data.size()) == data);
            // With storing off, every file, the noise included, must be exactly Deflate at the
            // run's level.
            if (run.store && files[i].stored) {
                EXPECT_TRUE(OnlyStoredBlocks(streams[i])) << "kept in stored blocks";
            } else {
                EXPECT_TRUE(streams[i] == Deflate(data, run.level));
            }
        }
    }
}

TEST_F(CompressorTest, LevelsOutsideZeroToNineFail) {
    const std::string path = Put("file", Mixed(5000, 8));
    // -1, which zlib takes as its default level, is refused here like 10. The failure is
    // kCompressFailed and names the one source.
    for (const int level : {-1, 10}) {
        stPackSaveOptions options;
        options.nLevel = level;
        CZPackCompressor c(options);
        c.AddSource(path.c_str());
        EXPECT_FALSE(c.Run(Folder(), "spill")) << level;
        EXPECT_EQ(PackSaveFailure::kCompressFailed, c.Failure()) << level;
        EXPECT_EQ(path, c.FailurePath());
    }
}

TEST_F(CompressorTest, FailuresNameTheFile) {
    const std::string good = Put("good", Mixed(300000, 5));
    fs::create_directories(Path("folder"));
    const struct {
        std::string path;
        PackSaveFailure failure;
    } rows[] = {
        {Path("missing").string(), PackSaveFailure::kSourceUnreadable},
        {Path("folder").string(), PackSaveFailure::kSourceUnreadable},
    };
    for (const auto& row : rows) {
        stPackSaveOptions options;
        options.nThreads = 2;
        CZPackCompressor c(options);
        c.AddSource(good.c_str());
        // The good source comes first, so the failure path must name the second, bad one.
        c.AddSource(row.path.c_str());
        EXPECT_FALSE(c.Run(Folder(), "spill"));
        EXPECT_EQ(row.failure, c.Failure()) << row.path;
        EXPECT_EQ(row.path, c.FailurePath());
    }
}

TEST_F(CompressorTest, NothingToCompressSucceeds) {
    // With default options and no sources, Run still succeeds.
    CZPackCompressor c(stPackSaveOptions{});
    EXPECT_TRUE(c.Run(Folder(), "spill"));
    EXPECT_EQ(0u, c.SourceCount());
}

}  // namespace
