#include "archive/CZPackedFile.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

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
// Largest read that extraction runs share between neighbouring streams.
constexpr std::uint32_t kReadAhead = 4u << 20;
// Entries longer than this are extracted block by block, never held whole.
constexpr std::uint32_t kWholeEntryLimit = 8u << 20;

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

// The archive file, read through its CFile.
class FileSource : public PackSource {
  public:
    // file may be null (no archive open): every read fails.
    FileSource(CFile* file, std::uint32_t size) : m_pFile(file), m_nSize(file ? size : 0) {}
    std::uint64_t Size() override { return m_nSize; }
    bool Read(unsigned char* buffer, std::uint32_t size, std::uint64_t offset) override {
        if (m_pFile == nullptr || offset > m_nSize || size > m_nSize - offset) {
            return false;
        }
        return size == 0 || m_pFile->Read(buffer, size, static_cast<std::uint32_t>(offset)) == size;
    }

  private:
    CFile* m_pFile;
    std::uint32_t m_nSize;
};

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

// What the outputs of one call share: the extraction folder's writer and, for
// runs over many entries, a read-ahead window over the archive so that
// neighbouring streams come from one read. Both end with the call.
struct CZPackedFile::OutputRun {
    OutputRun(const char* folder, bool createDirs, bool ahead)
        : writer(folder, createDirs), readAhead(ahead) {}

    bool Holds(std::uint32_t offset, std::uint32_t size) const {
        return windowSize > 0 && offset >= windowOffset &&
               std::uint64_t{offset} + size <= std::uint64_t{windowOffset} + windowSize;
    }
    // Reads up to kReadAhead bytes at offset, within the archive's size; on
    // any failure the window is left empty and reads go to the file.
    void Fill(CFile& file, std::uint32_t offset, std::uint32_t archiveSize) {
        windowSize = 0;
        if (offset >= archiveSize) {
            return;
        }
        const std::uint32_t size = std::min(kReadAhead, archiveSize - offset);
        if (!window || windowCapacity < size) {
            windowCapacity = std::min(kReadAhead, archiveSize);
            window.reset(Allocate(windowCapacity));
            if (!window) {
                windowCapacity = 0;
                return;
            }
        }
        if (file.Read(window.get(), size, offset) == size) {
            windowOffset = offset;
            windowSize = size;
        }
    }

    // A buffer of at least size bytes for one entry's file bytes, kept for
    // the next entry when it is large enough; null when it cannot be had.
    unsigned char* Output(std::size_t size) {
        if (!output || outputCapacity < size) {
            output.reset();
            output.reset(Allocate(size));
            outputCapacity = output ? size : 0;
        }
        return output.get();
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

    BeneathWriter writer;
    std::string failure;
    bool readAhead;
    Buffer output;
    std::size_t outputCapacity = 0;
    Buffer window;
    std::uint32_t windowCapacity = 0;
    std::uint32_t windowOffset = 0;
    std::uint32_t windowSize = 0;
};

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
    m_pPackFile.reset();
    const PackStatus st = fits ? LoadCatalog() : PackStatus::kTooShort;
    if (st != PackStatus::kOk) {
        ClearAll();
        m_nPackSize = 0;
        m_pPackFile.reset();
    }
    if (status) {
        *status = st;
    }
    return st == PackStatus::kOk;
}

