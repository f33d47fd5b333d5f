/*
 * Holds helpers shared by the zpack commands: seeding rand() from ZPACK_SEED, opening an archive
 * with a one-line reason on failure, and making paths safe to print. Printable decodes one UTF-8
 * sequence at a time with Utf8Sequence and writes "?" for bad bytes and controls. OpenArchive and
 * EntryPath show every path through it.
 */
#include "ZpackSupport.h"

#include <errno.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace zpack {

bool SeedFromEnvironment() {
    const char* text = std::getenv("ZPACK_SEED");
    // A leading digit is required because strtoull would also take leading spaces and a sign, so "
    // 5" or "-0" would otherwise count.
    if (text == nullptr || *text < '0' || *text > '9') {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long long seed = std::strtoull(text, &end, 10);
    // errno was cleared first because strtoull signals overflow only through it; the end check
    // refuses trailing text such as "12x".
    if (errno != 0 || *end != '\0' || seed > 0xFFFFFFFFull) {
        return false;
    }
    std::srand(static_cast<unsigned>(seed));
    return true;
}

bool OpenArchive(zorvane::CZPackedFile& archive, const char* path) {
    zorvane::PackStatus status = zorvane::PackStatus::kOk;
    if (archive.Open(path, &status)) {
        return true;
    }
    // Tell a missing or unreadable file apart from one that is no archive.
    std::ifstream probe(path, std::ios::binary);
    // errno is saved before Printable's allocations can overwrite it.
    const int err = errno;
    const std::string shown = Printable(path);
    if (!probe) {
        std::fprintf(stderr, "zpack: %s: %s\n", shown.c_str(), std::strerror(err));
    } else if (status == zorvane::PackStatus::kTooShort ||
               status == zorvane::PackStatus::kBadMagic) {
        std::fprintf(stderr, "zpack: %s: not a packed archive\n", shown.c_str());
    } else {
        std::fprintf(stderr, "zpack: %s: damaged archive (%s)\n", shown.c_str(),
                     zorvane::PackStatusText(status));
    }
    return false;
}

namespace {

// Length of the valid UTF-8 sequence at s[0, n) and its code point; 0 when
// the bytes there are not one (stray, cut short, overlong, surrogate or
// beyond U+10FFFF).
std::size_t Utf8Sequence(const unsigned char* s, std::size_t n, char32_t& cp) {
    std::size_t len = 0;
    // Lead bytes 0xxxxxxx, 110xxxxx, 1110xxxx and 11110xxx give lengths 1 to 4; a 10xxxxxx
    // continuation or a 11111xxx byte gives 0.
    if (s[0] < 0x80) {
        cp = s[0];
        return 1;
    } else if ((s[0] & 0xE0) == 0xC0) {
        len = 2;
        cp = s[0] & 0x1F;
    } else if ((s[0] & 0xF0) == 0xE0) {
        len = 3;
        cp = s[0] & 0x0F;
    } else if ((s[0] & 0xF8) == 0xF0) {
        len = 4;
        cp = s[0] & 0x07;
    } else {
        return 0;
    }
    if (len > n) {
        return 0;
    }
    for (std::size_t i = 1; i < len; ++i) {
        if ((s[i] & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    // kLeast[len] is the smallest code point each length may hold: C0 80 decodes to 0, below 0x80,
    // so that overlong form is refused.
    static const char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return len;
}

bool IsControl(char32_t cp) {
    return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F);
}

}  // namespace

std::string Printable(const std::string& text) {
    std::string out;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        char32_t cp = 0;
        const std::size_t len = Utf8Sequence(s + i, n - i, cp);
        // A bad byte costs one "?" and one byte, while a valid control is replaced whole: C2 85
        // (U+0085) becomes a single "?".
        if (len == 0 || IsControl(cp)) {
            out += '?';
            i += len ? len : 1;
        } else {
            out.append(text, i, len);
            i += len;
        }
    }
    return out;
}

std::string EntryPath(const zorvane::CZPackedFile& archive, unsigned long id) {
    const char* dir = archive.GetFileOutputPath(id);
    const char* name = archive.GetFileImageNameById(id);
    char path[kPathBufSize];
    if (dir && name && zorvane::MakePackEntryPath(path, dir, name)) {
        return Printable(path);
    }
    // A path that extract cannot write is shown as it is stored.
    return Printable(std::string(dir ? dir : "") + (name ? name : ""));
}

}  // namespace zpack
