// Packed archive: one file carrying many files, each as its own zlib stream
// guarded by an MD5 digest, behind a compressed, checksummed and masked
// catalogue (layout in stPackHeader.h, stPackRecord.h, PackCatalog.h).
//
// CZPackedFile holds an archive's path and its catalogue in memory; it opens
// and verifies archives, looks entries up, reads an entry's bytes with the
// digest checked first, and writes entries out as files with their stored
// dates and permissions.
//
// Archives are untrusted input. Whatever they say, the class never writes
// outside the folder it is asked to extract into, never follows a symbolic
// link while extracting, never reads past the bytes it holds and never
// allocates more than the archive can justify.
//
// Results: true/false, a size of 0 or an id of -1 for failures; platform
// statuses (0 = success) where noted. Nothing throws.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/PackCatalog.h"
#include "archive/stFileImage.h"
#include "archive/stPackSaveOptions.h"
#include "filelib/CFile.h"
#include "platform/ReadOnlyFile.h"
#include "platform/types.h"

namespace zorvane {

// The earliest date an entry can carry: 1904-01-01 00:00:00 UTC and 1/65536 s
// (the all-zero date means "no date").
inline constexpr UTCDateTime kPackEarliestDate = {0, 0, 1};

// Totals of a run over many entries so far: entries finished (whatever their
// result) and the file bytes they hold.
struct PackRunProgress {
    std::size_t entries = 0;
    std::uint64_t bytes = 0;
};

// How a run over many entries (extraction, verification) is spread and
// watched.
struct PackRunOptions {
    // Worker threads; 0: one per core. A run never uses more than the memory
    // budget allows (see CZPackedFile::WorkerCount) nor more than it has
    // entries.
    unsigned threads = 0;
    // Called after each finished entry with the totals so far, one call at a
    // time (from any worker), so the totals never go back. Answering false
    // stops the run between entries: those not yet begun are left out. It
    // must not throw.
    std::function<bool(const PackRunProgress&)> progress;
};

class CZPackedFile {
  public:
    CZPackedFile();
    virtual ~CZPackedFile();
    CZPackedFile(const CZPackedFile&) = delete;
    CZPackedFile& operator=(const CZPackedFile&) = delete;

    // Reads the archive at path. A null or empty path changes nothing and
    // answers false. Otherwise the path is stored and the catalogue replaced:
    // true with every record of an accepted archive, false with an empty
    // catalogue when the file is missing, unreadable, not an archive, damaged
    // or claims sizes the file cannot hold.
    bool Open(const char* path);
    // As Open; status, when given, receives why the archive was refused.
    bool Open(const char* path, PackStatus* status);

    unsigned long GetFileImageNum() const { return m_vFileImage.size(); }

    // Id of the first entry whose name equals name byte for byte (names are
    // compared exactly, case-sensitive, without normalisation; bytes that are
    // not valid UTF-8 compare as bytes too), or -1.
    int GetFileId(const char* name) const;

    // Length of the entry's file; 0 for an id outside the catalogue. A pending
    // entry answers the current size of its file (0 when it cannot be read).
    unsigned long GetFileImageSizeById(unsigned long id) const;
    unsigned long GetFileImageSize(const char* name) const;
    // Length of the entry's stored stream (0 for a pending entry or an id
    // outside the catalogue).
    unsigned long GetFilePackedSizeById(unsigned long id) const;

    // Places the entry's file bytes in buffer, which holds at least
    // GetFileImageSizeById(id) bytes. An archived entry's stream is read whole,
    // its MD5 compared with the stored digest (buffer is untouched on a
    // mismatch), then decompressed; a stream that does not decompress to
    // exactly the entry's length counts as damaged. An entry whose length is
    // more than its stream could decompress to, or whose stream lies past the
    // end of the archive, is refused before anything is allocated.
    bool GetFileImageById(unsigned long id, unsigned char* buffer) const;
    bool GetFileImage(const char* name, unsigned char* buffer) const;

    // The entry's name and relative output folder; null outside the catalogue.
    const char* GetFileImageNameById(unsigned long id) const;
    const char* GetFileOutputPath(unsigned long id) const;

    // The full path that the last output of the entry wrote (empty until
    // then); null for an id outside the catalogue. The setter copies at most
    // 1023 bytes and ignores ids outside the catalogue.
    void SetFileOutputFullFname(int id, const char* path);
    const char* GetFileOutputFullFname(unsigned long id) const;

