// The end of a single-file installer: the stub program, then the payload (a
// packed archive of the bundle folder), then this trailer.
//
//   magic        8 bytes  "ZVRUN001"
//   payload      8 bytes  offset of the payload, big-endian
//   total        8 bytes  the file's whole length, big-endian
//   digest      16 bytes  MD5 of every byte before the digest
//
// Any appended, changed or missing byte changes the length, the magic's place
// or the digest, so the stub refuses the file before unpacking anything.
#pragma once

#include <cstdint>
#include <cstring>

namespace zvkit {

constexpr char kTrailerMagic[8] = {'Z', 'V', 'R', 'U', 'N', '0', '0', '1'};
constexpr std::size_t kTrailerSize = 40;
constexpr std::size_t kDigestSize = 16;

struct SingleFileTrailer {
    std::uint64_t payload = 0;
    std::uint64_t total = 0;
    unsigned char digest[kDigestSize] = {};
};

inline void PutU64(unsigned char* p, std::uint64_t v) {
    for (int i = 7; i >= 0; --i) {
        p[i] = static_cast<unsigned char>(v);
        v >>= 8;
    }
}

inline std::uint64_t GetU64(const unsigned char* p) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) {
        v = (v << 8) | p[i];
    }
    return v;
}

// The trailer's bytes; the digest goes last.
inline void EncodeTrailer(const SingleFileTrailer& t, unsigned char out[kTrailerSize]) {
    std::memcpy(out, kTrailerMagic, 8);
    PutU64(out + 8, t.payload);
    PutU64(out + 16, t.total);
    std::memcpy(out + 24, t.digest, kDigestSize);
}

// False when the bytes are not a trailer.
inline bool DecodeTrailer(const unsigned char in[kTrailerSize], SingleFileTrailer& t) {
    if (std::memcmp(in, kTrailerMagic, 8) != 0) {
        return false;
    }
    t.payload = GetU64(in + 8);
    t.total = GetU64(in + 16);
    std::memcpy(t.digest, in + 24, kDigestSize);
    return true;
}

}  // namespace zvkit
