// The plain form of fuzz inputs.
//
// Checksums and digests stop random mutations early, so inputs whose key has
// bit 8 set (a bit the format ignores) are taken as a plain form: the header,
// then the catalogue records uncompressed (catalogPackedSize bytes), then the
// data area. The harness fixes each record's digest for the stream bytes it
// points at, compresses, sums and masks the catalogue, and runs the result.
// That lets the fuzzer mutate names, paths and sizes directly.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "archive/PackCatalog.h"
#include "archive/stPackHeader.h"
#include "archive/stPackRecord.h"
#include "md5/md5.h"

namespace zv_fuzz {

constexpr std::uint32_t kPlainFormBit = 0x100;

// Turns an input in the plain form into a real archive; false for any other
// input.
inline bool BuildFromPlainForm(const std::uint8_t* data, std::size_t size,
                               std::vector<std::uint8_t>& out) {
    using namespace zorvane;
    if (size < kPackHeaderSize) {
        return false;
    }
    stPackHeader h = stPackHeader::Decode(data);
    if (!(h.key & kPlainFormBit)) {
        return false;
    }
    const std::size_t plainLen = std::min<std::size_t>(h.catalogPackedSize, size - kPackHeaderSize);
    std::vector<unsigned char> records(data + kPackHeaderSize, data + kPackHeaderSize + plainLen);
    const std::uint8_t* area = data + kPackHeaderSize + plainLen;
    const std::size_t areaLen = size - kPackHeaderSize - plainLen;
    for (std::size_t at = 0; at + kPackRecordSize <= records.size(); at += kPackRecordSize) {
        stPackRecord r;
        stPackRecord::Decode(records.data() + at, r);
        if (std::uint64_t{r.nOffset} + r.nPackedSize <= areaLen) {
            md5_record st;
            md5_init(&st);
            md5_append(&st, area + r.nOffset, static_cast<std::int32_t>(r.nPackedSize));
            md5_finish(&st, r.digest);
        }
        r.Encode(records.data() + at);
    }
    std::vector<unsigned char> catalog;
    if (!EncodePackCatalog(records.data(), records.size(), h.key, catalog, h.checksum)) {
        return false;
    }
    h.catalogPackedSize = static_cast<std::uint32_t>(catalog.size());
    out.resize(kPackHeaderSize);
    h.Encode(out.data());
    out.insert(out.end(), catalog.begin(), catalog.end());
    out.insert(out.end(), area, area + areaLen);
    return true;
}

}  // namespace zv_fuzz
