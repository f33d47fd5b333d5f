// Extraction and verification over worker threads give what one thread
// gives: the same files, the same failures in catalogue order, the same
// progress totals, and a stop that leaves the entries not begun untouched.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ArchiveFixture.h"

namespace {

namespace fs = std::filesystem;
using zorvane::CZPackedFile;
using zorvane::PackRunOptions;
using zorvane::PackRunProgress;
using zvtest::RandomBytes;
using zvtest::ReadFile;
using zvtest::TestArchive;

// One archive of the table: its entries' bytes, and the ids whose stream is
// damaged (a byte of the stored stream flipped, the digest left as it was).
struct Shape {
    const char* name;
    std::vector<std::string> data;
    std::set<unsigned long> damaged;
};

std::vector<std::string> ManySmall(std::size_t n) {
    std::vector<std::string> data;
    for (std::size_t i = 0; i < n; ++i) {
        data.push_back(RandomBytes(i * 37 % 3000, static_cast<unsigned>(i)));
    }
    return data;
}

// Larger than a worker holds whole, so it is streamed in blocks.
std::string Huge() {
    const std::string block = RandomBytes(16 << 10, 7);
    std::string data;
    while (data.size() < (12u << 20)) {
        data += block;
    }
    return data;
}

std::vector<Shape> Shapes() {
    std::vector<std::string> mixed = ManySmall(40);
    mixed.insert(mixed.begin() + 20, Huge());
    return {
        {"many small", ManySmall(300), {}},
        {"one huge among small", mixed, {}},
        {"damaged at the start", ManySmall(120), {0}},
        {"damaged in the middle", ManySmall(120), {60}},
        {"damaged at the end", ManySmall(120), {119}},
        {"huge damaged, others too", mixed, {3, 20, 40}},
    };
}

// What one run over every entry left: the check's bad ids, each entry's
// result and failure, the extracted files and the progress totals.
struct Outcome {
    bool allGood = false;
    std::vector<unsigned long> bad;
    std::vector<bool> written;
    std::vector<std::string> failures;
    std::map<std::string, std::string> files;
    PackRunProgress checkTotals;
    PackRunProgress outputTotals;
};

class ParallelRunTest : public zvtest::ArchiveFixture {
  protected:
    std::string Build(const Shape& shape) {
        TestArchive t;
        for (std::size_t i = 0; i < shape.data.size(); ++i) {
            t.Add("f" + std::to_string(i), "./d" + std::to_string(i % 7) + "/", shape.data[i]);
        }
        for (unsigned long id : shape.damaged) {
            t.streams[id][t.streams[id].size() / 2] ^= 0x5A;
        }
        return Save(t, std::string("a-") + std::to_string(m_nSaved++) + ".zpk");
    }

    // Progress options that record the totals and check, on every call, that
    // they never go back and that no two calls overlap.
    PackRunOptions Watching(unsigned threads, PackRunProgress& last) {
        PackRunOptions options;
        options.threads = threads;
        options.progress = [this, &last](const PackRunProgress& now) {
            std::unique_lock<std::mutex> lock(m_mutex, std::try_to_lock);
            EXPECT_TRUE(lock.owns_lock()) << "progress calls overlap";
            EXPECT_GE(now.entries, last.entries);
            EXPECT_GE(now.bytes, last.bytes);
            last = now;
            return true;
        };
        return options;
    }

    Outcome Run(const std::string& path, unsigned threads) {
        Outcome o;
        CZPackedFile a;
        EXPECT_TRUE(a.Open(path.c_str()));
        const std::size_t n = a.GetFileImageNum();
        o.allGood = a.CheckAllData(&o.bad, Watching(threads, o.checkTotals));
        std::vector<unsigned long> ids(n);
        for (std::size_t i = 0; i < n; ++i) {
            ids[i] = i;
        }
        std::unique_ptr<bool[]> written(new bool[n]);
        o.failures.resize(n);
        const std::string out = OutDir("out-" + std::to_string(threads));
        a.OutputFilesById(ids.data(), n, out.c_str(), "", true, true, written.get(),
                          o.failures.data(), Watching(threads, o.outputTotals));
        o.written.assign(written.get(), written.get() + n);
        for (const auto& f : fs::recursive_directory_iterator(out)) {
            if (f.is_regular_file()) {
                o.files[fs::relative(f.path(), out).string()] = ReadFile(f.path().string());
            }
        }
        return o;
    }