PackStatus CZPackedFile::LoadCatalog() {
    // One file object serves every later read of this archive; like any
    // CFile it opens and closes the file around each read.
    m_pPackFile.reset(new (std::nothrow) CFile(m_szPackPath, CFile::OPEN_READ));
    if (!m_pPackFile) {
        return PackStatus::kNoMemory;
    }
    const std::uint32_t fileSize = m_pPackFile->GetSize();
    if (fileSize <= kPackMaskByteOffset) {
        return PackStatus::kTooShort;
    }
    m_nPackSize = fileSize;
    // The file that was opened, by its absolute path: a relative path was
    // looked up in the application folder first, and Save must replace this
    // very file, not one of the same name in the current folder.
    if (FSRefMakePath(&m_pPackFile->m_Ref, m_szOpenedPath, sizeof m_szOpenedPath) != kNoErr) {
        m_szOpenedPath[0] = '\0';
    }
    FileSource source(m_pPackFile.get(), fileSize);
    return ReadPackCatalog(source, m_vFileImage);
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

bool CZPackedFile::GetFileDigestById(unsigned long id, unsigned char digest[16]) const {
    const stFileImage* e = Entry(id);
    if (e == nullptr || e->IsPending()) {
        return false;
    }
    std::memcpy(digest, e->digest, kPackDigestSize);
    return true;
}

const unsigned char* CZPackedFile::CheckedStream(const stFileImage& e, OutputRun* run,
                                                 Buffer& own) const {
    if (!IsPackEntryPlausible(e, m_nPackSize) || !m_pPackFile) {
        return nullptr;
    }
    const std::uint32_t offset = static_cast<std::uint32_t>(e.nOffset);
    const unsigned char* stream = nullptr;
    if (run != nullptr && run->readAhead && e.nPackedSize <= kReadAhead) {
        if (!run->Holds(offset, e.nPackedSize)) {
            run->Fill(*m_pPackFile, offset, m_nPackSize);
        }
        if (run->Holds(offset, e.nPackedSize)) {
            stream = run->window.get() + (offset - run->windowOffset);
        }
    }
    if (stream == nullptr) {
        own.reset(Allocate(e.nPackedSize));
        if (!own || m_pPackFile->Read(own.get(), e.nPackedSize, offset) != e.nPackedSize) {
            return nullptr;
        }
        stream = own.get();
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
        const std::uint32_t size = file.GetSize();
        return size == 0 || (buffer != nullptr && file.Read(buffer, size, 0) == size);
    }
    if ((buffer == nullptr && e->nSize > 0) || !m_pPackFile) {
        return false;
    }
    // The buffer is filled only once the whole stream has passed its checks.
    FileSource source(m_pPackFile.get(), m_nPackSize);
    BufferSink sink(buffer);
    return PackStreamDigestMatches(source, *e) && StreamPackEntry(source, *e, &sink);
}

bool CZPackedFile::InflateEntry(const stFileImage& e, const unsigned char* stream,
                                unsigned char* buffer) const {
    unsigned char none = 0;
    uLongf produced = e.nSize;
    const int rc = uncompress(e.nSize ? buffer : &none, &produced, stream, e.nPackedSize);
    return rc == Z_OK && produced == e.nSize;
}

const unsigned char* CZPackedFile::LoadEntry(const stFileImage& e, unsigned long size,
                                             OutputRun& run) const {
    if (e.IsPending()) {
        // The file may have changed since its size was taken: read exactly
        // that many bytes or nothing.
        CFile file(e.szFname, CFile::OPEN_READ);
        const unsigned int fileSize = file.GetSize();
        unsigned char* out = nullptr;
        if (fileSize != size || (out = run.Output(size)) == nullptr ||
            (fileSize > 0 && file.Read(out, fileSize, 0) != fileSize)) {
            return nullptr;
        }
        return out;
    }
    // The stream is read and checked first: its length and place in the file
    // bound what the entry's length may claim before that is allocated.
    Buffer work;
    const unsigned char* stream = CheckedStream(e, &run, work);
    if (stream == nullptr || size != e.nSize) {
        return nullptr;
    }
    unsigned char* out = run.Output(size);
    return out && InflateEntry(e, stream, out) ? out : nullptr;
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

bool CZPackedFile::OutputFileById(int id, const char* folder, const char* prefix, bool createDirs) {
    OutputRun run(folder, createDirs, false);
    const bool ok = OutputOne(id, folder, prefix, createDirs, false, run);
    m_sOutputFailure.swap(run.failure);
    return ok;
}

bool CZPackedFile::OutputEmptyFileById(int id, const char* folder, const char* prefix,
                                       bool createDirs) {
    OutputRun run(folder, createDirs, false);
    const bool ok = id >= 0 && Entry(static_cast<unsigned long>(id)) != nullptr &&
                    GetFileImageSizeById(static_cast<unsigned long>(id)) == 0 &&
                    OutputOne(id, folder, prefix, createDirs, true, run);
    m_sOutputFailure.swap(run.failure);
    return ok;
}

void CZPackedFile::OutputFilesById(const unsigned long* ids, std::size_t count, const char* folder,
                                   const char* prefix, bool createDirs, bool writeEmpty,
                                   bool* written, std::string* failures) {
    OutputRun run(folder, createDirs, true);
    for (std::size_t i = 0; i < count; ++i) {
        run.failure.clear();
        const bool ok = ids[i] <= INT_MAX && OutputOne(static_cast<int>(ids[i]), folder, prefix,
                                                       createDirs, writeEmpty, run);
        if (written) {
            written[i] = ok;
        }
        if (failures) {
            failures[i].swap(run.failure);
        }
    }
}

bool CZPackedFile::OutputOne(int id, const char* folder, const char* prefix, bool createDirs,
                             bool writeEmpty, OutputRun& run) {
    if (id < 0 || Entry(static_cast<unsigned long>(id)) == nullptr) {
        return run.Fail("no such entry");
    }
    const unsigned long size = GetFileImageSizeById(static_cast<unsigned long>(id));
    if (size == 0 && !writeEmpty) {
        return run.Fail("empty entry");
    }
    return OutputEntry(id, folder, prefix, createDirs, size, run);
}

bool CZPackedFile::OutputEntry(int id, const char* folder, const char* prefix, bool createDirs,
                               unsigned long size, OutputRun& run) {
    const stFileImage* e = Entry(static_cast<unsigned long>(id));
    if (e == nullptr) {
        return run.Fail("no such entry");
    }
    // A large archived entry's digest is checked over its whole stream first,
    // then the stream is decompressed into its file (which goes again if the
    // stream turns out not to decompress to the entry's length); anything
    // else is loaded, checked and written in one piece.
    const bool streamed = !e->IsPending() && m_pPackFile &&
                          (e->nSize > kWholeEntryLimit || e->nPackedSize > kWholeEntryLimit);
    FileSource source(m_pPackFile.get(), m_nPackSize);
    const unsigned char* bytes = nullptr;
    if (streamed ? (size != e->nSize || !PackStreamDigestMatches(source, *e))
                 : (bytes = LoadEntry(*e, size, run)) == nullptr) {
        return run.Fail(e->IsPending() ? "cannot be read" : "damaged");
    }
    const char* base = folder ? folder : "";
    char fileName[kPathBufSize];
    char target[kPathBufSize];
    char rel[kPathBufSize];
    if (!MakeFileName(fileName, prefix, e->szFname) ||
        !MakeTargetPaths(base, *e, fileName, createDirs, target, rel)) {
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
    const OSErr err = streamed ? run.writer.WriteFile(rel, content, createDirs,
                                                      kCatInfoDatesAndPermissions, &info)
                               : run.writer.WriteFile(rel, bytes, size, createDirs,
                                                      kCatInfoDatesAndPermissions, &info);
    if (err != kNoErr) {
        return run.Fail(content.Damaged() ? "damaged" : run.writer.FailureText().c_str());
    }
    SetFileOutputFullFname(id, target);
    return true;
}

bool CZPackedFile::OutputFile(const char* name, const char* folder, const char* prefix,
                              bool createDirs) {
    return OutputFileById(GetFileId(name), folder, prefix, createDirs);
}

bool CZPackedFile::OutputAllFile(const char* folder, const char* prefix, bool createDirs) {
    OutputRun run(folder, createDirs, true);
    bool result = false;
    for (std::size_t id = 0; id < m_vFileImage.size() && id <= INT_MAX; ++id) {
        result = OutputOne(static_cast<int>(id), folder, prefix, createDirs, false, run);
        if (!result) {
            break;
        }
    }
    m_sOutputFailure.swap(run.failure);
    return result;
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

bool CZPackedFile::CheckEntry(const stFileImage& e) const {
    if (e.IsPending()) {
        CFile file(e.szFname, CFile::OPEN_READ);
        const std::uint32_t size = file.GetSize();
        Buffer buffer(Allocate(size));
        return buffer && (size == 0 || file.Read(buffer.get(), size, 0) == size);
    }
    if (!m_pPackFile) {
        return false;
    }
    FileSource source(m_pPackFile.get(), m_nPackSize);
    return StreamPackEntry(source, e, nullptr);
}

bool CZPackedFile::CheckFileById(unsigned long id) const {
    const stFileImage* e = Entry(id);
    return e != nullptr && CheckEntry(*e);
}

bool CZPackedFile::CheckAllData(std::vector<unsigned long>* badIds) const {
    if (badIds) {
        badIds->clear();
    }
    CFile file(m_szPackPath, CFile::OPEN_READ);
    if (file.GetSize() <= kPackMaskByteOffset || m_vFileImage.empty()) {
        return false;
    }
    bool allGood = true;
    for (std::size_t id = 0; id < m_vFileImage.size(); ++id) {
        if (CheckEntry(*m_vFileImage[id])) {
            continue;
        }
        allGood = false;
        if (badIds) {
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
