/*
 * Compresses a list of source files into deflate streams for a packed archive, sharing the work
 * out over threads. Run first measures every source, then orders the sources largest first and
 * compresses them; each worker keeps taking the next index from m_nNext until none is left or the
 * run has failed. A stream is kept as segments, held in memory up to nMemoryBudget and otherwise
 * spilled to one scratch file, and WriteStream later copies one source's segments into the output.
 * The first failure is recorded under the mutex and sets m_bFailed, which every worker checks
 * before each source and each input piece.
 */
#include "archive/CZPackCompressor.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <system_error>

#include "archive/stPackHeader.h"
#include "md5/md5.h"

namespace zorvane {

namespace {

// Bytes of a file read and fed to zlib at once.
constexpr std::uint32_t kInputChunk = 1u << 20;
// Bytes of compressed output gathered before they are kept or spilled.
constexpr std::size_t kOutputChunk = 256u << 10;
// Bytes copied at once from the scratch file.
constexpr std::uint32_t kCopyChunk = 1u << 20;
// How often the progress callback is called.
constexpr auto kProgressPeriod = std::chrono::milliseconds(100);

// A deflate stream with the settings of compress2 at level, freed on every
// path. Fed in pieces without flushing, deflate at levels 1 to 9 emits the
// same bytes as one compress2 call over the whole input. A level outside 0
// to 9 is refused (zlib itself would take -1 as its default).
class Deflater {
  public:
    // A level outside 0 to 9 is never handed to deflateInit, so m_nInit keeps Z_STREAM_ERROR and
    // Ready is false.
    explicit Deflater(int level) {
        if (level >= Z_NO_COMPRESSION && level <= Z_BEST_COMPRESSION) {
            m_nInit = deflateInit(&m_z, level);
        }
    }
    ~Deflater() {
        // deflateEnd runs only after a successful deflateInit.
        if (m_nInit == Z_OK) {
            deflateEnd(&m_z);
        }
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    bool Ready() const { return m_nInit == Z_OK; }
    int InitStatus() const { return m_nInit; }
    z_stream& Z() { return m_z; }

  private:
    z_stream m_z{};
    // Z_STREAM_ERROR stands for "not initialised"; Deflate turns Z_MEM_ERROR into kNoMemory and
    // any other status into kCompressFailed.
    int m_nInit = Z_STREAM_ERROR;
};

// Whether file starts with a packed archive's header.
bool IsPackedArchive(CZPackSourceFile& file) {
    unsigned char head[kPackHeaderSize];
    std::uint32_t got = 0;
    // A read error, or a file shorter than a header, counts as no archive.
    if (file.Read(0, head, kPackHeaderSize, &got) != kNoErr || got != kPackHeaderSize) {
        return false;
    }
    const stPackHeader header = stPackHeader::Decode(head);
    // Magic and version must both match for the file to count as an archive.
    return header.magic == kPackMagic && header.version == kPackVersion;
}

}  // namespace

CZPackCompressor::CZPackCompressor(const stPackSaveOptions& options) : m_Options(options) {}

CZPackCompressor::~CZPackCompressor() {
    // Setting m_bFailed first makes running workers stop at their next check, so the wait below
    // does not last through the remaining sources.
    m_bFailed = true;
    WaitForWorkers();
}

void CZPackCompressor::AddSource(const char* path) {
    auto source = std::make_unique<stSource>();
    source->path = path;
    m_vSources.push_back(std::move(source));
}

bool CZPackCompressor::Run(const FSRef& spillFolder, const char* spillName) {
    m_pSpillFolder = &spillFolder;
    m_sSpillName = spillName;
    // With no sources there is nothing to measure, and the progress callback is never called.
    if (m_vSources.empty()) {
        return true;
    }
    // Measuring is many small file-system calls: it is shared out as well.
    RunStep(&CZPackCompressor::Measure, false);
    if (m_bFailed) {
        return false;
    }
    // m_vOrder holds source indices sorted by size, descending; the stable sort keeps equal sizes
    // in add order, e.g. sizes 5, 9, 5 give the order 1, 0, 2. m_nTotal is the sum of all sizes,
    // the progress callback's total.
    m_vOrder.resize(m_vSources.size());
    for (std::size_t i = 0; i < m_vOrder.size(); ++i) {
        m_vOrder[i] = i;
        m_nTotal += m_vSources[i]->measured.nSize;
    }
    std::stable_sort(m_vOrder.begin(), m_vOrder.end(), [this](std::size_t a, std::size_t b) {
        return m_vSources[a]->measured.nSize > m_vSources[b]->measured.nSize;
    });
    RunStep(&CZPackCompressor::Compress, true);
    if (!m_bFailed) {
        // The last report comes only on success, when every source has been read once at counted
        // bytes, so done equals the total.
        Report();
    }
    return !m_bFailed;
}

void CZPackCompressor::RunStep(Step step, bool largestFirst) {
    // Both steps share m_nNext, so it starts again at 0 for each.
    m_nNext = 0;
    // Progress is reported while waiting only in the compression step.
    m_bReporting = largestFirst;
    StartWorkers(step, largestFirst);
    if (m_vThreads.empty()) {
        // m_nRunning is then 0, so WaitForWorkers returns without waiting.
        Work(step, largestFirst);  // no thread could be started: this one does the work
    }
    WaitForWorkers();
}

CZPackCompressor::stOutcome CZPackCompressor::Measure(stSource& s) {
    const OSErr err = CZPackSourceFile::Measure(s.path.c_str(), &s.measured);
    if (err != kNoErr) {
        return {PackSaveFailure::kSourceUnreadable, err};
    }
    // A stream records its size in 32 bits, so larger sources are refused here, before any
    // compressing.
    if (s.measured.nSize > UINT32_MAX) {
        return {PackSaveFailure::kSourceTooLarge, 0};
    }
    return {};
}

void CZPackCompressor::StartWorkers(Step step, bool largestFirst) {
    unsigned threads = m_Options.nThreads;
    // 0 means one thread per hardware thread, at least one; the count is then capped by the number
    // of sources, e.g. 8 hardware threads and 3 sources give 3 threads.
    if (threads == 0) {
        threads = std::max(1u, std::thread::hardware_concurrency());
    }
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, m_vSources.size()));
    for (unsigned t = 0; t < threads; ++t) {
        try {
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                // The count is raised before the thread exists, so WaitForWorkers already waits
                // for it; the catch below takes it back if the thread could not be made.
                ++m_nRunning;
            }
            m_vThreads.emplace_back([this, step, largestFirst] {
                Work(step, largestFirst);
                std::lock_guard<std::mutex> lock(m_Mutex);
                // Waking WaitForWorkers lets it see the count drop without its 100 ms timeout.
                --m_nRunning;
                m_Finished.notify_all();
            });
        } catch (const std::exception&) {
            // Fewer threads than asked for: those that started do the work.
            std::lock_guard<std::mutex> lock(m_Mutex);
            // Thread creation failing here stops further attempts; the threads already started do
            // all the work.
            --m_nRunning;
            break;
        }
    }
}

