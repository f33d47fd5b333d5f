// Pseudo-random test data: the same bytes for the same seed, on every run
// and every machine.
#pragma once

#include <cstddef>
#include <string>

namespace zvtest {

// n bytes drawn from std::mt19937 seeded with seed.
std::string RandomBytes(std::size_t n, unsigned seed);

}  // namespace zvtest
