/*
 * Reads a packed archive through a PackSource. ReadPackCatalog checks the header, reads, unmasks
 * and sums the catalogue, and InflateCatalog then decompresses it in 64 KiB chunks. RecordBuilder
 * cuts these chunks into records and turns each into an entry, charging its cost against a budget
 * set by the archive's size. CheckNoOverlap then refuses streams that share bytes. For one entry,
 * PackStreamDigestMatches and StreamPackEntry read its stream in blocks of up to 1 MiB and feed
 * each block to MD5, and StreamPackEntry also feeds it to inflate and a sink. Both first require
 * IsPackEntryPlausible.
 */
#include "archive/PackReader.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <utility>

#include "archive/stPackHeader.h"
#include "archive/stPackRecord.h"
#include "md5/md5.h"
#include "platform/memory.h"

namespace zorvane {

namespace {

// Decompressed catalogue bytes produced at once.
constexpr std::size_t kCatalogChunk = 64u << 10;
// Stream bytes read at once, and decompressed bytes handed on at once.
constexpr std::uint32_t kStreamReadChunk = 1u << 20;
constexpr std::size_t kStreamOutChunk = 256u << 10;
// Book-keeping of one heap block (allocator header, list slot).
constexpr std::size_t kBlockOverhead = 32;

struct BufferFree {
    void operator()(unsigned char* p) const { DisposePtr(p); }
};
using Buffer = std::unique_ptr<unsigned char, BufferFree>;

Buffer Allocate(std::size_t size) {
    return Buffer(static_cast<unsigned char*>(NewPtr(size)));
}

// Fills an entry from a decoded record; false when the stream's absolute
// offset does not fit the entry's signed 32-bit field.
bool FillEntry(stFileImage& e, const stPackRecord& r, std::uint32_t catalogPackedSize) {
    // Record offsets count from the end of the catalogue; e.g. offset 0 after a 500-byte catalogue
    // is absolute 528. The 64-bit sum cannot wrap before the INT32_MAX test.
    const std::uint64_t offset = std::uint64_t{r.nOffset} + catalogPackedSize + kPackHeaderSize;
    if (offset > INT32_MAX) {
        return false;
    }
    e.szFname.Assign(r.szFname);
    e.szOutputPath.Assign(r.szOutputPath);
    e.nOffset = static_cast<std::int32_t>(offset);
    e.nPackedSize = r.nPackedSize;
    e.nSize = r.nSize;
    std::memcpy(e.digest, r.digest, kPackDigestSize);
    CopyDatesAndPermissions(r, &e);
    return true;
}

// Turns decompressed catalogue bytes into entries, record by record, and
// keeps their cost within the budget.
class RecordBuilder {
  public:
    RecordBuilder(const stPackHeader& header, std::uint64_t budget, PackEntries& entries)
        : m_header(header), m_budget(budget), m_entries(entries) {}

    // Records may straddle chunks, so m_record and m_filled carry a partial record between calls;
    // e.g. a 65536-byte chunk gives 108 whole 604-byte records and leaves 304 bytes pending.
    PackStatus Take(const unsigned char* data, std::size_t size) {
        while (size > 0) {
            const std::size_t n = std::min(size, kPackRecordSize - m_filled);
            std::memcpy(m_record + m_filled, data, n);
            m_filled += n;
            data += n;
            size -= n;
            if (m_filled == kPackRecordSize) {
                m_filled = 0;
                if (PackStatus st = Add(); st != PackStatus::kOk) {
                    return st;
                }
            }
        }
        return PackStatus::kOk;
    }

  private:
    // Builds the entry, charges its cost and appends it only while the running total stays within
    // budget; the entry that tips the total over is dropped and reading stops.
    PackStatus Add() {
        stPackRecord r;
        stPackRecord::Decode(m_record, r);
        try {
            auto e = std::make_unique<stFileImage>();
            if (!FillEntry(*e, r, m_header.catalogPackedSize)) {
                // Refused as bad sizes even though the header passed CheckPackHeader.
                return PackStatus::kBadSizes;
            }
            m_spent += PackEntryCost(*e);
            if (m_spent > m_budget) {
                return PackStatus::kTooLarge;
            }
            m_entries.push_back(std::move(e));
        } catch (const std::bad_alloc&) {
            return PackStatus::kNoMemory;
        }
        return PackStatus::kOk;
    }