void CZPackCompressor::WaitForWorkers() {
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        while (m_nRunning > 0) {
            // The timed wait wakes every 100 ms to report progress even without a notify; the lock
            // is dropped during Report so that workers can finish and Keep can run meanwhile.
            m_Finished.wait_for(lock, kProgressPeriod);
            if (m_nRunning > 0 && m_bReporting) {
                lock.unlock();
                Report();
                lock.lock();
            }
        }
    }
    // Joining follows the count reaching zero, since a worker lowers the count just before its
    // thread returns.
    for (std::thread& t : m_vThreads) {
        t.join();
    }
    m_vThreads.clear();
}

void CZPackCompressor::Report() {
    if (m_Options.progress) {
        m_Options.progress(m_nDone.load(), m_nTotal);
    }
}

void CZPackCompressor::Work(Step step, bool largestFirst) {
    while (!m_bFailed) {
        const std::size_t k = m_nNext++;
        if (k >= m_vSources.size()) {
            return;
        }
        // In the compression step k is a rank in m_vOrder, so the biggest files are taken first.
        stSource& source = *m_vSources[largestFirst ? m_vOrder[k] : k];
        stOutcome outcome;
        try {
            outcome = (this->*step)(source);
        } catch (const std::bad_alloc&) {
            // Only std::bad_alloc is turned into an outcome; other exceptions pass out of Work.
            outcome = {PackSaveFailure::kNoMemory, kErrNoMemory};
        }
        // An outcome of kNone is not passed on, even when the step stopped early because of
        // another worker's failure.
        if (outcome.what != PackSaveFailure::kNone) {
            Fail(outcome, source.path);
        }
    }
}

