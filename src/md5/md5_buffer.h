/*
 * MD5 digest of one whole buffer, of any size.
 *
 *     unsigned char digest[16];
 *     md5_buffer(data, size, digest);
 *
 * The same digest as md5_init, md5_append over all size bytes and
 * md5_finish; the buffer is handed to md5_append in pieces, since its count is
 * a signed 32-bit number.
 */
#ifndef ZV_MD5_MD5_BUFFER_H
#define ZV_MD5_MD5_BUFFER_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Writes the 16-byte digest of the size bytes at data. A size of 0 does not
 * read data (it may be null then). */
void md5_buffer(const void* data, size_t size, unsigned char digest[16]);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ZV_MD5_MD5_BUFFER_H */
