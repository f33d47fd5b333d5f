// zpack on hostile archives, run as a program: catalogue bombs, overlapping
// streams and large entries. Each case checks the exit status of list,
// verify and extract, and the peak resident size of the zpack process as
// the kernel counted it (wait4), against a generous bound: memory must stay
// in proportion to the archive's size, and an entry is never held whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ArchiveFixture.h"
#include "archive/PackCatalog.h"
#include "archive/stPackHeader.h"
#include "archive/stPackRecord.h"

extern char** environ;

namespace fs = std::filesystem;
using zorvane::stPackRecord;

namespace {

constexpr std::uint64_t kMiB = 1u << 20;

// Under AddressSanitizer freed memory waits in a quarantine of up to 256 MiB,
// so the process's peak says nothing about what the program holds; the exit
// statuses are still checked there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPeakIsMeaningful = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPeakIsMeaningful = false;
#else
constexpr bool kPeakIsMeaningful = true;
#endif
#else
constexpr bool kPeakIsMeaningful = true;
#endif

struct Measured {
    int status;            // exit status, -1 when killed
    std::uint64_t peakKb;  // the child's own peak resident size
    double cpuSeconds;     // the child's user and system time
    std::string err;
};

// Runs zpack with args and measures its peak resident size with wait4.
Measured RunMeasured(const std::vector<std::string>& args, const fs::path& errFile) {
    const char* tool = std::getenv("ZPACK");
    EXPECT_NE(nullptr, tool) << "ZPACK must name the zpack binary";
    std::vector<std::string> all{tool ? tool : "zpack"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    Measured m{-1, 0, 0.0, ""};
    if (rc != 0) {
        ADD_FAILURE() << "cannot start " << argv[0];
        return m;
    }
    int wstatus = 0;
    struct rusage usage {};
    if (wait4(pid, &wstatus, 0, &usage) != pid) {
        ADD_FAILURE() << "wait4 failed";
        return m;
    }
    m.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    m.peakKb = static_cast<std::uint64_t>(usage.ru_maxrss);
    m.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    m.err = zvtest::ReadFile(errFile.string());
    return m;
}

// Writes an archive of count records made by record(k) and a data area from
// data(), compressing the catalogue as it goes so that even a catalogue of
// hundreds of megabytes never sits in this process's memory.
void WriteArchive(const fs::path& path, std::uint32_t count,
                  const std::function<void(std::uint32_t, stPackRecord&)>& record,
                  const std::string& data) {
    z_stream z{};
    ASSERT_EQ(Z_OK, deflateInit(&z, 9));
    std::string catalog;
    unsigned char in[zorvane::kPackRecordSize];
    unsigned char out[1 << 16];
    for (std::uint32_t k = 0; k <= count; ++k) {
        const bool last = k == count;
        if (!last) {
            stPackRecord r;
            record(k, r);
            r.Encode(in);
        }
        z.next_in = in;
        z.avail_in = last ? 0 : sizeof in;
        int rc;
        do {
            z.next_out = out;
            z.avail_out = sizeof out;
            rc = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            catalog.append(reinterpret_cast<char*>(out), sizeof out - z.avail_out);
        } while (z.avail_out == 0 || (last && rc != Z_STREAM_END));
    }
    deflateEnd(&z);
    zorvane::stPackHeader h;
    h.magic = zorvane::kPackMagic;
    h.version = zorvane::kPackVersion;
    h.fileNum = count;
    h.catalogPackedSize = static_cast<std::uint32_t>(catalog.size());
    h.catalogSize = count * static_cast<std::uint32_t>(zorvane::kPackRecordSize);
    h.key = 0x5A;
    auto* bytes = reinterpret_cast<unsigned char*>(catalog.data());
    h.checksum = zorvane::PackByteSum(bytes, catalog.size());
    zorvane::PackApplyMask(bytes, catalog.size(), h.MaskByte());
    unsigned char head[zorvane::kPackHeaderSize];
    h.Encode(head);
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(head), sizeof head);
    f << catalog << data;
}

// The zlib stream of size zero bytes, made block by block.
std::string ZeroStream(std::uint64_t size) {
    z_stream z{};
    deflateInit(&z, 9);
    std::string zeros(kMiB, '\0'), stream;
    unsigned char out[1 << 16];
    for (std::uint64_t left = size;;) {
        const std::size_t n = left < zeros.size() ? left : zeros.size();
        left -= n;
        z.next_in = reinterpret_cast<unsigned char*>(zeros.data());
        z.avail_in = static_cast<uInt>(n);
        int rc;
        do {
            z.next_out = out;
            z.avail_out = sizeof out;
            rc = deflate(&z, left == 0 ? Z_FINISH : Z_NO_FLUSH);
            stream.append(reinterpret_cast<char*>(out), sizeof out - z.avail_out);
        } while (z.avail_out == 0 || (left == 0 && rc != Z_STREAM_END));
        if (left == 0) {
            break;
        }
    }
    deflateEnd(&z);
    return stream;
}

void SetStream(stPackRecord& r, const std::string& stream, std::uint32_t offset,
               std::uint32_t size) {
    r.nOffset = offset;
    r.nPackedSize = static_cast<std::uint32_t>(stream.size());
    r.nSize = size;
    const std::string md5 = zvtest::Md5Of(stream);
    std::memcpy(r.digest, md5.data(), sizeof r.digest);
    r.permissions.mode = 0644;
}

class ZpackHostileTest : public zvtest::ArchiveFixture {};

TEST_F(ZpackHostileTest, MemoryStaysInProportionToTheArchive) {
    if (!kPeakIsMeaningful) {
        std::printf("built with AddressSanitizer: peak memory is not checked\n");
    }
    const std::string small = ZeroStream(100);
    const std::string big = ZeroStream(128 * kMiB);
    struct Row {
        const char* label;
        std::uint32_t count;
        std::function<void(std::uint32_t, stPackRecord&)> record;
        const std::string* data;
        int status;                 // of list, verify and extract
        const char* says;           // in stderr, or null
        std::uint64_t extractFile;  // bytes extract writes in all, for the disk
        // Held to the bound itself (4 x the archive + 16 MiB, program
        // included), without the room the other rows are given.
        bool strict = false;
        // Stream repeated once per entry as the data area (when data is null).
        const std::string* each = nullptr;
    };
    // Long names in one of 50 long folders, as a generated tree has them.
    // each entry holds size bytes whose stream is stream (repeated in the data).
    auto longPaths = [&](const std::string& stream, std::uint32_t size) {
        return [&stream, size](std::uint32_t k, stPackRecord& r) {
            std::snprintf(r.szFname, sizeof r.szFname, "%s-%06u.dat", std::string(150, 'n').c_str(),
                          k);
            std::snprintf(r.szOutputPath, sizeof r.szOutputPath, "./%s/%s-%02u/",
                          std::string(100, 'o').c_str(), std::string(100, 'p').c_str(), k % 50);
            SetStream(r, stream, k * static_cast<std::uint32_t>(stream.size()), size);
        };
    };
    const std::string noise = zvtest::Deflate(zvtest::RandomBytes(200, 9));
    const Row rows[] = {
        // 300,000 records of zeros: 176 kB that inflate to 181 MB of records;
        // as entries of a few kB each they would take near 1 GB.
        {"catalogue bomb", 300000, [](std::uint32_t, stPackRecord&) {}, &small, 1,
         "catalogue too large for the archive's size", 0},
        // 10,000 records pointing at one stream of 128 MiB: 1.2 TiB to check.
        {"overlapping streams", 10000,
         [&](std::uint32_t, stPackRecord& r) {
             std::strcpy(r.szFname, "same");
             SetStream(r, big, 0, 128 * kMiB);
         },
         &big, 1, "entries' streams overlap", 0},
        // One entry of 128 MiB: checked and written in blocks.
        {"large entry", 1,
         [&](std::uint32_t, stPackRecord& r) {
             std::strcpy(r.szFname, "large.bin");
             SetStream(r, big, 0, 128 * kMiB);
         },
         &big, 0, nullptr, 128 * kMiB},
        // 20,000 small entries in sequence: an ordinary archive.
        {"many small entries", 20000,
         [&](std::uint32_t k, stPackRecord& r) {
             std::snprintf(r.szFname, sizeof r.szFname, "f%u", k);
             std::strcpy(r.szOutputPath, "./Many/");
             SetStream(r, small, k * static_cast<std::uint32_t>(small.size()), 100);
         },
         nullptr, 0, nullptr, 20000 * 100},
        // 15,000 entries with long paths in a small archive: what is kept per
        // entry while extracting must fit the catalogue's share.
        {"15,000 entries, long paths", 15000, longPaths(small, 100), nullptr, 0, nullptr,
         15000 * 100, true, &small},
        // 30,000 such entries of 200 bytes that do not compress: 6.5 MB.
        {"30,000 entries in 6.5 MB", 30000, longPaths(noise, 200), nullptr, 0, nullptr, 30000 * 200,
         true, &noise},
        // Ten times the first: more entries than a small archive may hold.
        {"150,000 entries, long paths", 150000, longPaths(small, 100), nullptr, 1,
         "catalogue too large for the archive's size", 0, true, &small},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        std::string data;
        if (row.data) {
            data = *row.data;
        } else {
            for (std::uint32_t k = 0; k < row.count; ++k) {
                data += row.each ? *row.each : small;
            }
        }
        const fs::path archive = Path("hostile.zpk");
        WriteArchive(archive, row.count, row.record, data);
        const std::uint64_t fileSize = fs::file_size(archive);
        // Goal: 4 x the archive + 16 MiB, plus one entry's blocks while
        // extracting; the bound adds the program's own baseline and room.
        const std::uint64_t room = row.strict ? 0 : 8 * kMiB + 24 * kMiB;
        const std::uint64_t boundKb = (4 * fileSize + 16 * kMiB + room) / 1024;
        const std::string out = OutDir();
        // Extraction below a deep folder: every written path is long (about
        // 950 bytes for the long-path rows).
        fs::path deep = out;
        for (int i = 0; i < 5; ++i) {
            deep /= std::string(100, static_cast<char>('a' + i));
        }
        fs::create_directories(deep);
        const std::vector<std::vector<std::string>> commands = {
            {"list", archive.string()},
            {"verify", archive.string()},
            {"extract", archive.string(), "-C", out},
            {"extract", archive.string(), "-C", deep.string()},
        };
        for (const auto& args : commands) {
            SCOPED_TRACE(args[0]);
            const Measured m = RunMeasured(args, Path("stderr.txt"));
            EXPECT_EQ(row.status, m.status) << m.err;
            if (row.says) {
                EXPECT_NE(std::string::npos, m.err.find(row.says)) << m.err;
            }
            if (!kPeakIsMeaningful) {
                continue;
            }
            EXPECT_LT(m.peakKb, boundKb)
                << "peak " << m.peakKb / 1024 << " MiB, archive " << fileSize / 1024 << " kB";
            std::printf("%s: zpack %s of %llu kB: peak %llu kB (bound %llu kB)\n", row.label,
                        args[0].c_str(), static_cast<unsigned long long>(fileSize / 1024),
                        static_cast<unsigned long long>(m.peakKb),
                        static_cast<unsigned long long>(boundKb));
        }
        std::uint64_t written = 0;
        for (const auto& e : fs::recursive_directory_iterator(out)) {
            if (e.is_regular_file()) {
                written += e.file_size();
            }
        }
        EXPECT_EQ(2 * row.extractFile, written);
        fs::remove_all(out);
    }
}

// Verification reads the archive through one open descriptor: an archive
// 200 folders deep is checked in about the time of the same archive at the
// top (processor time of the child, best of three each, as a ratio).
TEST_F(ZpackHostileTest, VerifyTimeDoesNotGrowWithTheArchivesDepth) {
    const std::string empty = zvtest::Deflate("");
    const std::uint32_t count = 20000;
    auto record = [&](std::uint32_t k, stPackRecord& r) {
        std::snprintf(r.szFname, sizeof r.szFname, "e%05u", k);
        std::strcpy(r.szOutputPath, "./Empty/");
        SetStream(r, empty, k * static_cast<std::uint32_t>(empty.size()), 0);
    };
    std::string data;
    for (std::uint32_t k = 0; k < count; ++k) {
        data += empty;
    }
    const fs::path flat = Path("flat.zpk");
    WriteArchive(flat, count, record, data);
    fs::path deepFolder = Path("deep");
    for (int i = 0; i < 200; ++i) {
        deepFolder /= "d";
    }
    fs::create_directories(deepFolder);
    const fs::path deep = deepFolder / "deep.zpk";
    fs::copy_file(flat, deep);
    double best[2] = {1e9, 1e9};
    for (int round = 0; round < 3; ++round) {
        const fs::path* archives[2] = {&flat, &deep};
        for (int which = 0; which < 2; ++which) {
            const Measured m = RunMeasured({"verify", archives[which]->string()}, Path("err.txt"));
            EXPECT_EQ(0, m.status) << m.err;
            best[which] = std::min(best[which], m.cpuSeconds);
        }
    }
    const double ratio = best[1] / std::max(best[0], 0.001);
    std::printf("verify of %u entries: flat %.3f s, 200 folders deep %.3f s, ratio %.2f\n", count,
                best[0], best[1], ratio);
    EXPECT_LT(ratio, 2.0);
}

}  // namespace