CZPackCompressor::stOutcome CZPackCompressor::Compress(stSource& s) {
    CZPackSourceFile file;
    const OSErr err = file.Open(s.path.c_str(), false);
    if (err != kNoErr) {
        return {PackSaveFailure::kSourceUnreadable, err};
    }
    // Level 0 already stores, so the no-gain fallback only applies at levels 1 to 9.
    const bool storeWhenNoGain = m_Options.bStoreIncompressible && m_Options.nLevel != 0;
    // A source that is itself a packed archive is stored at once, without first trying to deflate
    // it.
    const int level = storeWhenNoGain && IsPackedArchive(file) ? 0 : m_Options.nLevel;
    stOutcome outcome = Deflate(s, file, level, true);
    // If deflating did not shrink a non-empty file, e.g. 1000 bytes packing to 1011, the stream is
    // thrown away and rewritten at level 0; counted is false, so its bytes are not counted twice
    // in the progress.
    if (outcome.what == PackSaveFailure::kNone && !m_bFailed && storeWhenNoGain && level != 0 &&
        s.measured.nSize > 0 && s.stream.nPackedSize >= s.measured.nSize) {
        // Deflating gained nothing: the file is kept in stored blocks.
        Discard(s);
        outcome = Deflate(s, file, 0, false);
    }
    if (outcome.what != PackSaveFailure::kNone || m_bFailed) {
        return outcome;
    }
    // The file is checked only once its stream is complete.
    return CheckUnchanged(s, file);
}

void CZPackCompressor::Discard(stSource& s) {
    // m_nInMemory is shared by all workers, so it is lowered under the mutex.
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (const stSegment& segment : s.segments) {
        if (!segment.bSpilled) {
            m_nInMemory -= segment.nSize;
        }
    }
    // Spilled bytes stay unused in the scratch file, which goes with the run.
    s.segments.clear();
    // Resetting the stream drops the sizes and digest of the pass being discarded.
    s.stream = stStream{};
}

