/*
 * Fills n bytes from mt19937 seeded with seed, keeping each draw's low byte, so shorter outputs
 * are prefixes.
 */
#include "support/RandomBytes.h"

#include <random>

namespace zvtest {

std::string RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string bytes(n, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(gen());
    }
    return bytes;
}

}  // namespace zvtest
