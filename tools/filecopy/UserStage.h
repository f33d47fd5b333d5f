// The source of a copy made with FileCopy --owner-root --read-as USER, read
// with that user's rights. The tool runs as root for a user who asked an
// administrator; everything it installs must be something that user could
// read, so root never opens the user's source itself. A child process with
// the user's identity (user id, primary and other groups, not dumpable)
// walks to the source without following any link, from a folder the user
// owns, and copies it into a stage beside the destination; root then works
// on the stage alone, which no other process of the user can reach:
//   <destination folder>/.zv-stage-<name>/   root's, mode 0711 (no listing)
//       <32 random hex digits>/              the user's, mode 0700
//           <name>                           the copy read as the user
// The stage is removed when the object goes, and a stage an interrupted run
// left is removed before a new one is made.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

class UserStage {
  public:
    // Copies source into stageFolder under the destination's name, in the
    // child, printing its own reason on failure; answers a CopyToolStatus.
    using CopyAsUser =
        std::function<int(const std::string& source, const std::string& stageFolder)>;

    UserStage(uid_t user, std::string destFolder, std::string name);
    ~UserStage();
    UserStage(const UserStage&) = delete;
    UserStage& operator=(const UserStage&) = delete;

    // Makes the stage, then runs copy in a child process with the user's
    // identity after the walk to source has been checked. Answers a
    // CopyToolStatus; a reason the child did not print is in *error.
    int Fill(const std::string& source, const CopyAsUser& copy, std::string* error);

    // The staged copy (valid after Fill succeeded).
    std::string Copy() const;

    // What copying the stage writes: each object's size rounded up to whole
    // 4 KiB blocks, and a block for each entry.
    std::uint64_t BytesToWrite() const;

    // Empty when every component of source, from "/", is no link, every
    // component but the last is a folder, and source's own folder belongs to
    // user; otherwise the reason. Opens each component beneath the one before
    // without following links.
    static std::string WalkProblem(const std::string& source, uid_t user);

  private:
    bool Make(std::string* error);
    bool BecomeUser(std::string* error) const;
    void Remove() const;

    uid_t user_;
    std::string outer_;
    std::string inner_;
    std::string name_;
};
