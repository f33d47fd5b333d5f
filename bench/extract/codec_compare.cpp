// Codec comparison on an archive's own streams: decompresses every entry
// held whole with zlib (uncompress), libdeflate and ISA-L, and compresses
// every entry's bytes again with zlib at level 9 and libdeflate at levels 9
// and 12, on one thread. Prints each codec's time, the ratio to zlib and,
// for compression, the total stream size.
//
//   bench_codec_compare ARCHIVE
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "archive/PackReader.h"
#include "archive/PackSource.h"

namespace {

using Clock = std::chrono::steady_clock;
using zorvane::stFileImage;

// One catalogue entry as the timing loops see it: stream points into the archive image that main
// reads whole, so it is valid only while that vector lives; packed is the stream's length and size
// the length it inflates to.
struct Entry {
    const unsigned char* stream;
    std::size_t packed;
    std::size_t size;
};

// Runs work once and returns its wall time in seconds on the steady clock; the work's own success
// goes out through ok, so a failing codec is still timed up to the entry where it stopped.
double Seconds(const std::function<bool()>& work, bool& ok) {
    const auto t0 = Clock::now();
    ok = work();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// uncompress writes the produced length back into n; an entry counts as done only when the call
// succeeds and yields exactly the catalogue's size.
bool ZlibInflate(const Entry& e, unsigned char* out) {
    uLongf n = e.size;
    return uncompress(out, &n, e.stream, e.packed) == Z_OK && n == e.size;
}

bool LibdeflateInflate(libdeflate_decompressor* d, const Entry& e, unsigned char* out) {
    std::size_t n = 0;
    return libdeflate_zlib_decompress(d, e.stream, e.packed, out, e.size, &n) ==
               LIBDEFLATE_SUCCESS &&
           n == e.size;
}

// ISA-L is set to read the zlib wrapper rather than raw deflate; besides the return code, success
// needs the final block finished and exactly size bytes out.
bool IsalInflate(const Entry& e, unsigned char* out) {
    inflate_state st;
    isal_inflate_init(&st);
    st.crc_flag = ISAL_ZLIB;
    st.next_in = const_cast<unsigned char*>(e.stream);
    st.avail_in = static_cast<std::uint32_t>(e.packed);
    st.next_out = out;
    st.avail_out = static_cast<std::uint32_t>(e.size);
    return isal_inflate(&st) == ISAL_DECOMP_OK && st.block_state == ISAL_BLOCK_FINISH &&
           st.total_out == e.size;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_codec_compare ARCHIVE\n");
        return 2;
    }
    // The whole archive is read into memory, so every entry's stream is a pointer into bytes and
    // no codec reads the file while it is timed.
    std::ifstream f(argv[1], std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(f)),
                                           std::istreambuf_iterator<char>());
    zorvane::MemoryPackSource source(bytes.data(), bytes.size());
    zorvane::PackEntries catalog;
    if (zorvane::ReadPackCatalog(source, catalog) != zorvane::PackStatus::kOk) {
        std::fprintf(stderr, "bench_codec_compare: %s: not a readable archive\n", argv[1]);
        return 1;
    }
    std::vector<Entry> entries;
    std::size_t largest = 0, total = 0, packedTotal = 0;
    for (const auto& e : catalog) {
        entries.push_back({bytes.data() + e->nOffset, e->nPackedSize, e->nSize});
        largest = std::max<std::size_t>(largest, e->nSize);
        total += e->nSize;
        packedTotal += e->nPackedSize;
    }
    // A single output buffer is reused by every inflate and sized by the largest entry; it has at
    // least one byte even when every entry is empty.
    std::vector<unsigned char> out(largest + 1);
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    bool ok = true;
    // Times one codec over all entries in catalogue order and stops at the first failure; the
    // result lands in the shared ok, which is why each run's flag is copied before the next run
    // overwrites it.
    auto all = [&](const std::function<bool(const Entry&)>& one) {
        return Seconds(
            [&] {
                for (const Entry& e : entries) {
                    if (!one(e)) {
                        return false;
                    }
                }
                return true;
            },
            ok);
    };
    std::printf("%zu entries, %zu bytes in %zu stream bytes\n", entries.size(), total, packedTotal);
    const double zlib = all([&](const Entry& e) { return ZlibInflate(e, out.data()); });
    const bool zlibOk = ok;
    const double ld = all([&](const Entry& e) { return LibdeflateInflate(d, e, out.data()); });
    const bool ldOk = ok;
    const double isal = all([&](const Entry& e) { return IsalInflate(e, out.data()); });
    // Each ratio is the codec's time over zlib's: 0.50 means it took half as long.
    std::printf(
        "inflate: zlib %.3f s%s, libdeflate %.3f s%s (ratio %.2f), ISA-L %.3f s%s "
        "(ratio %.2f)\n",
        zlib, zlibOk ? "" : " FAILED", ld, ldOk ? "" : " FAILED", ld / zlib, isal,
        ok ? "" : " FAILED", isal / zlib);
    libdeflate_free_decompressor(d);

    // Compression of the entries' bytes again, each as one buffer.
    std::vector<std::vector<unsigned char>> plain;
    // The plain bytes are rebuilt by zlib inflate of each stream; empty entries skip the inflate
    // because there is nothing to produce.
    for (const Entry& e : entries) {
        std::vector<unsigned char> p(e.size);
        if (e.size > 0 && !ZlibInflate(e, p.data())) {
            return 1;
        }
        plain.push_back(std::move(p));
    }
    // One destination buffer serves every compression, and compressBound of the largest entry
    // covers zlib's output for any entry.
    std::vector<unsigned char> packed(compressBound(largest) + 64);
    std::size_t zsize = 0;
    const double z9 = Seconds(
        [&] {
            for (const auto& p : plain) {
                // compress2 reads n as the room it is given and writes back the stream's length,
                // so n is reset before each entry.
                uLongf n = packed.size();
                if (compress2(packed.data(), &n, p.data(), p.size(), 9) != Z_OK) {
                    return false;
                }
                zsize += n;
            }
            return true;
        },
        ok);
    std::printf("deflate: zlib -9 %.3f s, %zu bytes\n", z9, zsize);
    // Each level gets its own compressor, which is freed right after its run.
    for (int level : {9, 12}) {
        libdeflate_compressor* c = libdeflate_alloc_compressor(level);
        std::size_t lsize = 0;
        const double t = Seconds(
            [&] {
                for (const auto& p : plain) {
                    const std::size_t n = libdeflate_zlib_compress(c, p.data(), p.size(),
                                                                   packed.data(), packed.size());
                    if (n == 0) {
                        return false;
                    }
                    lsize += n;
                }
                return true;
            },
            ok);
        libdeflate_free_compressor(c);
        // The size difference is relative to zlib -9's total: 950 bytes against 1000 prints
        // -5.00%.
        std::printf(
            "deflate: libdeflate -%d %.3f s (ratio %.2f), %zu bytes (%+.2f%% against "
            "zlib -9)\n",
            level, t, t / z9, lsize,
            100.0 * (static_cast<double>(lsize) - static_cast<double>(zsize)) /
                static_cast<double>(zsize));
    }
    return 0;
}
