// FileCopy: the copy tool shipped inside fc.bin (see FileCopyTool.cpp).
#include "FileCopyTool.h"
#include "platform/random.h"

int main(int argc, char** argv) {
    // Temporary names come from rand(): never the same twice.
    SeedRandomFromSystem();
    return RunFileCopy(argc, argv);
}
