// Prints the digests compiled into the installer library, one a line: the
// MD5 of fc.bin (32 lower-case hex digits), then the SHA-256 of the FileCopy
// tool inside it (64).
#include <cstdio>

#include "installer/engine/MyBuildSettings.h"

int main() {
    const MyBuildSettings settings = MyBuildSettings::Current();
    for (const unsigned char byte : settings.fcDigest) {
        std::printf("%02x", byte);
    }
    std::printf("\n%s\n", settings.fcToolSha256.c_str());
    return 0;
}
