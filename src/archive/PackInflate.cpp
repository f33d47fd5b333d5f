#include "archive/PackInflate.h"

#include <libdeflate.h>

#include <memory>

namespace zorvane {

namespace {

struct DecompressorFree {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// One decompressor per thread, made on first use and kept for the thread's
// life (it holds no state between calls, only its tables).
libdeflate_decompressor* ThreadDecompressor() {
    thread_local std::unique_ptr<libdeflate_decompressor, DecompressorFree> d(
        libdeflate_alloc_decompressor());
    return d.get();
}

}  // namespace

bool PackInflateWhole(const unsigned char* stream, std::size_t packedSize, unsigned char* out,
                      std::size_t size) {
    libdeflate_decompressor* d = ThreadDecompressor();
    if (d == nullptr || stream == nullptr || out == nullptr) {
        return false;
    }
    std::size_t produced = 0;
    const libdeflate_result rc =
        libdeflate_zlib_decompress(d, stream, packedSize, out, size, &produced);
    return rc == LIBDEFLATE_SUCCESS && produced == size;
}

}  // namespace zorvane
