// The end of a single-file installer: the checking script (RunHead.h), the
// stub program, then the payload (a packed archive of the bundle folder),
// then this trailer.
//
//   magic        8 bytes  "ZVRUN001"
//   payload      8 bytes  offset of the payload, big-endian
//   total        8 bytes  the file's whole length, big-endian
//   digest      16 bytes  MD5 of every byte before the digest
//
// Any appended, changed or missing byte changes the length, the magic's place
// or the digest, so the script and the stub refuse the file before
// unpacking anything.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/BigEndian.h"

namespace zvkit {

constexpr char kTrailerMagic[8] = {'Z', 'V', 'R', 'U', 'N', '0', '0', '1'};
constexpr std::size_t kTrailerSize = 40;
constexpr std::size_t kDigestSize = 16;

struct SingleFileTrailer {
    std::uint64_t payload = 0;
    std::uint64_t total = 0;
    unsigned char digest[kDigestSize] = {};
};

// The trailer's bytes; the digest goes last.
inline void EncodeTrailer(const SingleFileTrailer& t, unsigned char out[kTrailerSize]) {
    std::memcpy(out, kTrailerMagic, 8);
    PutBE64(out + 8, t.payload);
    PutBE64(out + 16, t.total);
    std::memcpy(out + 24, t.digest, kDigestSize);
}

// False when the bytes are not a trailer.
inline bool DecodeTrailer(const unsigned char in[kTrailerSize], SingleFileTrailer& t) {
    if (std::memcmp(in, kTrailerMagic, 8) != 0) {
        return false;
    }
    t.payload = GetBE64(in + 8);
    t.total = GetBE64(in + 16);
    std::memcpy(t.digest, in + 24, kDigestSize);
    return true;
}

}  // namespace zvkit
