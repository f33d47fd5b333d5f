// The descriptor of the regular file, inside a kept folder (KeptFolder.h),
// whose data fork this thread opened for reading last.
//
// A copy reads a file's data fork and then lists the file's other forks and
// reads them. In a kept folder the descriptor opened for the data stays open
// after the data fork is closed, and those calls go through it instead of
// looking the name up again: they then describe the very file whose data was
// read. The sequence ends with the copy's last step or the next object made:
// every platform call of this thread that creates, removes or renames
// objects, or sets an object's information, lets the descriptor go (with
// CreatedFileSlot's), and so does the next opening of a data fork for
// reading.
#pragma once

#include <string>

#include "platform/internal.h"

namespace zv_platform_detail {

class ReadFileSlot {
  public:
    // Keeps file, open for reading on the regular file at path, when path
    // lies in a kept folder; lets what was kept before go in any case.
    static void Keep(SharedFd file, const std::string& path);

    // The place of path (PlaceOf) with the kept descriptor as its fileFd when
    // it was kept for path and path still lies in a kept folder; *file then
    // holds the descriptor for as long as the caller uses the place.
    static ObjectAt PlaceOf(const char* path, SharedFd* file);

    // Lets the kept descriptor go.
    static void Forget();
};

}  // namespace zv_platform_detail
