#include "archive/CZPackedFile.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

#include "archive/PackInflate.h"
#include "archive/PackReader.h"
#include "archive/stPackHeader.h"
#include "archive/stPackRecord.h"
#include "filelib/CFile.h"
#include "filelib/zrPath.h"
#include "md5/md5_buffer.h"
#include "platform/BeneathWriter.h"
#include "platform/files.h"
#include "platform/memory.h"

namespace zorvane {

using zrLib::File::CFile;

namespace {

// Mode bits that an extracted file may take from an archive.
constexpr std::uint16_t kExtractModeMask = 0777;
// Entries longer than this are extracted block by block, never held whole.
constexpr std::uint32_t kWholeEntryLimit = 8u << 20;
// The smallest whole-entry limit a worker is given when memory is short.
constexpr std::uint32_t kLeastWholeEntryLimit = 256u << 10;
// The memory budget of an open archive: kBudgetFactor x its size + kBudgetBase.
constexpr std::uint64_t kBudgetFactor = 4;
constexpr std::uint64_t kBudgetBase = 16u << 20;
// Share of the budget kept for the program itself (code, stacks, stdio).
constexpr std::uint64_t kProgramShare = 5u << 20;
// What a worker needs beyond its two whole-entry buffers: the block buffers of
// a streamed entry and the inflater's state.
constexpr std::uint64_t kWorkerOverhead = (3u << 19);

// The failure of an entry that a stopped run left out.
constexpr const char* kLeftOut = "stopped";

// Copies src into a path buffer; false (and dst empty) when it does not fit.
bool CopyPath(char* dst, const char* src) {
    const std::size_t n = std::strlen(src);
    if (n >= kPathBufSize) {
        dst[0] = '\0';
        return false;
    }
    std::memcpy(dst, src, n + 1);
    return true;
}

// Work buffers come from the platform's allocator, which answers null on
// failure (and which tests can make fail).
unsigned char* Allocate(std::size_t size) {
    return static_cast<unsigned char*>(NewPtr(size));
}

// The archive file, read through an open descriptor.
class FileSource : public PackSource {
  public:
    // file may be closed (no archive open): every read fails.
    explicit FileSource(const ReadOnlyFile& file) : m_file(file) {}
    std::uint64_t Size() override { return m_file.Size(); }
    bool Read(unsigned char* buffer, std::uint32_t size, std::uint64_t offset) override {
        return m_file.Read(buffer, size, offset);
    }

  private:
    const ReadOnlyFile& m_file;
};

// A pending entry's file, size taken: false when it cannot be read or is too
// large for the format's 32-bit lengths.
bool PendingSize(CFile& file, std::uint32_t& size) {
    const std::uint64_t n = file.GetSize();
    size = static_cast<std::uint32_t>(n);
    return n <= UINT32_MAX;
}

// An entry's bytes into a caller's buffer of the entry's length.
class BufferSink : public PackStreamSink {
  public:
    explicit BufferSink(unsigned char* buffer) : m_pAt(buffer) {}
    bool Write(const unsigned char* data, std::size_t size) override {
        std::memcpy(m_pAt, data, size);
        m_pAt += size;
        return true;
    }

  private:
    unsigned char* m_pAt;
};

// An entry's bytes, streamed from the archive into the file being written;
// the stream is read again while it is written, and a second pass that no
// longer matches (the archive changed) fails the write.
class EntryContent : public BeneathWriter::Content, private PackStreamSink {
  public:
    EntryContent(PackSource& source, const stFileImage& e) : m_source(source), m_entry(e) {}
    OSErr WriteTo(BeneathWriter::Sink& sink) override {
        m_pSink = &sink;
        m_nStatus = kNoErr;
        if (!StreamPackEntry(m_source, m_entry, this)) {
            m_bDamaged = m_nStatus == kNoErr;
            return m_bDamaged ? OSErr{kErrIO} : m_nStatus;
        }
        return kNoErr;
    }
    // Whether the last write failed on the stream itself, not on the file.
    bool Damaged() const { return m_bDamaged; }

  private:
    bool Write(const unsigned char* data, std::size_t size) override {
        m_nStatus = m_pSink->Write(data, size);
        return m_nStatus == kNoErr;
    }

