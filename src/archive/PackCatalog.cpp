/*
 * Handles the catalogue as a whole buffer: status texts, the byte sum and XOR mask shared by
 * reader and writer, the header's size checks, and coding in one zlib call each way. Encoding
 * compresses, sums, then masks; decoding undoes this step for step by unmasking, checking the sum,
 * then decompressing. CheckPackHeader must accept a header before DecodePackCatalog uses its sizes
 * for the buffers.
 */
#include "archive/PackCatalog.h"

#include <zlib.h>

#include <new>

#include "archive/stPackRecord.h"

namespace zorvane {

const char* PackStatusText(PackStatus status) {
    switch (status) {
        case PackStatus::kOk:
            return "ok";
        case PackStatus::kTooShort:
            return "file too short to be an archive";
        case PackStatus::kBadMagic:
            return "not a packed archive";
        case PackStatus::kBadVersion:
            return "unsupported archive version";
        case PackStatus::kBadSizes:
            return "catalogue sizes do not agree";
        case PackStatus::kCutShort:
            return "catalogue cut short";
        case PackStatus::kBadChecksum:
            return "catalogue checksum mismatch";
        case PackStatus::kBadCatalog:
            return "catalogue does not decompress";
        case PackStatus::kNoMemory:
            return "out of memory";
        case PackStatus::kTooLarge:
            return "catalogue too large for the archive's size";
        case PackStatus::kOverlap:
            return "entries' streams overlap";
    }
    return "unknown error";
}

// Wraps modulo 2^32, and byte order does not change the sum; e.g. bytes 0xFF and 0x02 sum to 257.
std::uint32_t PackByteSum(const unsigned char* data, std::size_t size) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < size; ++i) {
        sum += data[i];
    }
    return sum;
}

void PackApplyMask(unsigned char* data, std::size_t size, unsigned char mask) {
    if (mask == 0) {
        return;
    }
    for (std::size_t i = 0; i < size; ++i) {
        data[i] ^= mask;
    }
}

std::uint64_t PackMaxInflatedSize(std::uint64_t packedSize) {
    // A linear bound; e.g. 100 packed bytes allow at most 100 × 1032 + 64 = 103264 bytes, and the
    // 64-bit result cannot overflow for 32-bit sizes.
    return packedSize * 1032 + 64;
}

PackStatus CheckPackHeader(const stPackHeader& header, std::uint64_t fileSize) {
    if (header.magic != kPackMagic) {
        return PackStatus::kBadMagic;
    }
    if (header.version != kPackVersion) {
        return PackStatus::kBadVersion;
    }
    // Computed in 64 bits so a large fileNum cannot wrap into a matching catalogSize; e.g.
    // 0xFFFFFFFF × 604 exceeds every 32-bit value and is refused.
    const std::uint64_t expected = std::uint64_t{header.fileNum} * kPackRecordSize;
    if (header.catalogSize != expected ||
        header.catalogSize > PackMaxInflatedSize(header.catalogPackedSize)) {
        return PackStatus::kBadSizes;
    }
    // The first test keeps the subtraction from going below zero; e.g. a 1000-byte file allows
    // catalogPackedSize up to 972.
    if (fileSize < kPackHeaderSize || header.catalogPackedSize > fileSize - kPackHeaderSize) {
        return PackStatus::kCutShort;
    }
    return PackStatus::kOk;
}

PackStatus DecodePackCatalog(const stPackHeader& header, unsigned char* catalog,
                             unsigned char* records) {
    PackApplyMask(catalog, header.catalogPackedSize, header.MaskByte());
    if (PackByteSum(catalog, header.catalogPackedSize) != header.checksum) {
        return PackStatus::kBadChecksum;
    }
    // uncompress wants a non-null destination even for an empty catalogue.
    unsigned char none = 0;
    // Goes in as the room in records and comes back as the bytes written, so a short stream fails
    // the size test below.
    uLongf produced = header.catalogSize;
    const int rc = uncompress(header.catalogSize ? records : &none, &produced, catalog,
                              header.catalogPackedSize);
    if (rc != Z_OK || produced != header.catalogSize) {
        // Any other zlib failure, including running out of room when the stream holds more than
        // catalogSize bytes, counts as a damaged catalogue.
        return rc == Z_MEM_ERROR ? PackStatus::kNoMemory : PackStatus::kBadCatalog;
    }
    return PackStatus::kOk;
}

bool EncodePackCatalog(const unsigned char* records, std::size_t size, std::uint32_t key,
                       std::vector<unsigned char>& catalog, std::uint32_t& checksum) {
    try {
        // compressBound gives the worst-case size, so compress2 has room; the vector is then
        // trimmed to what was written.
        uLongf packed = compressBound(size);
        catalog.assign(packed, 0);
        if (compress2(catalog.data(), &packed, records, size, 9) != Z_OK) {
            return false;
        }
        catalog.resize(packed);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The sum is taken before masking, the reverse of DecodePackCatalog, which unmasks and then
    // sums.
    checksum = PackByteSum(catalog.data(), catalog.size());
    PackApplyMask(catalog.data(), catalog.size(), static_cast<unsigned char>(key & 0xFF));
    return true;
}

}  // namespace zorvane
