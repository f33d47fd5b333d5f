// The exit statuses of the FileCopy tool, which its callers read instead of
// its messages: the tool prints the reason, the status says what kind of
// failure it was.
#pragma once

enum CopyToolStatus : int {
    kCopyToolDone = 0,      // copied
    kCopyToolFailed = 1,    // any other failure, or a wrong command line
    kCopyToolNoSpace = 3,   // no space left where the copy goes (or a quota reached)
    kCopyToolRefused = 4,   // refused: the destination, a folder on the way, or a source the
                            // installing user may not read
    kCopyToolBadInput = 5,  // the source is damaged or not what it must be: missing, a link,
                            // FIFO or device where a file or a module belongs, not a module
};
