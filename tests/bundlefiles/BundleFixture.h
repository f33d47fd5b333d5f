// A small bundle folder for the bundle file tests: an executable installer,
// an interface description, a string table, a requirements list, a module
// archive of two files, and a read-me link inside Resources.
#pragma once

#include <string>
#include <vector>

#include "support/ScratchDir.h"

namespace zvtest {

class BundleFixture {
  public:
    BundleFixture();
    const std::string& Folder() const { return m_folder; }
    std::string Path(const std::string& relative) const { return m_folder + "/" + relative; }
    // Every regular file of the bundle, relative to its folder.
    static std::vector<std::string> Files();
    // Writes Resources/manifest.txt as the library makes it; false on failure.
    bool WriteManifest() const;
    // Flips one bit of the byte at offset (from the end when negative).
    static void FlipByte(const std::string& path, long offset);

  private:
    ScratchDir m_scratch;
    std::string m_folder;
};

}  // namespace zvtest
