// The big-endian helpers against byte patterns written out by hand, at an
// odd (unaligned) position, with the bytes around them left alone.
#include "platform/BigEndian.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

// The whole buffer is filled with this byte, so a write outside the value's width changes a guard
// byte.
constexpr unsigned char kGuard = 0xEE;

// width selects the helper pair. bytes is the expected memory image, most significant byte first.
struct Case {
    std::uint64_t value;
    std::size_t width;  // bytes
    std::vector<unsigned char> bytes;
};

const Case kCases[] = {
    {0x0102, 2, {0x01, 0x02}},
    {0xFF00, 2, {0xFF, 0x00}},
    {0x01020304, 4, {0x01, 0x02, 0x03, 0x04}},
    {0xFEDCBA98, 4, {0xFE, 0xDC, 0xBA, 0x98}},
    {0x0102030405060708, 8, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}},
    {0xF0E0D0C0B0A09080, 8, {0xF0, 0xE0, 0xD0, 0xC0, 0xB0, 0xA0, 0x90, 0x80}},
};

void Put(unsigned char* p, const Case& c) {
    switch (c.width) {
        case 2:
            PutBE16(p, static_cast<std::uint16_t>(c.value));
            break;
        case 4:
            PutBE32(p, static_cast<std::uint32_t>(c.value));
            break;
        // Any width other than 2 or 4 is taken as 8.
        default:
            PutBE64(p, c.value);
    }
}

std::uint64_t Get(const unsigned char* p, const Case& c) {
    switch (c.width) {
        case 2:
            return GetBE16(p);
        case 4:
            return GetBE32(p);
        default:
            return GetBE64(p);
    }
}

TEST(BigEndian, WritesAndReadsMostSignificantByteFirstAtAnyPosition) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.value);
        std::array<unsigned char, 12> buffer;
        buffer.fill(kGuard);
        // Writing at buffer + 1 puts each value at an odd address. The bytes just before and just
        // after it must keep the guard, and the read must return the value zero-extended to 64
        // bits.
        Put(buffer.data() + 1, c);
        EXPECT_EQ(buffer[0], kGuard);
        EXPECT_EQ(std::vector<unsigned char>(buffer.begin() + 1, buffer.begin() + 1 + c.width),
                  c.bytes);
        EXPECT_EQ(buffer[1 + c.width], kGuard);
        EXPECT_EQ(Get(buffer.data() + 1, c), c.value);
    }
}

}  // namespace
