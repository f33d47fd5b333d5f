// ZvBundleFile: the Qt side's way into the bundle's bounded reader. Every
// file the installer loads from its bundle (string tables, the interface
// description, pictures, the requirements list) is read through here: opened
// without blocking, refused unless it is a regular file that lies in its
// folder (no link out of it), and read only up to the cap of its kind (see
// bundlefiles/BundleFileReader.h). Qt is then handed the bytes, never the
// path.
#pragma once

#include <QByteArray>
#include <QString>

class ZvBundleFile {
  public:
    // The whole file at path, its kind taken from its name; false (bytes
    // empty, why saying the reason when given) when it is refused.
    static bool Read(const QString& path, QByteArray* bytes, QString* why = nullptr);
};