    // Writes the entry as a file into folder, under prefix + its name (a null
    // prefix counts as empty). With createDirs the entry's output folder is
    // joined to folder literally (see MakePackEntryPath) and made when
    // missing, as is folder itself with any missing parents; without it the
    // file goes straight into folder, which must exist. Large entries are
    // checked whole, then streamed into the file. An existing file of that name is replaced; the
    // stored dates and mode are applied (set-user-ID, set-group-ID and sticky
    // bits are dropped; they are applied through the file just written, never
    // by following a path). True when the file was written whole. False, with
    // nothing written, for an id outside the catalogue, an empty entry, bytes
    // that fail their checks, a name or output folder that would lead outside
    // folder (a ".." component, a symbolic link on the way), a path longer
    // than 1023 bytes, a folder that cannot be made, or a failed write.
    bool OutputFileById(int id, const char* folder, const char* prefix, bool createDirs);
    bool OutputFile(const char* name, const char* folder, const char* prefix, bool createDirs);

    // As OutputFileById, for an entry of length 0 only (which OutputFileById
    // refuses): checks its stored stream and writes an empty file.
    bool OutputEmptyFileById(int id, const char* folder, const char* prefix, bool createDirs);

    // Outputs the count entries of ids in turn, each as OutputFileById does;
    // with writeEmpty an entry of length 0 is written as OutputEmptyFileById
    // does. written (may be null) receives each entry's result. Neighbouring
    // streams are read together (up to 4 MiB at once) and the folder is
    // opened once for the whole call, so extracting many entries in file
    // order costs far fewer file-system calls than one call per entry.
    // failures (may be null) receives, for each entry that failed, why in
    // words ("damaged", "permission denied", "is a link, or a link is on the
    // way", "no space left on device", ...), and an empty text for the others.
    //
    // The entries are spread over worker threads, largest first, each worker
    // with its own descriptor on the archive and its own buffers; the results
    // are those of writing them one by one. With options, an entry left out
    // by a stop is not written and its failure reads "stopped".
    void OutputFilesById(const unsigned long* ids, std::size_t count, const char* folder,
                         const char* prefix, bool createDirs, bool writeEmpty, bool* written,
                         std::string* failures = nullptr);
    void OutputFilesById(const unsigned long* ids, std::size_t count, const char* folder,
                         const char* prefix, bool createDirs, bool writeEmpty, bool* written,
                         std::string* failures, const PackRunOptions& options);

    // Outputs every entry (over worker threads, as OutputFilesById) and stops
    // taking new ones at the first that fails: true when all were written;
    // false then, and for an empty catalogue. The failure kept for
    // GetOutputFailure is that of the first failed entry in catalogue order;
    // entries after it may have been written before the stop.
    bool OutputAllFile(const char* folder, const char* prefix, bool createDirs);
    // Why the last OutputFileById, OutputEmptyFileById or OutputAllFile
    // failed, in words; empty after a success.
    const char* GetOutputFailure() const;

    // Copies the file's five dates and permission block into the entry (all
    // zero when the file cannot be found or queried); a link is followed to
    // the file whose data it leads to. A modification or access time before
    // 1904, which the format cannot hold, becomes kPackEarliestDate. Answers
    // the platform status.
    OSErr ReadFileAttribute(const char* path, stFileImage* entry) const;
    // Applies the entry's dates and permission block to the file (what the
    // platform can apply: access and modification times, mode, and owner and
    // group where we have the right); answers the platform status.
    OSErr SetFileAttribute(const char* path, const stFileImage* entry) const;

    // Destroys every entry; the path stays.
    void ClearAll();
    // Destroys the first entry whose name equals name byte for byte.
    void Clear(const char* name);
    // Destroys entry id; the ids of the entries behind it move down by one.
    void RemoveFileInfo(int id);

    // Checks every entry: an archived one's stream is read, its digest
    // compared and it is decompressed to count that it gives exactly the
    // entry's length; a pending one's file must be readable. Answers true when
    // every entry passed; false when the archive file holds no more than
    // kPackMaskByteOffset (27) bytes, the catalogue is empty, or an entry
    // failed. badIds, when given, receives the ids of the entries that
    // failed, in order.
    // The entries are checked over worker threads, as OutputFilesById
    // spreads them; badIds is in catalogue order all the same. With options,
    // a stop answers false and badIds holds the failures found until then.
    bool CheckAllData(std::vector<unsigned long>* badIds = nullptr) const;
    bool CheckAllData(std::vector<unsigned long>* badIds, const PackRunOptions& options) const;

    // Worker threads that a run over count entries would use with options:
    // the threads asked for (0: the cores), at most count, and at most what
    // the memory budget leaves. The budget for the whole object is 4 times
    // the archive's size plus 16 MiB; the catalogue's entries take their
    // cost (PackEntryCost) out of it first, a fixed share stays for the
    // program, and each worker needs its buffers from the rest (an entry too
    // large for a worker's buffers is streamed in blocks instead).
    unsigned WorkerCount(std::size_t count, const PackRunOptions& options) const;

    // Whether outputs record the written path of each entry
    // (GetFileOutputFullFname); on by default. A caller that extracts many
    // entries and never asks turns it off, so that the paths cost no memory.
    void KeepOutputNames(bool keep) { m_bKeepOutputNames = keep; }
    // The check of CheckAllData for one entry; false for an id outside the
    // catalogue.
    bool CheckFileById(unsigned long id) const;