    std::mutex m_mutex;
    int m_nSaved = 0;
};

TEST_F(ParallelRunTest, SeveralThreadsGiveWhatOneGives) {
    for (const Shape& shape : Shapes()) {
        SCOPED_TRACE(shape.name);
        const std::string path = Build(shape);
        const Outcome one = Run(path, 1);
        // The single thread's outcome against the archive's contents.
        std::uint64_t bytes = 0;
        std::vector<unsigned long> expectedBad(shape.damaged.begin(), shape.damaged.end());
        EXPECT_EQ(expectedBad, one.bad);
        EXPECT_EQ(shape.damaged.empty(), one.allGood);
        for (std::size_t i = 0; i < shape.data.size(); ++i) {
            bytes += shape.data[i].size();
            const std::string rel = "d" + std::to_string(i % 7) + "/f" + std::to_string(i);
            const bool bad = shape.damaged.count(i) > 0;
            EXPECT_EQ(!bad, one.written[i]) << i;
            EXPECT_EQ(bad ? "damaged" : "", one.failures[i]) << i;
            EXPECT_EQ(bad ? 0u : 1u, one.files.count(rel)) << rel;
            if (!bad && one.files.count(rel)) {
                EXPECT_TRUE(one.files.at(rel) == shape.data[i]) << rel;
            }
        }
        EXPECT_EQ(shape.data.size(), one.checkTotals.entries);
        EXPECT_EQ(bytes, one.checkTotals.bytes);
        EXPECT_EQ(shape.data.size(), one.outputTotals.entries);
        EXPECT_EQ(bytes, one.outputTotals.bytes);
        for (unsigned threads : {2u, 4u}) {
            SCOPED_TRACE(threads);
            const Outcome many = Run(path, threads);
            EXPECT_EQ(one.allGood, many.allGood);
            EXPECT_EQ(one.bad, many.bad);
            EXPECT_EQ(one.written, many.written);
            EXPECT_EQ(one.failures, many.failures);
            EXPECT_TRUE(one.files == many.files);
            EXPECT_EQ(one.checkTotals.entries, many.checkTotals.entries);
            EXPECT_EQ(one.checkTotals.bytes, many.checkTotals.bytes);
            EXPECT_EQ(one.outputTotals.entries, many.outputTotals.entries);
            EXPECT_EQ(one.outputTotals.bytes, many.outputTotals.bytes);
        }
    }
}

// A stop asked midway: the entries finished are written whole, those left out
// are not written at all and say "stopped"; one thread stops exactly there.
TEST_F(ParallelRunTest, StopMidwayLeavesTheRestUntouched) {
    const Shape shape{"many small", ManySmall(200), {}};
    const std::string path = Build(shape);
    constexpr std::size_t kStopAfter = 50;
    for (unsigned threads : {1u, 2u, 4u}) {
        SCOPED_TRACE(threads);
        CZPackedFile a;
        ASSERT_TRUE(a.Open(path.c_str()));
        const std::size_t n = a.GetFileImageNum();
        std::vector<unsigned long> ids(n);
        for (std::size_t i = 0; i < n; ++i) {
            ids[i] = i;
        }
        std::unique_ptr<bool[]> written(new bool[n]);
        std::vector<std::string> failures(n);
        std::size_t finished = 0;
        PackRunOptions options;
        options.threads = threads;
        options.progress = [&](const PackRunProgress& now) {
            finished = now.entries;
            return now.entries < kStopAfter;
        };
        const std::string out = OutDir("stop-" + std::to_string(threads));
        a.OutputFilesById(ids.data(), n, out.c_str(), "", true, true, written.get(),
                          failures.data(), options);
        std::size_t writtenCount = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const fs::path file =
                fs::path(out) / ("d" + std::to_string(i % 7)) / ("f" + std::to_string(i));
            if (written[i]) {
                ++writtenCount;
                EXPECT_TRUE(ReadFile(file.string()) == shape.data[i]) << i;
            } else {
                EXPECT_EQ("stopped", failures[i]) << i;
                EXPECT_FALSE(fs::exists(file)) << i;
            }
        }
        EXPECT_EQ(finished, writtenCount);
        EXPECT_GE(writtenCount, kStopAfter);
        EXPECT_LE(writtenCount, kStopAfter + threads - 1);

        std::vector<unsigned long> bad;
        EXPECT_FALSE(a.CheckAllData(&bad, options));
        EXPECT_TRUE(bad.empty());
        EXPECT_LE(finished, kStopAfter + threads - 1);
    }
}

// However many threads are asked for, a run never takes more than it has
// entries, nor more than the memory budget leaves beside the catalogue.
TEST_F(ParallelRunTest, WorkerCountKeepsToEntriesAndBudget) {
    TestArchive t;
    t.Add("a", "./", "alpha");
    t.Add("b", "./", "beta");
    CZPackedFile a;
    ASSERT_TRUE(a.Open(Save(t).c_str()));
    PackRunOptions options;
    options.threads = 8;
    EXPECT_EQ(2u, a.WorkerCount(2, options));
    EXPECT_EQ(1u, a.WorkerCount(1, options));
    EXPECT_EQ(1u, a.WorkerCount(0, options));
    options.threads = 0;
    EXPECT_GE(a.WorkerCount(100, options), 1u);
    // A small archive's budget is 16 MiB and a little: a handful of workers.
    options.threads = 1000;
    EXPECT_LT(a.WorkerCount(1000, options), 16u);
}

}  // namespace
