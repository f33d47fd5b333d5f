// ZvDocumentOpener: opens a document, a folder or a URL with the application
// that the desktop assigns to it (xdg-open, through QDesktopServices).
//
// Platform plugins without desktop services (offscreen, minimal) get the same
// result by starting xdg-open, found on PATH, directly. Opening happens in the
// background: the answer says only whether it could be started.
#pragma once

#include <QString>
#include <QUrl>

class ZvDocumentOpener {
  public:
    // Opens the file or folder at path; an empty path opens nothing.
    static bool OpenFile(const QString& path);

    // Opens a copy of the file at path kept in the user's cache
    // ($XDG_CACHE_HOME/zorvane/opened/, replacing an older copy of that
    // name), for a file that may be gone before the viewer reads it (one in
    // a folder removed when the program ends). When no copy can be made the
    // file itself is opened.
    static bool OpenKeptCopy(const QString& path);

    // Opens url when IsOpenableUrl accepts it; otherwise opens nothing and
    // answers false.
    static bool OpenUrl(const QUrl& url);

    // The one rule for URLs handed to an application: valid and with a
    // scheme. An empty, invalid or relative URL (no scheme, which an opener
    // would take for a file beside the program) is refused.
    static bool IsOpenableUrl(const QUrl& url);
};
