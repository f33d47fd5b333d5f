// A fresh folder for one test, removed with everything in it when the test
// ends, whether it passed or failed.
#pragma once

#include <string>

namespace zvtest {

class ScratchDir {
  public:
    // Makes <temporary folder>/zv-<label>-XXXXXX, the temporary folder being
    // $TMPDIR (each CTest test has one of its own) or /tmp. Throws
    // std::runtime_error when it cannot, which fails the test that asked.
    explicit ScratchDir(const std::string& label = "scratch");
    // Removes the folder; locked (immutable) objects are unlocked and
    // folders without rights opened first. Links are removed, never followed.
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

}  // namespace zvtest