CZPackCompressor::stOutcome CZPackCompressor::Deflate(stSource& s, CZPackSourceFile& file,
                                                      int level, bool counted) {
    Deflater deflater(level);
    if (!deflater.Ready()) {
        return {deflater.InitStatus() == Z_MEM_ERROR ? PackSaveFailure::kNoMemory
                                                     : PackSaveFailure::kCompressFailed,
                0};
    }
    z_stream& z = deflater.Z();
    md5_record md5;
    md5_init(&md5);
    const std::uint64_t size = s.measured.nSize;
    // Buffers are sized to the file where it is smaller: a 10 KiB file gets a 10 KiB input buffer
    // and an output buffer of deflateBound(10 KiB), a little over 10 KiB; an empty file gets an
    // empty input buffer.
    std::vector<unsigned char> in(std::min<std::uint64_t>(size, kInputChunk));
    std::vector<unsigned char> out(std::min<std::size_t>(kOutputChunk, deflateBound(&z, size)));
    std::size_t used = 0;
    std::uint64_t packed = 0;
    std::uint64_t offset = 0;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        if (m_bFailed) {
            return {};  // another file failed; the run is over
        }
        const auto n =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(size - offset, in.size()));
        std::uint32_t got = 0;
        // An empty file reads nothing and goes straight to Z_FINISH, since offset already equals
        // size.
        const OSErr err = n ? file.Read(offset, in.data(), n, &got) : kNoErr;
        // End-of-file or a short read means the file shrank after it was measured; this is tested
        // before other read errors.
        if (err == kErrEOF || got != n) {
            return {PackSaveFailure::kSourceChanged, 0};  // shorter than measured
        }
        if (err != kNoErr) {
            return {PackSaveFailure::kSourceUnreadable, err};
        }
        offset += n;
        if (counted) {
            m_nDone += n;
        }
        z.next_in = in.data();
        z.avail_in = n;
        // Only the last piece is finished; earlier pieces use Z_NO_FLUSH, which keeps the output
        // equal to a single compress2 call.
        const int flush = offset == size ? Z_FINISH : Z_NO_FLUSH;
        do {
            // A full output buffer is added to the digest and the packed count, then handed to
            // Keep, which takes or spills its bytes; a fresh 256 KiB buffer takes its place.
            if (used == out.size()) {
                md5_append(&md5, out.data(), static_cast<std::int32_t>(used));
                packed += used;
                const stOutcome kept = Keep(s, out);
                if (kept.what != PackSaveFailure::kNone) {
                    return kept;
                }
                out.assign(kOutputChunk, 0);
                used = 0;
            }
            z.next_out = out.data() + used;
            z.avail_out = static_cast<uInt>(out.size() - used);
            rc = deflate(&z, flush);
            if (rc == Z_STREAM_ERROR) {
                return {PackSaveFailure::kCompressFailed, 0};
            }
            used = out.size() - z.avail_out;
        } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    }
    // The last chunk is cut to its used bytes so that Keep counts only those against the memory
    // budget.
    out.resize(used);
    out.shrink_to_fit();
    // The digest covers the compressed bytes, not the source's.
    md5_append(&md5, out.data(), static_cast<std::int32_t>(used));
    packed += used;
    if (packed > UINT32_MAX) {
        return {PackSaveFailure::kArchiveTooLarge, 0};
    }
    const stOutcome kept = Keep(s, out);
    if (kept.what != PackSaveFailure::kNone) {
        return kept;
    }
    // Measure refused sizes above UINT32_MAX, so the cast keeps the value.
    s.stream.nSize = static_cast<std::uint32_t>(size);
    s.stream.nPackedSize = static_cast<std::uint32_t>(packed);
    md5_finish(&md5, s.stream.digest);
    return {};
}

CZPackCompressor::stOutcome CZPackCompressor::CheckUnchanged(const stSource& s,
                                                             CZPackSourceFile& file) {
    // Nothing may follow the measured end...
    unsigned char probe = 0;
    std::uint32_t got = 0;
    // Reading one byte at the measured end must give end-of-file with no byte; a success means the
    // file grew.
    const OSErr err = file.Read(s.measured.nSize, &probe, 1, &got);
    if (err == kNoErr || got != 0) {
        return {PackSaveFailure::kSourceChanged, 0};
    }
    // Any other status is a read error, not a change.
    if (err != kErrEOF) {
        return {PackSaveFailure::kSourceUnreadable, err};
    }
    file.Close();
    // ...and the file at the path must still be the one measured, unwritten.
    CZPackSourceFile::stSnapshot after;
    // The path is measured again and must give the same snapshot as at the start.
    if (CZPackSourceFile::Measure(s.path.c_str(), &after) != kNoErr || !(after == s.measured)) {
        return {PackSaveFailure::kSourceChanged, 0};
    }
    return {};
}

