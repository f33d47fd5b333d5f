/*
 * Seeds std::rand from getrandom, retrying when a signal interrupts the call and refusing a short
 * read, so srand only ever gets a full seed.
 */
#include "platform/random.h"

#include <errno.h>
#include <sys/random.h>

#include <cstdlib>

#include "platform/internal.h"

using namespace zv_platform_detail;

OSErr SeedRandomFromSystem() {
    ZV_FAULT_POINT(SeedRandomFromSystem);
    unsigned int seed = 0;
    ssize_t got = -1;
    do {
        got = getrandom(&seed, sizeof(seed), 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        return StatusFromErrno(errno);
    }
    if (static_cast<std::size_t>(got) != sizeof(seed)) {
        return kErrIO;
    }
    std::srand(seed);
    return kNoErr;
}