    PackSource& m_source;
    const stFileImage& m_entry;
    BeneathWriter::Sink* m_pSink = nullptr;
    OSErr m_nStatus = kNoErr;
    bool m_bDamaged = false;
};

// Builds the path relative to folder (the entry's output folder when
// createDirs, joined literally to the file name) and the full target path.
bool MakeTargetPaths(const char* folder, const stFileImage& e, const char* fileName,
                     bool createDirs, char* target, char* rel) {
    if (!MakePackEntryPath(rel, createDirs ? e.szOutputPath.c_str() : "", fileName)) {
        return false;
    }
    const std::size_t f = std::strlen(folder);
    const std::size_t r = std::strlen(rel);
    const bool slash = f > 0 && folder[f - 1] != '/';
    if (f + slash + r >= kPathBufSize) {
        return false;
    }
    std::memcpy(target, folder, f);
    if (slash) {
        target[f] = '/';
    }
    std::memcpy(target + f + slash, rel, r + 1);
    return true;
}

// prefix + name into a path buffer; false when it does not fit.
bool MakeFileName(char* dst, const char* prefix, const char* name) {
    const std::size_t p = prefix ? std::strlen(prefix) : 0;
    const std::size_t n = std::strlen(name);
    if (p + n >= kPathBufSize) {
        return false;
    }
    if (p) {
        std::memcpy(dst, prefix, p);
    }
    std::memcpy(dst + p, name, n + 1);
    return true;
}

}  // namespace

bool MakePackEntryPath(char* dst, const char* outputPath, const char* fileName) {
    // The components of the folder and then of the name, each as stored (a
    // leading "." included), without the empty and "." ones, which the file
    // system would skip as well.
    std::size_t at = 0;
    bool fits = true;
    bool named = false;
    for (const char* part : {outputPath, fileName}) {
        const bool isName = part == fileName;
        while (*part != '\0') {
            const char* end = std::strchr(part, '/');
            const std::size_t n = end ? static_cast<std::size_t>(end - part) : std::strlen(part);
            if (n > 0 && !(n == 1 && part[0] == '.')) {
                if (at + (at > 0) + n >= kPathBufSize) {
                    fits = false;
                    break;
                }
                if (at > 0) {
                    dst[at++] = '/';
                }
                std::memcpy(dst + at, part, n);
                at += n;
                named = isName;
            }
            part += end ? n + 1 : n;
        }
    }
    dst[fits && named ? at : 0] = '\0';
    return fits && named;
}

// What one worker of a run holds: the descriptor it reads the archive
// through, the extraction folder's writer (for outputs) and the buffers it
// reuses from entry to entry. All end with the run.
struct CZPackedFile::OutputRun {
    // folder null: a run that only checks.
    OutputRun(const ReadOnlyFile& archive, const char* into, bool createDirs,
              std::uint32_t wholeLimit)
        : file(archive), wholeEntryLimit(wholeLimit) {
        if (into != nullptr) {
            folder = into;
            writer = std::make_unique<BeneathWriter>(into, createDirs);
        }
    }

    // A buffer of at least size bytes, kept for the next entry when it is
    // large enough; null when it cannot be had.
    static unsigned char* Grow(Buffer& buffer, std::size_t& capacity, std::size_t size) {
        if (!buffer || capacity < size) {
            buffer.reset();
            buffer.reset(Allocate(std::max<std::size_t>(size, 1)));
            capacity = buffer ? size : 0;
        }
        return buffer.get();
    }
    unsigned char* Output(std::size_t size) { return Grow(output, outputCapacity, size); }
    unsigned char* Stream(std::size_t size) { return Grow(stream, streamCapacity, size); }

    // Whether the entry is too large to be held whole by this worker.
    bool Streamed(const stFileImage& e) const {
        return !e.IsPending() && (e.nSize > wholeEntryLimit || e.nPackedSize > wholeEntryLimit);
    }

    // Records why the entry being written failed; answers false.
    bool Fail(const char* why) {
        try {
            failure = why;
        } catch (const std::bad_alloc&) {
            failure.clear();
        }
        return false;
    }

    const ReadOnlyFile& file;
    std::uint32_t wholeEntryLimit;
    std::string folder;
    std::unique_ptr<BeneathWriter> writer;
    std::string failure;
    Buffer output;
    std::size_t outputCapacity = 0;
    Buffer stream;
    std::size_t streamCapacity = 0;
};

namespace {

// Hands out the entries of a run, largest first, to its workers and keeps
// the progress totals; stops handing out once a stop is asked.
class EntryQueue {
  public:
    EntryQueue(std::vector<std::size_t> order, const PackRunOptions& options)
        : m_order(std::move(order)), m_options(options) {}