    const stPackHeader& m_header;
    std::uint64_t m_budget;
    PackEntries& m_entries;
    std::uint64_t m_spent = 0;
    unsigned char m_record[kPackRecordSize];
    std::size_t m_filled = 0;
};

// Decompresses the unmasked catalogue into entries; the stream must end after
// exactly catalogSize bytes.
PackStatus InflateCatalog(const stPackHeader& header, const unsigned char* catalog,
                          RecordBuilder& builder) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        return PackStatus::kNoMemory;
    }
    Buffer out = Allocate(kCatalogChunk);
    if (!out) {
        inflateEnd(&z);
        return PackStatus::kNoMemory;
    }
    z.next_in = const_cast<unsigned char*>(catalog);
    z.avail_in = header.catalogPackedSize;
    std::uint64_t produced = 0;
    PackStatus st = PackStatus::kOk;
    int rc = Z_OK;
    // Ends on Z_STREAM_END, on Z_BUF_ERROR (input used up before the end, as in a cut-short
    // stream), on any error, or when the builder refuses.
    while (rc == Z_OK && st == PackStatus::kOk) {
        z.next_out = out.get();
        z.avail_out = kCatalogChunk;
        rc = inflate(&z, Z_NO_FLUSH);
        const std::size_t n = kCatalogChunk - z.avail_out;
        produced += n;
        // Checked before bytes reach the builder, so no entries are made from output beyond
        // catalogSize.
        if (produced > header.catalogSize) {
            st = PackStatus::kBadCatalog;
        } else if (rc == Z_OK || rc == Z_STREAM_END) {
            st = builder.Take(out.get(), n);
        }
    }
    inflateEnd(&z);
    if (st != PackStatus::kOk) {
        return st;
    }
    if (rc == Z_MEM_ERROR) {
        return PackStatus::kNoMemory;
    }
    // catalogSize is fileNum times the record size, so an exact match also leaves no partial
    // record in the builder.
    return rc == Z_STREAM_END && produced == header.catalogSize ? PackStatus::kOk
                                                                : PackStatus::kBadCatalog;
}

// Refuses streams that share bytes; empty streams share none.
PackStatus CheckNoOverlap(const PackEntries& entries) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
    try {
        spans.reserve(entries.size());
        for (const auto& e : entries) {
            if (e->nPackedSize > 0) {
                const auto at = static_cast<std::uint64_t>(e->nOffset);
                spans.emplace_back(at, at + e->nPackedSize);
            }
        }
    } catch (const std::bad_alloc&) {
        return PackStatus::kNoMemory;
    }
    // Once sorted by start, overlap can show only between neighbours. Spans are half-open, so
    // [10,20) and [20,30) pass, while [10,21) and [20,30) are refused.
    std::sort(spans.begin(), spans.end());
    for (std::size_t i = 1; i < spans.size(); ++i) {
        if (spans[i].first < spans[i - 1].second) {
            return PackStatus::kOverlap;
        }
    }
    return PackStatus::kOk;
}

void Digest(md5_record& st, const unsigned char* data, std::uint32_t size) {
    md5_append(&st, data, static_cast<std::int32_t>(size));
}

}  // namespace

std::size_t PackEntryCost(const stFileImage& e) {
    // Adds two heap blocks' book-keeping and each text's heap bytes to the object's size; short
    // texts held inside their string add nothing.
    return sizeof(stFileImage) + 2 * kBlockOverhead + e.szFname.HeapBytes() +
           e.szOutputPath.HeapBytes() + e.szOutputFullFname.HeapBytes();
}

bool IsPackEntryPlausible(const stFileImage& e, std::uint64_t archiveSize) {
    // e.g. offset 100 and packed size 50 need an archive of at least 150 bytes, and nSize may then
    // be at most 50 × 1032 + 64 = 51664.
    return e.nOffset >= 0 && e.nPackedSize > 0 &&
           std::uint64_t(e.nOffset) + e.nPackedSize <= archiveSize &&
           e.nSize <= PackMaxInflatedSize(e.nPackedSize);
}

PackStatus ReadPackCatalog(PackSource& source, PackEntries& entries, std::uint64_t budgetBase) {
    const std::uint64_t fileSize = source.Size();
    unsigned char head[kPackHeaderSize];
    if (fileSize < kPackHeaderSize || !source.Read(head, kPackHeaderSize, 0)) {
        return PackStatus::kTooShort;
    }
    const stPackHeader header = stPackHeader::Decode(head);
    if (PackStatus st = CheckPackHeader(header, fileSize); st != PackStatus::kOk) {
        return st;
    }
    // At least one byte, so a zero-size allocation is never requested for an empty catalogue.
    Buffer catalog = Allocate(std::max<std::uint32_t>(header.catalogPackedSize, 1));
    if (!catalog) {
        return PackStatus::kNoMemory;
    }
    if (!source.Read(catalog.get(), header.catalogPackedSize, kPackHeaderSize)) {
        return PackStatus::kCutShort;
    }
    PackApplyMask(catalog.get(), header.catalogPackedSize, header.MaskByte());
    if (PackByteSum(catalog.get(), header.catalogPackedSize) != header.checksum) {
        return PackStatus::kBadChecksum;
    }
    // e.g. a 1 MiB archive with the default base allows 3 MiB + 12 MiB = 15 MiB of entries,
    // whatever fileNum claims.
    const std::uint64_t budget = kPackEntryBudgetFactor * fileSize + budgetBase;
    RecordBuilder builder(header, budget, entries);
    if (PackStatus st = InflateCatalog(header, catalog.get(), builder); st != PackStatus::kOk) {
        return st;
    }
    catalog.reset();
    return CheckNoOverlap(entries);
}

