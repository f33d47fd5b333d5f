// Tests of md5_buffer, the digest of one whole buffer: the same answer as
// OpenSSL's MD5 (libcrypto) for buffers of every kind of length, those longer
// than md5_append takes in one call included.
#include "md5_buffer.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/mman.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using Digest = std::array<unsigned char, 16>;

std::string Hex(const Digest& d) {
    static const char kHex[] = "0123456789abcdef";
    std::string s;
    for (unsigned char c : d) {
        s += kHex[c >> 4];
        s += kHex[c & 15];
    }
    return s;
}

Digest Ours(const void* data, std::size_t size) {
    Digest d{};
    md5_buffer(data, size, d.data());
    return d;
}

Digest OpenSsl(const void* data, std::size_t size) {
    Digest d{};
    unsigned int length = 0;
    EXPECT_EQ(1, EVP_Digest(data, size, d.data(), &length, EVP_md5(), nullptr));
    return d;
}

TEST(Md5Buffer, MatchesOpenSslAroundTheBlockAndPaddingBoundaries) {
    std::mt19937 rng(18);
    std::uniform_int_distribution<int> byte(0, 255);
    for (const std::size_t size : std::initializer_list<std::size_t>{0, 1, 55, 56, 57, 63, 64, 65,
                                                                     119, 120, 128, 1000, 70001}) {
        std::vector<unsigned char> data(size);
        for (unsigned char& c : data) {
            c = static_cast<unsigned char>(byte(rng));
        }
        EXPECT_EQ(Hex(OpenSsl(data.data(), size)), Hex(Ours(data.data(), size))) << size;
    }
}

TEST(Md5Buffer, EmptyBufferMayBeNull) {
    EXPECT_EQ("d41d8cd98f00b204e9800998ecf8427e", Hex(Ours(nullptr, 0)));
}

// A buffer longer than a signed 32-bit count, with marks at the ends and on
// both sides of every 1 GiB boundary, so that a piece that is lost, repeated
// or cut at the wrong place changes the digest. The pages between the marks
// are never written, so they cost no memory.
TEST(Md5Buffer, BufferLongerThanOneAppendMatchesOpenSsl) {
#if defined(__OPTIMIZE__) && !defined(__SANITIZE_ADDRESS__)
    constexpr std::size_t kGiB = std::size_t{1} << 30;
    const std::size_t size = 2 * kGiB + 4096 + 7;
    void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (map == MAP_FAILED) {
        GTEST_SKIP() << "cannot map " << size << " bytes of address space";
    }
    auto* bytes = static_cast<unsigned char*>(map);
    for (std::size_t at : {std::size_t{0}, kGiB - 1, kGiB, 2 * kGiB - 1, 2 * kGiB, size - 1}) {
        bytes[at] = static_cast<unsigned char>(0xA5 ^ (at & 0xFF));
    }
    EXPECT_EQ(Hex(OpenSsl(bytes, size)), Hex(Ours(bytes, size)));
    munmap(map, size);
#else
    GTEST_SKIP() << "two gigabytes are too slow without optimisation";
#endif
}

}  // namespace
