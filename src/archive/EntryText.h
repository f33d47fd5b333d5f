// A name or path held by a catalogue entry.
//
// Entries read from an archive carry short names far more often than long
// ones, so the text is held in a string of its own length rather than in a
// fixed 1024-byte buffer: a catalogue then costs memory in proportion to what
// it really holds. The text keeps the path-buffer limit of the interfaces
// (at most 1023 bytes) and reads as a NUL-terminated string.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

namespace zorvane {

class EntryText {
  public:
    // Longest text held (a path buffer keeps one byte for the NUL).
    static constexpr std::size_t kMaxLength = 1023;

    EntryText() = default;

    // Replaces the text; false (and the text empty) when it is longer than
    // kMaxLength. Throws std::bad_alloc like any string.
    bool Assign(const char* text) { return Assign(text, text ? std::strlen(text) : 0); }
    bool Assign(const char* text, std::size_t length) {
        if (length > kMaxLength) {
            m_text.clear();
            return false;
        }
        m_text.assign(text ? text : "", length);
        return true;
    }

    const char* c_str() const { return m_text.c_str(); }
    operator const char*() const { return m_text.c_str(); }
    std::size_t size() const { return m_text.size(); }
    bool empty() const { return m_text.empty(); }
    // Heap bytes held beyond the object itself.
    std::size_t HeapBytes() const {
        static const std::size_t inlineCapacity = std::string().capacity();
        return m_text.capacity() > inlineCapacity ? m_text.capacity() + 1 : 0;
    }

  private:
    std::string m_text;
};

}  // namespace zorvane
