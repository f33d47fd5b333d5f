// Lists the entries of a packed archive with the kit's archive library.
#include <cstdio>

#include "archive/CZPackedFile.h"

int main(int argc, char** argv) {
    zorvane::CZPackedFile archive;
    if (argc != 2 || !archive.Open(argv[1])) {
        std::fprintf(stderr, "usage: archive_probe ARCHIVE (a readable packed archive)\n");
        return 1;
    }
    for (unsigned long id = 0; id < archive.GetFileImageNum(); ++id) {
        std::printf("%s\n", archive.GetFileImageNameById(id));
    }
    return 0;
}
