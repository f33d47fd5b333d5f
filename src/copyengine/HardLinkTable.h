// Hard links within a copy: the copy of the first name of a file that has
// several is remembered, and every later name of that same file found in the
// copied tree becomes another name of that copy, as the source has it,
// instead of a file of its own.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "platform/types.h"

class HardLinkTable {
  public:
    // The copy made of the file (device, inode) so far; false when none.
    bool Find(std::uint64_t device, std::uint64_t inode, FSRef* copy) const;

    // Remembers copy as the copy of the file (device, inode). Without
    // memory the file is simply copied again at its next name.
    void Remember(std::uint64_t device, std::uint64_t inode, const FSRef& copy);

  private:
    std::map<std::pair<std::uint64_t, std::uint64_t>, FSRef> m_copies;
};
