// Prints the digests compiled into the installer library, one a line: the
// MD5 of fc.bin (32 lower-case hex digits), then the SHA-256 of the FileCopy
// tool inside it (64).
#include <cstdio>

#include "installer/wizard/MyInstallerWindow.h"

int main() {
    unsigned char digest[16] = {};
    MyInstallerWindow::GetValidFCDigest(digest);
    for (int i = 0; i < 16; ++i) {
        std::printf("%02x", digest[i]);
    }
    std::printf("\n%s\n", MyInstallerWindow::GetValidFCToolSHA256().c_str());
    return 0;
}
