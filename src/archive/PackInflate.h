// The archive library's decompressor for entries held whole: a zlib stream
// decompressed from one buffer into another in a single call. It uses
// libdeflate, which reads the very same zlib streams as zlib and decompresses
// whole buffers about twice as fast; entries too large to be held whole are
// streamed through zlib in blocks instead (PackReader.h).
#pragma once

#include <cstddef>

namespace zorvane {

// Decompresses the zlib stream in stream[0, packedSize) into out, which holds
// size bytes. True when the stream is whole and valid (its Adler-32 checked)
// and gives exactly size bytes; bytes after the stream's end are ignored, as
// zlib's uncompress ignores them. Safe to call from several threads at once.
bool PackInflateWhole(const unsigned char* stream, std::size_t packedSize, unsigned char* out,
                      std::size_t size);

}  // namespace zorvane
