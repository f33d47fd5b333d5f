// A program that links the file library alone (no test framework, no other
// library of ours named) and moves a file with CFile::MoveFile: it builds
// only when everything the library declares is defined within what it links.
// It works in a fresh temporary folder, removed at its end.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "filelib/CFile.h"

namespace {

bool Exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int Check(const std::string& root) {
    const std::string source = root + "/from.txt";
    const std::string destination = root + "/to.txt";
    std::ofstream(source) << "moved";
    if (!zrLib::File::CFile::MoveFile(source.c_str(), destination.c_str())) {
        std::fprintf(stderr, "MoveFile answered false\n");
        return 1;
    }
    if (Exists(source) || Contents(destination) != "moved") {
        std::fprintf(stderr, "the file was not moved with its contents\n");
        return 1;
    }
    if (zrLib::File::CFile::MoveFile((root + "/missing").c_str(), destination.c_str())) {
        std::fprintf(stderr, "MoveFile of a missing file answered true\n");
        return 1;
    }
    std::remove(destination.c_str());
    return 0;
}

}  // namespace

int main() {
    const char* tmp = getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/filelib-link-alone-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const int status = Check(pattern);
    rmdir(pattern.c_str());
    return status;
}
