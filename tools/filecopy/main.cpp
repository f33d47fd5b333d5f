// FileCopy: the copy tool shipped inside fc.bin (see FileCopyTool.cpp).
#include "FileCopyTool.h"

int main(int argc, char** argv) {
    return RunFileCopy(argc, argv);
}