    // The next index to work on; false when none is left or the run stopped.
    bool Next(std::size_t& index) {
        if (m_stop.load(std::memory_order_relaxed)) {
            return false;
        }
        const std::size_t at = m_next.fetch_add(1, std::memory_order_relaxed);
        if (at >= m_order.size()) {
            return false;
        }
        index = m_order[at];
        return true;
    }
    // Counts a finished entry of size bytes and reports the totals.
    void Done(std::uint64_t size) {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_progress.entries;
        m_progress.bytes += size;
        if (m_options.progress && !m_options.progress(m_progress)) {
            Stop();
        }
    }
    void Stop() { m_stop.store(true, std::memory_order_relaxed); }

  private:
    std::vector<std::size_t> m_order;
    const PackRunOptions& m_options;
    std::atomic<std::size_t> m_next{0};
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    PackRunProgress m_progress;
};

// Runs work(run, index) for the queue's entries on workers threads, each
// with a run of its own from makeRun; the calling thread is one of them.
// makeRun answers null when it cannot make one: that worker takes no entry.
template <class MakeRun, class Work>
void RunWorkers(unsigned workers, const ReadOnlyFile& archive, EntryQueue& queue, MakeRun makeRun,
                Work work) {
    auto loop = [&](const ReadOnlyFile& file) {
        auto run = makeRun(file);
        std::size_t index = 0;
        while (run && queue.Next(index)) {
            work(*run, index);
        }
    };
    // Room is made first, so that a thread once started never loses its
    // descriptor; a worker that cannot be had leaves its share to the others.
    std::vector<std::thread> threads;
    std::vector<std::unique_ptr<ReadOnlyFile>> files;
    try {
        threads.reserve(workers);
        files.reserve(workers);
        for (unsigned k = 1; k < workers; ++k) {
            auto file = std::make_unique<ReadOnlyFile>();
            if (file->OpenSame(archive) != kNoErr) {
                break;
            }
            files.push_back(std::move(file));
            threads.emplace_back(loop, std::cref(*files.back()));
        }
    } catch (const std::exception&) {
        // as many workers as were started
    }
    loop(archive);
    for (std::thread& t : threads) {
        t.join();
    }
}

}  // namespace

void CZPackedFile::BufferDisposer::operator()(unsigned char* p) const {
    DisposePtr(p);
}

CZPackedFile::CZPackedFile() : m_nPackSize(0) {
    m_szPackPath[0] = '\0';
    m_szOpenedPath[0] = '\0';
}

CZPackedFile::~CZPackedFile() {
    ClearAll();
}

bool CZPackedFile::Open(const char* path) {
    return Open(path, nullptr);
}

bool CZPackedFile::Open(const char* path, PackStatus* status) {
    if (path == nullptr || path[0] == '\0') {
        if (status) {
            *status = PackStatus::kTooShort;
        }
        return false;
    }
    // A path that does not fit is not stored cut short: that would name
    // another file. The stored path becomes empty instead.
    const bool fits = CopyPath(m_szPackPath, path);
    m_szOpenedPath[0] = '\0';
    ClearAll();
    m_nPackSize = 0;
    m_PackFile.Close();
    const PackStatus st = fits ? LoadCatalog() : PackStatus::kTooShort;
    if (st != PackStatus::kOk) {
        ClearAll();
        m_nPackSize = 0;
        m_PackFile.Close();
    }
    if (status) {
        *status = st;
    }
    return st == PackStatus::kOk;
}

PackStatus CZPackedFile::LoadCatalog() {
    // The file is found as every CFile finds one (a relative path is looked
    // up in the application folder first), then held open by its absolute
    // path: every later read goes through that one descriptor.
    CFile probe(m_szPackPath, CFile::OPEN_READ);
    if (probe.Open(m_szPackPath, CFile::OPEN_READ) == 0) {
        return PackStatus::kTooShort;
    }
    probe.Close();
    // Save must replace this very file, not one of the same name in the
    // current folder.
    if (FSRefMakePath(&probe.m_Ref, m_szOpenedPath, sizeof m_szOpenedPath) != kNoErr) {
        m_szOpenedPath[0] = '\0';
    }
    if (m_PackFile.Open(m_szOpenedPath[0] != '\0' ? m_szOpenedPath : m_szPackPath) != kNoErr ||
        m_PackFile.Size() <= kPackMaskByteOffset) {
        return PackStatus::kTooShort;
    }
    m_nPackSize = m_PackFile.Size();
    FileSource source(m_PackFile);
    const PackStatus st = ReadPackCatalog(source, m_vFileImage);
    m_nCatalogCost = 0;
    for (const auto& e : m_vFileImage) {
        m_nCatalogCost += PackEntryCost(*e);
    }
    return st;
}

stFileImage* CZPackedFile::Entry(unsigned long id) const {
    return id < m_vFileImage.size() ? m_vFileImage[id].get() : nullptr;
}

int CZPackedFile::GetFileId(const char* name) const {
    if (name == nullptr) {
        return -1;
    }
    for (std::size_t i = 0; i < m_vFileImage.size() && i <= INT_MAX; ++i) {
        if (std::strcmp(m_vFileImage[i]->szFname, name) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

unsigned long CZPackedFile::GetFileImageSizeById(unsigned long id) const {
    const stFileImage* e = Entry(id);
    if (e == nullptr) {
        return 0;
    }
    if (e->IsPending()) {
        CFile file(e->szFname, CFile::OPEN_READ);
        return file.GetSize();
    }
    return e->nSize;
}

unsigned long CZPackedFile::GetFileImageSize(const char* name) const {
    const int id = GetFileId(name);
    return id < 0 ? 0 : GetFileImageSizeById(static_cast<unsigned long>(id));
}

unsigned long CZPackedFile::GetFilePackedSizeById(unsigned long id) const {
    const stFileImage* e = Entry(id);
    return (e == nullptr || e->IsPending()) ? 0 : e->nPackedSize;
}

const unsigned char* CZPackedFile::CheckedStream(const stFileImage& e, OutputRun& run) const {
    if (!IsPackEntryPlausible(e, m_nPackSize)) {
        return nullptr;
    }
    unsigned char* stream = run.Stream(e.nPackedSize);
    if (stream == nullptr ||
        !run.file.Read(stream, e.nPackedSize, static_cast<std::uint64_t>(e.nOffset))) {
        return nullptr;
    }
    unsigned char digest[kPackDigestSize];
    md5_buffer(stream, e.nPackedSize, digest);
    return std::memcmp(digest, e.digest, kPackDigestSize) == 0 ? stream : nullptr;
}

bool CZPackedFile::GetFileImageById(unsigned long id, unsigned char* buffer) const {
    const stFileImage* e = Entry(id);
    if (e == nullptr) {
        return false;
    }
    if (e->IsPending()) {
        CFile file(e->szFname, CFile::OPEN_READ);
        std::uint32_t size = 0;
        return PendingSize(file, size) &&
               (size == 0 || (buffer != nullptr && file.Read(buffer, size, 0) == size));
    }
    if ((buffer == nullptr && e->nSize > 0) || !m_PackFile.IsOpen()) {
        return false;
    }
    // The buffer is filled only once the whole stream has passed its checks.
    FileSource source(m_PackFile);
    BufferSink sink(buffer);
    return PackStreamDigestMatches(source, *e) && StreamPackEntry(source, *e, &sink);
}

const unsigned char* CZPackedFile::LoadEntry(const stFileImage& e, unsigned long size,
                                             OutputRun& run) const {
    if (e.IsPending()) {
        // The file may have changed since its size was taken: read exactly
        // that many bytes or nothing.
        CFile file(e.szFname, CFile::OPEN_READ);
        std::uint32_t fileSize = 0;
        unsigned char* out = nullptr;
        if (!PendingSize(file, fileSize) || fileSize != size ||
            (out = run.Output(size)) == nullptr ||
            (fileSize > 0 && file.Read(out, fileSize, 0) != fileSize)) {
            return nullptr;
        }
        return out;
    }
    // The stream is read and checked first: its length and place in the file
    // bound what the entry's length may claim before that is allocated.
    const unsigned char* stream = CheckedStream(e, run);
    if (stream == nullptr || size != e.nSize) {
        return nullptr;
    }
    unsigned char* out = run.Output(size);
    return out && PackInflateWhole(stream, e.nPackedSize, out, e.nSize) ? out : nullptr;
}

bool CZPackedFile::GetFileImage(const char* name, unsigned char* buffer) const {
    const int id = GetFileId(name);
    return id >= 0 && GetFileImageById(static_cast<unsigned long>(id), buffer);
}

const char* CZPackedFile::GetFileImageNameById(unsigned long id) const {
    const stFileImage* e = Entry(id);
    return e ? e->szFname.c_str() : nullptr;
}

const char* CZPackedFile::GetFileOutputPath(unsigned long id) const {
    const stFileImage* e = Entry(id);
    return e ? e->szOutputPath.c_str() : nullptr;
}

void CZPackedFile::SetFileOutputFullFname(int id, const char* path) {
    stFileImage* e = id < 0 ? nullptr : Entry(static_cast<unsigned long>(id));
    if (e == nullptr || path == nullptr) {
        return;
    }
    try {
        e->szOutputFullFname.Assign(path, strnlen(path, kPathBufSize - 1));
    } catch (const std::bad_alloc&) {
        e->szOutputFullFname.Assign("");  // an empty text needs no memory
    }
}

const char* CZPackedFile::GetFileOutputFullFname(unsigned long id) const {
    const stFileImage* e = Entry(id);
    return e ? e->szOutputFullFname.c_str() : nullptr;
}

unsigned CZPackedFile::WorkerCount(std::size_t count, const PackRunOptions& options) const {
    unsigned wanted = options.threads;
    if (wanted == 0) {
        wanted = std::max(1u, std::thread::hardware_concurrency());
    }
    if (count < wanted) {
        wanted = static_cast<unsigned>(std::max<std::size_t>(count, 1));
    }
    // Each worker beyond the first needs at least the least whole-entry
    // buffers and the block buffers out of what the catalogue leaves.
    const std::uint64_t budget = kBudgetFactor * m_nPackSize + kBudgetBase;
    const std::uint64_t spent = m_nCatalogCost + kProgramShare;
    const std::uint64_t left = budget > spent ? budget - spent : 0;
    const std::uint64_t perWorker = 2 * std::uint64_t{kLeastWholeEntryLimit} + kWorkerOverhead;
    const std::uint64_t affordable = std::max<std::uint64_t>(left / perWorker, 1);
    return static_cast<unsigned>(std::min<std::uint64_t>(wanted, affordable));
}

std::uint32_t CZPackedFile::WholeEntryLimit(unsigned workers) const {
    const std::uint64_t budget = kBudgetFactor * m_nPackSize + kBudgetBase;
    const std::uint64_t spent = m_nCatalogCost + kProgramShare;
    const std::uint64_t left = budget > spent ? budget - spent : 0;
    const std::uint64_t share = left / std::max(workers, 1u);
    // A worker holds a stream and its decompressed bytes at once.
    const std::uint64_t limit = share > kWorkerOverhead ? (share - kWorkerOverhead) / 2 : 0;
    return static_cast<std::uint32_t>(
        std::clamp<std::uint64_t>(limit, kLeastWholeEntryLimit, kWholeEntryLimit));
}

bool CZPackedFile::OutputFileById(int id, const char* folder, const char* prefix, bool createDirs) {
    OutputRun run(m_PackFile, folder ? folder : "", createDirs, WholeEntryLimit(1));
    const bool ok = OutputOne(id, prefix, createDirs, false, run);
    m_sOutputFailure.swap(run.failure);
    return ok;
}

bool CZPackedFile::OutputEmptyFileById(int id, const char* folder, const char* prefix,
                                       bool createDirs) {
    OutputRun run(m_PackFile, folder ? folder : "", createDirs, WholeEntryLimit(1));
    const bool ok = id >= 0 && Entry(static_cast<unsigned long>(id)) != nullptr &&
                    GetFileImageSizeById(static_cast<unsigned long>(id)) == 0 &&
                    OutputOne(id, prefix, createDirs, true, run);
    m_sOutputFailure.swap(run.failure);
    return ok;
}

namespace {

// Indices 0..count-1 in the order workers take them: the large entries
// first, largest first (ties in their given order), so that no long entry is
// left for the end; then the others in their given order, where neighbours
// usually share a folder that the writer keeps open.
template <class SizeOf>
std::vector<std::size_t> LargestFirst(std::size_t count, SizeOf sizeOf) {
    constexpr std::uint64_t kLarge = 1u << 20;
    std::vector<std::pair<std::uint64_t, std::size_t>> large;
    std::vector<std::size_t> order;
    order.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t size = sizeOf(i);
        if (size >= kLarge) {
            large.emplace_back(size, i);
        }
    }
    std::stable_sort(large.begin(), large.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& l : large) {
        order.push_back(l.second);
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (sizeOf(i) < kLarge) {
            order.push_back(i);
        }
    }
    return order;
}

}  // namespace

void CZPackedFile::OutputFilesById(const unsigned long* ids, std::size_t count, const char* folder,
                                   const char* prefix, bool createDirs, bool writeEmpty,
                                   bool* written, std::string* failures) {
    OutputFilesById(ids, count, folder, prefix, createDirs, writeEmpty, written, failures,
                    PackRunOptions{});
}

void CZPackedFile::OutputFilesById(const unsigned long* ids, std::size_t count, const char* folder,
                                   const char* prefix, bool createDirs, bool writeEmpty,
                                   bool* written, std::string* failures,
                                   const PackRunOptions& options) {
    OutputMany(ids, count, folder, prefix, createDirs, writeEmpty, written, failures, options,
               false);
}

void CZPackedFile::OutputMany(const unsigned long* ids, std::size_t count, const char* folder,
                              const char* prefix, bool createDirs, bool writeEmpty, bool* written,
                              std::string* failures, const PackRunOptions& options,
                              bool stopAtFailure) {
    // Every entry counts as left out until its worker has written it.
    for (std::size_t i = 0; i < count; ++i) {
        if (written) {
            written[i] = false;
        }
        if (failures) {
            try {
                failures[i] = kLeftOut;
            } catch (const std::bad_alloc&) {
                failures[i].clear();
            }
        }
    }
    if (count == 0) {
        return;
    }
    std::vector<std::size_t> order;
    try {
        order = LargestFirst(count, [&](std::size_t i) {
            const stFileImage* e = ids[i] <= INT_MAX ? Entry(ids[i]) : nullptr;
            return e && !e->IsPending() ? std::uint64_t{e->nSize} : 0;
        });
    } catch (const std::bad_alloc&) {
        return;
    }
    const unsigned workers = WorkerCount(count, options);
    const std::uint32_t limit = WholeEntryLimit(workers);
    const char* base = folder ? folder : "";
    EntryQueue queue(std::move(order), options);
    RunWorkers(
        workers, m_PackFile, queue,
        [&](const ReadOnlyFile& file) {
            try {
                return std::make_unique<OutputRun>(file, base, createDirs, limit);
            } catch (const std::bad_alloc&) {
                return std::unique_ptr<OutputRun>();
            }
        },
        [&](OutputRun& run, std::size_t i) {
            run.failure.clear();
            const bool ok = ids[i] <= INT_MAX && OutputOne(static_cast<int>(ids[i]), prefix,
                                                           createDirs, writeEmpty, run);
            if (written) {
                written[i] = ok;
            }
            if (failures) {
                failures[i].swap(run.failure);
            }
            if (!ok && stopAtFailure) {
                queue.Stop();
            }
            const stFileImage* e = ids[i] <= INT_MAX ? Entry(ids[i]) : nullptr;
            queue.Done(e && !e->IsPending() ? e->nSize : 0);
        });
}

bool CZPackedFile::OutputOne(int id, const char* prefix, bool createDirs, bool writeEmpty,
                             OutputRun& run) {
    if (id < 0 || Entry(static_cast<unsigned long>(id)) == nullptr) {
        return run.Fail("no such entry");
    }
    const unsigned long size = GetFileImageSizeById(static_cast<unsigned long>(id));
    if (size == 0 && !writeEmpty) {
        return run.Fail("empty entry");
    }
    return OutputEntry(id, prefix, createDirs, size, run);
}

bool CZPackedFile::OutputEntry(int id, const char* prefix, bool createDirs, unsigned long size,
                               OutputRun& run) {
    const stFileImage* e = Entry(static_cast<unsigned long>(id));
    if (e == nullptr || !run.writer) {
        return run.Fail("no such entry");
    }
    // A large archived entry's digest is checked over its whole stream first,
    // then the stream is decompressed into its file (which goes again if the
    // stream turns out not to decompress to the entry's length); anything
    // else is loaded, checked and written in one piece.
    const bool streamed = run.Streamed(*e) && run.file.IsOpen();
    FileSource source(run.file);
    const unsigned char* bytes = nullptr;
    if (streamed ? (size != e->nSize || !PackStreamDigestMatches(source, *e))
                 : (bytes = LoadEntry(*e, size, run)) == nullptr) {
        return run.Fail(e->IsPending() ? "cannot be read" : "damaged");
    }
    char fileName[kPathBufSize];
    char target[kPathBufSize];
    char rel[kPathBufSize];
    if (!MakeFileName(fileName, prefix, e->szFname) ||
        !MakeTargetPaths(run.folder.c_str(), *e, fileName, createDirs, target, rel)) {
        return run.Fail("path too long or empty name");
    }
    // The file takes the entry's dates and permission block as it is written,
    // through the open file rather than by path afterwards.
    FSCatalogInfo info;
    std::memset(&info, 0, sizeof info);
    info.contentModDate = e->contentModDate;
    info.accessDate = e->accessDate;
    info.permissions = e->permissions;
    info.permissions.mode &= kExtractModeMask;
    EntryContent content(source, *e);
    BeneathWriter& writer = *run.writer;
    const OSErr err =
        streamed
            ? writer.WriteFile(rel, content, createDirs, kCatInfoDatesAndPermissions, &info)
            : writer.WriteFile(rel, bytes, size, createDirs, kCatInfoDatesAndPermissions, &info);
    if (err != kNoErr) {
        return run.Fail(content.Damaged() ? "damaged" : writer.FailureText().c_str());
    }
    if (m_bKeepOutputNames) {
        SetFileOutputFullFname(id, target);
    }
    return true;
}

bool CZPackedFile::OutputFile(const char* name, const char* folder, const char* prefix,
                              bool createDirs) {
    return OutputFileById(GetFileId(name), folder, prefix, createDirs);
}

bool CZPackedFile::OutputAllFile(const char* folder, const char* prefix, bool createDirs) {
    m_sOutputFailure.clear();
    const std::size_t total = std::min<std::size_t>(m_vFileImage.size(), std::size_t{INT_MAX} + 1);
    if (total == 0) {
        return false;
    }
    // An empty entry stops the output whatever comes before it; the entries
    // after it are not even begun.
    std::size_t count = 0;
    while (count < total && GetFileImageSizeById(count) > 0) {
        ++count;
    }
    std::vector<unsigned long> ids;
    std::unique_ptr<bool[]> written;
    std::vector<std::string> failures;
    try {
        ids.resize(count);
        written.reset(new bool[count + 1]);
        failures.resize(count);
    } catch (const std::bad_alloc&) {
        m_sOutputFailure = "out of memory";
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        ids[i] = i;
    }
    // Any other failure stops the run: entries not yet begun are left out.
    // The one reported is the first real failure in catalogue order.
    OutputMany(ids.data(), count, folder, prefix, createDirs, false, written.get(), failures.data(),
               PackRunOptions{}, true);
    std::size_t first = count;
    std::size_t firstLeftOut = count;
    for (std::size_t i = 0; i < count && first == count; ++i) {
        if (written[i]) {
            continue;
        }
        if (failures[i] != kLeftOut) {
            first = i;
        } else if (firstLeftOut == count) {
            firstLeftOut = i;
        }
    }
    first = first < count ? first : firstLeftOut;
    if (first < count) {
        m_sOutputFailure.swap(failures[first]);
        return false;
    }
    if (count < total) {
        m_sOutputFailure = "empty entry";
        return false;
    }
    return true;
}

const char* CZPackedFile::GetOutputFailure() const {
    return m_sOutputFailure.c_str();
}

OSErr CZPackedFile::ReadFileAttribute(const char* path, stFileImage* entry) const {
    if (entry == nullptr) {
        return kErrParam;
    }
    FSCatalogInfo info;
    std::memset(&info, 0, sizeof info);
    // The file whose data the entry takes: a link is followed to its target.
    FSRef ref;
    char target[kPathBufSize];
    OSErr err = path ? FSPathFollowLinks(path, target, sizeof target) : kErrParam;
    if (err == kNoErr) {
        err = FSPathMakeRef(target, &ref, nullptr);
    }
    if (err == kNoErr) {
        err = FSGetCatalogInfo(&ref, kCatInfoDatesAndPermissions, &info, nullptr, nullptr, nullptr);
    }
    if (err != kNoErr) {
        std::memset(&info, 0, sizeof info);
    }
    // A file always has a modification and an access time; the platform
    // gives the all-zero date (no date) only for one the format cannot hold,
    // before 1904. It is stored as the earliest date instead, so that
    // extraction does not put the present time in its place.
    if (err == kNoErr) {
        for (UTCDateTime* d : {&info.contentModDate, &info.accessDate}) {
            if (d->highSeconds == 0 && d->lowSeconds == 0 && d->fraction == 0) {
                *d = kPackEarliestDate;
            }
        }
    }
    CopyDatesAndPermissions(info, entry);
    return err;
}

OSErr CZPackedFile::SetFileAttribute(const char* path, const stFileImage* entry) const {
    if (entry == nullptr) {
        return kErrParam;
    }
    FSCatalogInfo info;
    std::memset(&info, 0, sizeof info);
    FSRef ref;
    OSErr err = FSPathMakeRef(path, &ref, nullptr);
    if (err != kNoErr) {
        return err;
    }
    FSGetCatalogInfo(&ref, kCatInfoDatesAndPermissions, &info, nullptr, nullptr, nullptr);
    CopyDatesAndPermissions(*entry, &info);
    return FSSetCatalogInfo(&ref, kCatInfoDatesAndPermissions, &info);
}

void CZPackedFile::ClearAll() {
    m_vFileImage.clear();
    m_nCatalogCost = 0;
}

void CZPackedFile::Clear(const char* name) {
    if (name == nullptr) {
        return;
    }
    for (auto it = m_vFileImage.begin(); it != m_vFileImage.end(); ++it) {
        if (std::strcmp((*it)->szFname, name) == 0) {
            m_vFileImage.erase(it);
            return;
        }
    }
}

void CZPackedFile::RemoveFileInfo(int id) {
    if (id >= 0 && static_cast<std::size_t>(id) < m_vFileImage.size()) {
        m_vFileImage.erase(m_vFileImage.begin() + id);
    }
}

bool CZPackedFile::CheckEntry(const stFileImage& e, OutputRun& run) const {
    if (e.IsPending()) {
        CFile file(e.szFname, CFile::OPEN_READ);
        std::uint32_t size = 0;
        if (!PendingSize(file, size)) {
            return false;
        }
        Buffer buffer(Allocate(size));
        return buffer && (size == 0 || file.Read(buffer.get(), size, 0) == size);
    }
    if (!run.file.IsOpen()) {
        return false;
    }
    if (run.Streamed(e)) {
        FileSource source(run.file);
        return StreamPackEntry(source, e, nullptr);
    }
    return LoadEntry(e, e.nSize, run) != nullptr;
}

bool CZPackedFile::CheckFileById(unsigned long id) const {
    const stFileImage* e = Entry(id);
    OutputRun run(m_PackFile, nullptr, false, WholeEntryLimit(1));
    return e != nullptr && CheckEntry(*e, run);
}

bool CZPackedFile::CheckAllData(std::vector<unsigned long>* badIds) const {
    return CheckAllData(badIds, PackRunOptions{});
}

bool CZPackedFile::CheckAllData(std::vector<unsigned long>* badIds,
                                const PackRunOptions& options) const {
    if (badIds) {
        badIds->clear();
    }
    const std::size_t count = m_vFileImage.size();
    if (m_nPackSize <= kPackMaskByteOffset || count == 0) {
        return false;
    }
    // One result per entry (0 not reached, 1 passed, 2 failed), gathered in
    // catalogue order once the workers are done.
    std::unique_ptr<std::atomic<unsigned char>[]> results;
    std::vector<std::size_t> order;
    try {
        results.reset(new std::atomic<unsigned char>[count]);
        order = LargestFirst(count, [&](std::size_t i) {
            const stFileImage& e = *m_vFileImage[i];
            return e.IsPending() ? std::uint64_t{0} : std::uint64_t{e.nSize};
        });
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        results[i].store(0, std::memory_order_relaxed);
    }
    const unsigned workers = WorkerCount(count, options);
    const std::uint32_t limit = WholeEntryLimit(workers);
    EntryQueue queue(std::move(order), options);
    RunWorkers(
        workers, m_PackFile, queue,
        [&](const ReadOnlyFile& file) {
            try {
                return std::make_unique<OutputRun>(file, nullptr, false, limit);
            } catch (const std::bad_alloc&) {
                return std::unique_ptr<OutputRun>();
            }
        },
        [&](OutputRun& run, std::size_t i) {
            const stFileImage& e = *m_vFileImage[i];
            results[i].store(CheckEntry(e, run) ? 1 : 2, std::memory_order_relaxed);
            queue.Done(e.IsPending() ? 0 : e.nSize);
        });
    bool allGood = true;
    for (std::size_t id = 0; id < count; ++id) {
        const unsigned char r = results[id].load(std::memory_order_relaxed);
        allGood = allGood && r == 1;
        if (r == 2 && badIds) {
            try {
                badIds->push_back(id);
            } catch (const std::bad_alloc&) {
                return false;  // the list is incomplete, but the answer stands
            }
        }
    }
    return allGood;
}

}  // namespace zorvane
