/*
 * Whole-file read and write helpers plus lstat queries, which judge a link as itself, never its
 * target.
 */
#include "support/TestFiles.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace zvtest {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // Copying the stream buffer keeps every byte, NULs included; an unopened file yields nothing,
    // so it reads as empty.
    s << in.rdbuf();
    return s.str();
}

bool WriteFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes before the check, so an error at flush, like a failed open, answers false.
    out.close();
    return !out.fail();
}

bool WriteFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    return WriteFile(path,
                     std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

off_t SizeOf(const std::string& path) {
    struct stat st;
    // -1 also answers for a path lstat cannot reach for lack of rights.
    return lstat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

}  // namespace zvtest
