/*
 * Builds an archive in two passes over the entries. The first pass compresses each pending file
 * only to learn its lengths and digest and to fill its catalogue record; the second compresses it
 * again and writes the stream. Between the passes the catalogue is compressed, summed, masked with
 * a rand() key and written after the header, so the streams follow at header size plus catalogue
 * size. Entries already archived are copied from the current archive at their recorded offsets.
 */
#include "TwoPassArchive.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "archive/stPackHeader.h"
#include "archive/stPackRecord.h"
#include "filelib/CFile.h"
#include "filelib/zrPath.h"
#include "md5/md5.h"

namespace zvbench {

using zorvane::kPackHeaderSize;
using zorvane::kPackRecordSize;
using zorvane::stFileImage;
using zorvane::stPackHeader;
using zorvane::stPackRecord;
using zorvane::zcompressBound;
using zrLib::File::CFile;

namespace {

using Bytes = std::vector<unsigned char>;

// The whole file read through CFile, as the writer's pass reads it.
bool ReadWhole(const char* path, Bytes& data) {
    // The count passed to Read is an unsigned int, hence the 32-bit limit on the file size; an
    // empty file skips the read.
    CFile file(path, CFile::OPEN_READ);
    const std::uint64_t size = file.GetSize();
    if (size > UINT32_MAX) {
        return false;
    }
    data.assign(size, 0);
    return size == 0 || file.Read(data.data(), static_cast<unsigned int>(size), 0) == size;
}

// The length as the format's 32-bit fields hold it; false when it does not fit.
bool StoredLength(const Bytes& bytes, std::uint32_t& length) {
    if (bytes.size() > UINT32_MAX) {
        return false;
    }
    length = static_cast<std::uint32_t>(bytes.size());
    return true;
}

bool Compress(const Bytes& data, Bytes& stream) {
    uLongf n = zcompressBound(data.size());
    stream.assign(n, 0);
    if (compress2(stream.data(), &n, data.data(), data.size(), 9) != Z_OK) {
        return false;
    }
    stream.resize(n);
    return true;
}

// The digest is taken over the compressed stream, not over the file's own bytes.
void Digest(const Bytes& stream, unsigned char out[16]) {
    md5_record st;
    md5_init(&st);
    // md5_append takes a signed 32-bit count: longer streams go in pieces.
    constexpr std::size_t kPiece = INT32_MAX;
    for (std::size_t at = 0; at < stream.size(); at += kPiece) {
        // A 3,000,000,000-byte stream goes in as 2,147,483,647 and then 852,516,353 bytes.
        const std::size_t piece = std::min(kPiece, stream.size() - at);
        md5_append(&st, stream.data() + at, static_cast<std::int32_t>(piece));
    }
    md5_finish(&st, out);
}

}  // namespace

bool TwoPassArchive::SaveTwoPass(const char* path) {
    const std::size_t n = m_vFileImage.size();
    Bytes records(n * kPackRecordSize, 0);
    std::uint32_t running = 0;
    // Pass 1: lengths and digests.
    for (std::size_t k = 0; k < n; ++k) {
        stFileImage& e = *m_vFileImage[k];
        // Only pending entries are compressed here; archived entries keep the sizes and digest
        // they already hold.
        if (e.IsPending()) {
            Bytes data, stream;
            if (!ReadWhole(e.szFname, data) || !Compress(data, stream) ||
                !StoredLength(data, e.nSize) || !StoredLength(stream, e.nPackedSize)) {
                return false;
            }
            Digest(stream, e.digest);
        }
        stPackRecord r;
        zrSplitPath(e.szFname, nullptr, r.szFname);
        std::strcpy(r.szOutputPath, e.szOutputPath);
        // Offsets run from 0 in catalogue order: packed sizes 100 and 40 give offsets 0 and 100,
        // and 140 for a third entry.
        r.nOffset = running;
        r.nSize = e.nSize;
        r.nPackedSize = e.nPackedSize;
        std::memcpy(r.digest, e.digest, sizeof r.digest);
        r.createDate = e.createDate;
        r.contentModDate = e.contentModDate;
        r.attributeModDate = e.attributeModDate;
        r.accessDate = e.accessDate;
        r.backupDate = e.backupDate;
        r.permissions = e.permissions;
        r.Encode(records.data() + k * kPackRecordSize);
        running += e.nPackedSize;
    }
    // Catalogue and header.
    Bytes catalog;
    stPackHeader h;
    if (!Compress(records, catalog) || !StoredLength(catalog, h.catalogPackedSize) ||
        !StoredLength(records, h.catalogSize)) {
        return false;
    }
    h.magic = zorvane::kPackMagic;
    h.version = zorvane::kPackVersion;
    h.fileNum = static_cast<std::uint32_t>(n);  // n * kPackRecordSize fits in 32 bits
    h.key = static_cast<std::uint32_t>(std::rand());
    // The checksum adds up the compressed catalogue bytes before each is masked with the key's low
    // byte, so it covers the unmasked bytes.
    for (unsigned char& b : catalog) {
        h.checksum += b;
        b ^= static_cast<unsigned char>(h.key);
    }
    // These ten draws are made and discarded, so the number of rand() calls matches zpack's for
    // the same seed.
    for (int i = 0; i < 10; ++i) {
        std::rand();  // the temporary name's digits
    }
    unsigned char head[kPackHeaderSize];
    h.Encode(head);
    CFile out(path, CFile::OPEN_WRITE);
    out.Write(head, kPackHeaderSize, 0);
    out.Write(catalog.data(), h.catalogPackedSize, kPackHeaderSize);
    // Streams start right after the header and the compressed catalogue, in the same order as the
    // records' offsets.
    std::uint32_t pos = kPackHeaderSize + h.catalogPackedSize;
    // Pass 2: the streams again, in catalogue order.
    for (const auto& entry : m_vFileImage) {
        const stFileImage& e = *entry;
        Bytes stream;
        if (e.IsPending()) {
            Bytes data;
            if (!ReadWhole(e.szFname, data) || !Compress(data, stream)) {
                return false;
            }
        } else {
            // An archived entry's stream is read back from the archive at m_szPackPath at its
            // recorded offset.
            stream.assign(e.nPackedSize, 0);
            CFile archive(m_szPackPath, CFile::OPEN_READ);
            if (e.nPackedSize > 0 &&
                archive.Read(stream.data(), e.nPackedSize, static_cast<std::uint32_t>(e.nOffset)) !=
                    e.nPackedSize) {
                return false;
            }
        }
        // If a pending file's new stream differs in length from pass 1, for example because the
        // file changed between the passes, the save fails here, since the written catalogue
        // already holds the old length.
        if (stream.size() != e.nPackedSize) {
            return false;
        }
        out.Write(stream.data(), e.nPackedSize, pos);
        pos += e.nPackedSize;
    }
    // Success also needs the file to end exactly where the last stream ended.
    return out.GetSize() == pos;
}

}  // namespace zvbench
