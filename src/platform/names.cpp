// UTF-8 <-> UTF-16 conversion with strict validation: a name that is not
// well-formed is refused, never repaired, so that two different byte strings
// never map to the same name.
#include "platform/names.h"

#include <cstring>

namespace {

// Decodes one code point at text[*pos]; false when the sequence is invalid.
bool DecodeUtf8(const unsigned char* text, std::size_t length, std::size_t* pos,
                std::uint32_t* codePoint) {
    // text[*pos] must lie inside the length bytes. *pos and *codePoint change only when true is
    // returned.
    std::size_t i = *pos;
    unsigned char lead = text[i];
    if (lead < 0x80) {
        *codePoint = lead;
        *pos = i + 1;
        return true;
    }
    std::size_t extra;
    std::uint32_t value;
    std::uint32_t minimum;
    // The lead byte's top bits give the number of continuation bytes and the smallest value that
    // number may encode. For the euro sign E2 82 AC, 0xE2 & 0xF0 is 0xE0, so extra is 2 and value
    // starts at 2.
    if ((lead & 0xE0) == 0xC0) {
        extra = 1, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, value = lead & 0x07, minimum = 0x10000;
    } else {
        // Continuation bytes (10xxxxxx) and lead bytes from 0xF8 up cannot start a sequence.
        return false;
    }
    // length - i counts the lead byte too, so the sequence needs at least extra + 1 bytes left. A
    // sequence cut off at the end of the text is refused without reading past it.
    if (length - i <= extra) {
        return false;
    }
    for (std::size_t k = 1; k <= extra; ++k) {
        unsigned char c = text[i + k];
        if ((c & 0xC0) != 0x80) {
            return false;
        }
        // Each continuation byte adds six payload bits: for E2 82 AC, value goes 2, then 0x82,
        // then 0x20AC.
        value = (value << 6) | (c & 0x3F);
    }
    // Refusing overlong forms gives each code point a single spelling: C0 80 decodes to 0, which
    // is below the minimum 0x80, so it cannot pass as a NUL. Surrogates and values past U+10FFFF
    // have no UTF-8 form.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return false;
    }
    *codePoint = value;
    *pos = i + 1 + extra;
    return true;
}

}  // namespace

long Utf8ToUtf16Length(const char* text, std::size_t length) {
    if (text == nullptr) {
        return -1;
    }
    auto bytes = reinterpret_cast<const unsigned char*>(text);
    long units = 0;
    std::size_t pos = 0;
    while (pos < length) {
        if (bytes[pos] < 0x80) {  // plain ASCII, the usual case: one unit
            ++pos;
            ++units;
            continue;
        }
        std::uint32_t cp;
        if (!DecodeUtf8(bytes, length, &pos, &cp)) {
            return -1;
        }
        // Code points from U+10000 up take a surrogate pair.
        units += cp >= 0x10000 ? 2 : 1;
    }
    return units;
}

long Utf8ToUtf16(const char* text, std::size_t length, UniChar* out, std::size_t capacity) {
    if (text == nullptr || (out == nullptr && capacity > 0)) {
        return -1;
    }
    auto bytes = reinterpret_cast<const unsigned char*>(text);
    std::size_t written = 0;
    std::size_t pos = 0;
    while (pos < length) {
        // When out is full, even an ASCII byte falls through to the general path, whose capacity
        // check answers -1.
        if (bytes[pos] < 0x80 && written < capacity) {  // plain ASCII, the usual case
            out[written++] = bytes[pos++];
            continue;
        }
        std::uint32_t cp;
        if (!DecodeUtf8(bytes, length, &pos, &cp)) {
            return -1;
        }
        if (cp >= 0x10000) {
            if (capacity - written < 2) {
                return -1;
            }
            // U+1F600 becomes 0xF600 after the subtraction, so the high unit is 0xD800 + 0x3D =
            // 0xD83D and the low unit is 0xDC00 + 0x200 = 0xDE00.
            cp -= 0x10000;
            out[written++] = static_cast<UniChar>(0xD800 + (cp >> 10));
            out[written++] = static_cast<UniChar>(0xDC00 + (cp & 0x3FF));
        } else {
            if (capacity - written < 1) {
                return -1;
            }
            out[written++] = static_cast<UniChar>(cp);
        }
    }
    return static_cast<long>(written);
}

long Utf16ToUtf8(const UniChar* text, std::size_t length, char* out, std::size_t capacity) {
    if ((text == nullptr && length > 0) || out == nullptr || capacity == 0) {
        return -1;
    }
    std::size_t written = 0;
    // Every caller masks or shifts its value below 0x100.
    auto put = [&](std::uint32_t byte) {
        // One byte is always held back for the NUL, so with capacity 4 a three-byte character
        // still fits.
        if (written + 1 >= capacity) {
            return false;
        }
        out[written++] = static_cast<char>(byte);
        return true;
    };
    for (std::size_t i = 0; i < length; ++i) {
        std::uint32_t cp = text[i];
        if (cp < 0x80 && written + 1 < capacity) {  // plain ASCII, the usual case
            out[written++] = static_cast<char>(cp);
            continue;
        }
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // A high surrogate must be followed directly by a low one: D83D DE00 combine to
            // 0x10000 + 0xF400 + 0x200 = U+1F600.
            if (i + 1 >= length || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) {
                // On failure out holds an empty string rather than part of the name.
                out[0] = '\0';
                return -1;
            }
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            // A low surrogate that reaches this point has no high surrogate before it.
            out[0] = '\0';
            return -1;
        }
        bool ok;
        if (cp < 0x80) {
            ok = put(cp);
        } else if (cp < 0x800) {
            ok = put(0xC0 | (cp >> 6)) && put(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            ok =
                put(0xE0 | (cp >> 12)) && put(0x80 | ((cp >> 6) & 0x3F)) && put(0x80 | (cp & 0x3F));
        } else {
            // U+1F600 is written as F0 9F 98 80.
            ok = put(0xF0 | (cp >> 18)) && put(0x80 | ((cp >> 12) & 0x3F)) &&
                 put(0x80 | ((cp >> 6) & 0x3F)) && put(0x80 | (cp & 0x3F));
        }
        if (!ok) {
            out[0] = '\0';
            return -1;
        }
    }
    out[written] = '\0';
    return static_cast<long>(written);
}

OSErr HFSUniStr255FromUtf8(const char* text, HFSUniStr255* name) {
    if (text == nullptr || name == nullptr) {
        return kErrParam;
    }
    std::size_t length = std::strlen(text);
    long units = Utf8ToUtf16Length(text, length);
    if (units < 0) {
        return kErrParam;
    }
    // The limit counts UTF-16 units, so the record holds fewer than 255 characters when some of
    // them take surrogate pairs.
    if (units > 255) {
        return kErrBadName;
    }
    // The unit count was checked above, so the record's 255 units hold the whole result.
    Utf8ToUtf16(text, length, name->unicode, 255);
    name->length = static_cast<std::uint16_t>(units);
    return kNoErr;
}

OSErr HFSUniStr255ToUtf8(const HFSUniStr255* name, char* out, std::size_t capacity) {
    // A length above 255 would reach past the record's 255-unit array.
    if (name == nullptr || out == nullptr || capacity == 0 || name->length > 255) {
        return kErrParam;
    }
    return Utf16ToUtf8(name->unicode, name->length, out, capacity) < 0 ? kErrParam : kNoErr;
}
