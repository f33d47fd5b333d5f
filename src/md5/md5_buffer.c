/*
 * MD5 digest of one whole buffer. See md5_buffer.h.
 */
#include "md5_buffer.h"

#include <stdint.h>

#include "md5.h"

/* The largest piece handed to md5_append at once. A multiple of the 64-byte
 * block keeps every later piece on a block boundary, so nothing is copied
 * through the record's buffer between pieces. */
#define MD5_BUFFER_PIECE ((size_t)1 << 30)

void md5_buffer(const void* data, size_t size, unsigned char digest[16]) {
    const unsigned char* bytes = (const unsigned char*)data;
    md5_record state;
    md5_init(&state);
    while (size > 0) {
        const size_t piece = size < MD5_BUFFER_PIECE ? size : MD5_BUFFER_PIECE;
        md5_append(&state, bytes, (int32_t)piece);
        bytes += piece;
        size -= piece;
    }
    md5_finish(&state, digest);
}
