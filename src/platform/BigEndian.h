// Big-endian byte access: integers stored most significant byte first,
// whatever the host's byte order, read and written at an unaligned position
// of a byte buffer. The packed-archive format, the single-file installer's
// trailer and our own stored records use this order.
#pragma once

#include <cstdint>

inline std::uint16_t GetBE16(const unsigned char* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

inline std::uint32_t GetBE32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

inline std::uint64_t GetBE64(const unsigned char* p) {
    return (std::uint64_t{GetBE32(p)} << 32) | GetBE32(p + 4);
}

inline void PutBE16(unsigned char* p, std::uint16_t v) {
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}

inline void PutBE32(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

inline void PutBE64(unsigned char* p, std::uint64_t v) {
    PutBE32(p, static_cast<std::uint32_t>(v >> 32));
    PutBE32(p + 4, static_cast<std::uint32_t>(v));
}
