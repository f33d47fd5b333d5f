/*
 * Test helpers that build packed archives in memory. Add deflates each entry, takes the MD5 of the
 * stored stream, and places that stream right after the earlier ones. Header encodes the records
 * into the masked catalogue with key. Build writes the header, then the catalogue, then the
 * streams in Add order.
 */
#include "TestArchive.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <cstring>

#include "archive/PackCatalog.h"

namespace zvtest {

using zorvane::stPackHeader;
using zorvane::stPackRecord;

std::string Deflate(const std::string& data, int level) {
    // compressBound is the worst-case size; compress2 sets n to the real length, and resize trims
    // to it.
    uLongf n = compressBound(data.size());
    std::string out(n, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(data.data()),
              data.size(), level);
    out.resize(n);
    return out;
}

std::string Inflate(const std::string& stream, std::size_t size) {
    // One spare byte makes a stream that gives more than size bytes still end with n above size,
    // so it fails the check and is not cut down to a match.
    std::string out(size + 1, '\0');
    uLongf n = out.size();
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &n,
                   reinterpret_cast<const Bytef*>(stream.data()), stream.size()) != Z_OK ||
        n != size) {
        return "<damaged>";
    }
    out.resize(n);
    return out;
}

std::string Md5Of(const std::string& data) {
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), d, &n, EVP_md5(), nullptr);
    return std::string(reinterpret_cast<char*>(d), n);
}

// The returned reference is valid only until the next Add, since push_back may reallocate records.
stPackRecord& TestArchive::Add(const std::string& name, const std::string& outputPath,
                               const std::string& data, std::uint16_t mode) {
    stPackRecord r;
    std::strncpy(r.szFname, name.c_str(), sizeof r.szFname - 1);
    std::strncpy(r.szOutputPath, outputPath.c_str(), sizeof r.szOutputPath - 1);
    std::string stream = Deflate(data);
    // The offset counts from the first stream. With earlier streams of 10 and 7 bytes, the new
    // entry gets 17.
    std::uint32_t offset = 0;
    for (const std::string& s : streams) {
        offset += static_cast<std::uint32_t>(s.size());
    }
    r.nOffset = offset;
    r.nSize = static_cast<std::uint32_t>(data.size());
    r.nPackedSize = static_cast<std::uint32_t>(stream.size());
    // The digest covers the compressed stream, not data.
    std::memcpy(r.digest, Md5Of(stream).data(), 16);
    // 2020-01-02 03:04:05 UTC plus half a second, as seconds since 1904.
    r.contentModDate = {0, 3660779045u, 0x8000};
    r.accessDate = {0, 3660779046u, 0};
    r.permissions.mode = mode;
    records.push_back(r);
    streams.push_back(stream);
    return records.back();
}

stPackHeader TestArchive::Header(Bytes* catalogOut) const {
    // Each record is encoded into its own fixed-size slot, one after another.
    Bytes recs(records.size() * zorvane::kPackRecordSize);
    for (std::size_t i = 0; i < records.size(); ++i) {
        records[i].Encode(recs.data() + i * zorvane::kPackRecordSize);
    }
    Bytes catalog;
    stPackHeader h;
    zorvane::EncodePackCatalog(recs.data(), recs.size(), key, catalog, h.checksum);
    h.magic = zorvane::kPackMagic;
    h.version = zorvane::kPackVersion;
    h.fileNum = static_cast<std::uint32_t>(records.size());
    h.catalogPackedSize = static_cast<std::uint32_t>(catalog.size());
    // catalogSize is the length of the plain records; catalogPackedSize is the length after
    // encoding.
    h.catalogSize = static_cast<std::uint32_t>(recs.size());
    h.key = key;
    if (catalogOut) {
        *catalogOut = catalog;
    }
    return h;
}

Bytes TestArchive::Build(const std::function<void(stPackHeader&)>& tweak) const {
    Bytes catalog;
    stPackHeader h = Header(&catalog);
    // The tweak runs after the catalogue was encoded, so a changed key or size leaves the header
    // out of step with it.
    if (tweak) {
        tweak(h);
    }
    Bytes out(zorvane::kPackHeaderSize);
    h.Encode(out.data());
    out.insert(out.end(), catalog.begin(), catalog.end());
    for (const std::string& s : streams) {
        out.insert(out.end(), s.begin(), s.end());
    }
    return out;
}

bool SameDate(const UTCDateTime& a, const UTCDateTime& b) {
    return a.highSeconds == b.highSeconds && a.lowSeconds == b.lowSeconds &&
           a.fraction == b.fraction;
}

bool SamePermissions(const FSPermissionInfo& a, const FSPermissionInfo& b) {
    return a.userID == b.userID && a.groupID == b.groupID && a.reserved1 == b.reserved1 &&
           a.userAccess == b.userAccess && a.mode == b.mode && a.reserved2 == b.reserved2;
}

}  // namespace zvtest
