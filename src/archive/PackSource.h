// The bytes of an archive, as the reader sees them: a size and reads at an
// offset. CZPackedFile reads a file; the in-memory form serves tests and the
// fuzz target, which check the reader without touching the file system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zorvane {

class PackSource {
  public:
    virtual ~PackSource() = default;
    // Length of the archive in bytes.
    virtual std::uint64_t Size() = 0;
    // Reads exactly size bytes at offset into buffer; false otherwise.
    virtual bool Read(unsigned char* buffer, std::uint32_t size, std::uint64_t offset) = 0;
};

// An archive held in memory (borrowed, not copied).
class MemoryPackSource : public PackSource {
  public:
    MemoryPackSource(const unsigned char* data, std::size_t size) : m_pData(data), m_nSize(size) {}
    std::uint64_t Size() override { return m_nSize; }
    bool Read(unsigned char* buffer, std::uint32_t size, std::uint64_t offset) override {
        if (offset > m_nSize || size > m_nSize - offset) {
            return false;
        }
        if (size > 0) {
            std::memcpy(buffer, m_pData + offset, size);
        }
        return true;
    }

  private:
    const unsigned char* m_pData;
    std::size_t m_nSize;
};

}  // namespace zorvane