CZPackCompressor::stOutcome CZPackCompressor::Keep(stSource& s, std::vector<unsigned char>& chunk) {
    stSegment segment;
    // A chunk is at most 256 KiB, so its size fits in 32 bits.
    segment.nSize = static_cast<std::uint32_t>(chunk.size());
    std::lock_guard<std::mutex> lock(m_Mutex);
    // The budget is shared by all sources; a chunk within it is moved into the segment, not
    // copied.
    if (m_nInMemory + chunk.size() <= m_Options.nMemoryBudget) {
        // Reserving first means push_back cannot throw after m_nInMemory was raised and the chunk
        // moved.
        s.segments.reserve(s.segments.size() + 1);  // may throw before anything moves
        m_nInMemory += chunk.size();
        segment.bytes = std::move(chunk);
        s.segments.push_back(std::move(segment));
        chunk.clear();
        return {};
    }
    // The scratch file is made on first need, under the mutex so that only one is made, and
    // unlinked at once so it has no name.
    if (!m_pSpill) {
        auto spill = std::make_unique<CZPackWorkFile>();
        OSErr err = spill->Create(*m_pSpillFolder, m_sSpillName.c_str());
        if (err != kNoErr) {
            return {PackSaveFailure::kCreateFailed, err};
        }
        err = spill->Unlink();
        if (err != kNoErr) {
            return {PackSaveFailure::kCreateFailed, err};
        }
        m_pSpill = std::move(spill);
    }
    // Spilled chunks are appended one after another at m_nSpillEnd, under the mutex.
    const OSErr err = m_pSpill->Write(m_nSpillEnd, chunk.data(), segment.nSize);
    if (err != kNoErr) {
        return {PackSaveFailure::kWriteFailed, err};
    }
    segment.bSpilled = true;
    segment.nSpillOffset = m_nSpillEnd;
    m_nSpillEnd += segment.nSize;
    s.segments.push_back(std::move(segment));
    chunk.clear();
    return {};
}

void CZPackCompressor::Fail(const stOutcome& outcome, const std::string& path) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Only the first failure's reason, status and path are kept; later ones only set m_bFailed
    // again.
    if (m_nFailure == PackSaveFailure::kNone) {
        m_nFailure = outcome.what;
        m_nFailureStatus = outcome.status;
        try {
            // Copying the path may throw std::bad_alloc, which must not leave Fail.
            m_sFailurePath = path;
        } catch (const std::bad_alloc&) {
            // The reason stands without the path.
        }
    }
    m_bFailed = true;
}

// Writes one source's segments in order, starting at offset; in-memory bytes are released once
// written, and spilled ones are copied through a buffer of at most 1 MiB.
OSErr CZPackCompressor::WriteStream(std::size_t index, CZPackWorkFile& out, std::uint64_t offset) {
    stSource& s = *m_vSources[index];
    std::vector<unsigned char> copy;
    for (stSegment& segment : s.segments) {
        if (!segment.bSpilled) {
            const OSErr err = out.Write(offset, segment.bytes.data(), segment.nSize);
            if (err != kNoErr) {
                return err;
            }
            // Swapping with an empty vector releases the bytes' storage, which clear would keep.
            std::vector<unsigned char>().swap(segment.bytes);
            offset += segment.nSize;
            continue;
        }
        copy.resize(std::min(kCopyChunk, segment.nSize));
        for (std::uint32_t done = 0; done < segment.nSize;) {
            const std::uint32_t n = std::min<std::uint32_t>(kCopyChunk, segment.nSize - done);
            OSErr err = m_pSpill->Read(segment.nSpillOffset + done, copy.data(), n);
            if (err == kNoErr) {
                err = out.Write(offset, copy.data(), n);
            }
            if (err != kNoErr) {
                return err;
            }
            done += n;
            offset += n;
        }
    }
    return kNoErr;
}

}  // namespace zorvane
