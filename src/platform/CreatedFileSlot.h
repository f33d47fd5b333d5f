// The descriptor of the regular file that this thread created last.
//
// A copy creates a file and opens its data fork for writing at once. Keeping
// the creation's descriptor for that open spares a second walk of the path
// and a second check of what was opened, and the data goes into the very file
// that was created even if another process has put something else under its
// name since. The Finder record the file was created with is remembered as
// well, so that the copy's last step, which sets the file's information, need
// not read it back. Every platform call of this thread that creates, removes or
// renames objects, or sets an object's information (the last step of a
// copy), lets the descriptor go first (its entry point does, EntryPoint.h),
// so it never outlives the creation's own sequence of calls.
//
// The descriptor is handed to one opening of the data fork only. A file made
// in a kept folder (KeptFolder.h) keeps it beyond that, until the copy's last
// step: setting the information of that same file (the object at its name
// still being the one created) goes through the descriptor too.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/internal.h"

namespace zv_platform_detail {

class CreatedFileSlot {
  public:
    // Takes over fd, open for writing on the new regular file at path; a
    // descriptor kept before is let go, and so is ReadFileSlot's.
    static void Keep(int fd, const std::string& path);

    // The kept descriptor, handed over to the caller, when path is the kept
    // one and it has not been handed over before; null otherwise.
    static SharedFd Take(const char* path);

    // Whether the descriptor of the new regular file at path is kept and not
    // handed over yet.
    static bool Holds(const char* path);

    // Remembers the Finder record that the new regular file at path (whose
    // statx is st) was created with; a record remembered before is dropped.
    static void RememberFinder(const std::string& path, const struct stat& st,
                               const KnownFinder& record);

    // What the slot holds: the kept descriptor and the remembered record.
    struct Contents {
        SharedFd file;
        std::string path;
        bool handedOver = false;

        bool hasFinder = false;  // the remembered Finder record and its file
        std::string finderPath;
        dev_t device = 0;
        ino_t inode = 0;
        KnownFinder finder;

        // The remembered record, when objectPath and st name the file it was
        // remembered for; false otherwise.
        bool RecallFinder(const char* objectPath, const struct stat& st, KnownFinder* record) const;

        // The descriptor of the new regular file at objectPath, handed over
        // or not; null when it is not the kept one.
        SharedFd Retained(const char* objectPath) const;
    };

    // As Forget, but what the slot held is handed to the caller: the
    // descriptor stays open as long as the caller keeps it.
    static Contents Release();

    // Lets the kept descriptor go and drops the remembered record, if any;
    // ReadFileSlot's descriptor goes too.
    static void Forget();
};

}  // namespace zv_platform_detail
