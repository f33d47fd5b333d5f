#include "copyengine/HardLinkTable.h"

#include <new>

bool HardLinkTable::Find(std::uint64_t device, std::uint64_t inode, FSRef* copy) const {
    const auto found = m_copies.find({device, inode});
    if (found == m_copies.end()) {
        return false;
    }
    *copy = found->second;
    return true;
}

void HardLinkTable::Remember(std::uint64_t device, std::uint64_t inode, const FSRef& copy) {
    try {
        m_copies[{device, inode}] = copy;
    } catch (const std::bad_alloc&) {
        // Not remembered: the next name is copied as a file of its own.
    }
}