    // Building and saving (CZPackedFileSave.cpp). The adding operations only
    // append pending entries and answer whether they added anything; a name
    // or output path longer than 259 bytes is refused, never cut.
    //
    // Copies size bytes (0 adds nothing) into the file named like name's last
    // component in the private temporary folder, which the entry then names.
    // Two images of the same last name share that file.
    bool AddFileImage(const char* name, const unsigned char* data, unsigned long size,
                      const char* outputPath);
    // A folder adds every file below it (see AddFilePathFromFnameList) and
    // ignores outputPath; anything else adds one entry with outputPath.
    bool AddFilePath(const char* path, const char* outputPath);
    // Adds the files of a GetFileTree tree from node on, depth-first in
    // sibling order, each with its node's relative folder; ".DS_Store" files
    // are left out at every depth. All or nothing.
    bool AddFilePathFromFnameList(const zrLib::File::CFile::stFnameList* node);
    // Writes the catalogue as an archive at path (null, or the path given to
    // Open: the very file that Open read, wherever a relative path was found)
    // and reopens it by its absolute path. The new file is made beside the
    // target and renamed over it once complete and flushed (unless the
    // options' bFlush is off), so the target holds the whole old archive or
    // the whole new one at every moment; a
    // replaced file's owner, group and mode pass to the new one. On failure
    // the object and the old archive stay as they were and nothing is left
    // behind. A pending file that is missing, unreadable or changes while it
    // is stored fails the save.
    bool Save(const char* path);
    bool Save(const char* path, const stPackSaveOptions& options);

  protected:
    struct BufferDisposer {
        void operator()(unsigned char* p) const;
    };
    // A work buffer of the platform's allocator.
    using Buffer = std::unique_ptr<unsigned char, BufferDisposer>;

    // The entry with that id, or null.
    stFileImage* Entry(unsigned long id) const;
    struct OutputRun;
    // An archived entry's stream, read into run's stream buffer and its
    // digest checked. Null when the stream cannot be read, lies outside the
    // archive or fails its digest.
    const unsigned char* CheckedStream(const stFileImage& entry, OutputRun& run) const;
    bool CheckEntry(const stFileImage& entry, OutputRun& run) const;
    // The entry's size bytes in run's output buffer, or null; never allocates
    // for a length the archive cannot back.
    const unsigned char* LoadEntry(const stFileImage& entry, unsigned long size,
                                   OutputRun& run) const;
    PackStatus LoadCatalog();
    bool OutputOne(int id, const char* prefix, bool createDirs, bool writeEmpty, OutputRun& run);
    bool OutputEntry(int id, const char* prefix, bool createDirs, unsigned long size,
                     OutputRun& run);
    // OutputFilesById; with stopAtFailure the first failed entry stops the
    // run.
    void OutputMany(const unsigned long* ids, std::size_t count, const char* folder,
                    const char* prefix, bool createDirs, bool writeEmpty, bool* written,
                    std::string* failures, const PackRunOptions& options, bool stopAtFailure);
    // Largest entry held whole by each of workers workers.
    std::uint32_t WholeEntryLimit(unsigned workers) const;

    char m_szPackPath[kPathBufSize];
    // Absolute path of the file that the last successful Open read (empty
    // otherwise); Save(null) replaces this file.
    char m_szOpenedPath[kPathBufSize];
    std::vector<std::unique_ptr<stFileImage>> m_vFileImage;
    // Size of the archive file when it was opened (0 when not open). Each
    // stream must lie within it before a buffer is allocated for it; a file
    // cut shorter since then fails at the read.
    std::uint64_t m_nPackSize;
    // The archive file, held open from a successful Open (closed otherwise);
    // workers open descriptors of their own on the same file.
    ReadOnlyFile m_PackFile;
    // Memory the catalogue's entries cost (PackEntryCost), for the budget.
    std::uint64_t m_nCatalogCost = 0;
    bool m_bKeepOutputNames = true;
    // Why the last single output failed (GetOutputFailure).
    std::string m_sOutputFailure;
};

// The path below an extraction folder at which an entry of that output
// folder and file name is written: the components of the folder and then of
// the name, joined by "/", each kept as stored (a hidden name keeps its
// "."), without empty and "." components (so "./" and "/" lead nowhere).
// False (dst empty) when the name gives no component or the path would be
// longer than 1023 bytes. dst holds 1024 bytes. ".." components stay, to be
// refused when the file is written.
bool MakePackEntryPath(char* dst, const char* outputPath, const char* fileName);

// Output capacity reserved for the zlib stream of length input bytes:
// length + length/4096 + length/16384 + 11, in unsigned 32-bit arithmetic.
unsigned long zcompressBound(unsigned long length);

}  // namespace zorvane
