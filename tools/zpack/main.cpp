// zpack: lists, extracts and verifies packed archives.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ZpackCommand.h"
#include "ZpackSupport.h"
#include "platform/random.h"

int main(int argc, char** argv) {
    // Temporary names and archive keys come from rand(): never the same twice,
    // unless ZPACK_SEED fixes the seed (benchmarks and tests compare the
    // bytes of archives made by two writers).
    if (!zpack::SeedFromEnvironment()) {
        SeedRandomFromSystem();
    }
    // A file-size limit (ulimit -f) then makes a write fail with EFBIG, which
    // create handles as any write error (its temporary file goes, the old
    // archive stays), instead of killing the process midway.
    signal(SIGXFSZ, SIG_IGN);
    if (argc < 2) {
        zpack::PrintUsage(true);
        return zpack::kExitUsage;
    }
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        zpack::PrintUsage(false);
        return zpack::kExitOk;
    }
    for (const zpack::ZpackCommand* c = zpack::kCommands; c->name; ++c) {
        if (std::strcmp(argv[1], c->name) == 0) {
            return c->run(argc - 1, argv + 1);
        }
    }
    std::fprintf(stderr, "zpack: unknown command '%s'\n", argv[1]);
    zpack::PrintUsage(true);
    return zpack::kExitUsage;
}