bool PackStreamDigestMatches(PackSource& source, const stFileImage& e) {
    if (e.IsPending() || !IsPackEntryPlausible(e, source.Size())) {
        return false;
    }
    // e.g. a 2.5 MiB stream is read as 1 MiB, 1 MiB, then 0.5 MiB.
    const std::uint32_t readSize = std::min(e.nPackedSize, kStreamReadChunk);
    Buffer in = Allocate(readSize);
    if (!in) {
        return false;
    }
    md5_record st;
    md5_init(&st);
    for (std::uint32_t done = 0; done < e.nPackedSize;) {
        const std::uint32_t n = std::min(readSize, e.nPackedSize - done);
        if (!source.Read(in.get(), n, static_cast<std::uint64_t>(e.nOffset) + done)) {
            return false;
        }
        Digest(st, in.get(), n);
        done += n;
    }
    unsigned char digest[kPackDigestSize];
    md5_finish(&st, digest);
    return std::memcmp(digest, e.digest, kPackDigestSize) == 0;
}

bool StreamPackEntry(PackSource& source, const stFileImage& e, PackStreamSink* sink) {
    if (e.IsPending() || !IsPackEntryPlausible(e, source.Size())) {
        return false;
    }
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        return false;
    }
    // Small entries take small blocks.
    const std::uint32_t readSize = std::min(e.nPackedSize, kStreamReadChunk);
    // Capped at 256 KiB. The one byte past nSize keeps the buffer non-empty when nSize is 0, and
    // it lets output beyond nSize show on the first call; e.g. nSize 10 gives an 11-byte buffer.
    const std::size_t outSize = std::min<std::size_t>(kStreamOutChunk, std::size_t{e.nSize} + 1);
    Buffer in = Allocate(readSize);
    Buffer out = Allocate(outSize);
    md5_record st;
    md5_init(&st);
    std::uint64_t produced = 0;
    std::uint32_t done = 0;
    int rc = Z_OK;
    // A failed allocation skips the loop, but inflateEnd and md5_finish still run and the result
    // is false.
    bool ok = in && out;
    while (ok && done < e.nPackedSize) {
        const std::uint32_t n = std::min(readSize, e.nPackedSize - done);
        ok = source.Read(in.get(), n, static_cast<std::uint64_t>(e.nOffset) + done);
        if (!ok) {
            break;
        }
        done += n;
        Digest(st, in.get(), n);
        z.next_in = in.get();
        z.avail_in = n;
        // Inflates while input is left or output may still be pending. Bytes
        // after the stream's end mark are digested but not inflated.
        bool more = rc == Z_OK;
        while (ok && more) {
            z.next_out = out.get();
            z.avail_out = static_cast<uInt>(outSize);
            const std::uint32_t before = z.avail_in;
            rc = inflate(&z, Z_NO_FLUSH);
            if (rc == Z_BUF_ERROR) {
                rc = Z_OK;  // no progress without more input
            }
            const std::size_t got = outSize - z.avail_out;
            produced += got;
            // The sink gets only non-empty blocks, and only while the total stays within nSize; a
            // false return from it stops the stream.
            ok = (rc == Z_OK || rc == Z_STREAM_END) && produced <= e.nSize &&
                 (sink == nullptr || got == 0 || sink->Write(out.get(), got));
            const bool progressed = got > 0 || z.avail_in != before;
            // Calls inflate again while input remains or the output block filled up. A call that
            // moved no bytes ends the inner loop.
            more = rc == Z_OK && progressed && (z.avail_in > 0 || z.avail_out == 0);
        }
    }
    inflateEnd(&z);
    unsigned char digest[kPackDigestSize];
    md5_finish(&st, digest);
    // A cut-short stream leaves rc at Z_OK rather than Z_STREAM_END and is refused here. The
    // digest covers every stored byte read.
    return ok && rc == Z_STREAM_END && produced == e.nSize &&
           std::memcmp(digest, e.digest, kPackDigestSize) == 0;
}

}  // namespace zorvane
