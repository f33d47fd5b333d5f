// The bundle's manifest and signature as zorvane-bundle writes them, and its
// maker keys (--new-key).
#pragma once

#include <QString>

namespace zvkit {

// Writes Resources/manifest.txt for the bundle folder, and, when keyFile is
// not empty, Resources/manifest.sig signed with that private key file.
// Answers an error message or "".
QString WriteManifest(const QString& bundle, const QString& keyFile);

// Checks that keyFile is a private key the bundle can be signed with, before
// anything is written. Answers an error message or "".
QString CheckSigningKey(const QString& keyFile);

// Makes base.key (mode 0600) and base.pub for maker; prints where they are
// and the fingerprint. Answers an error message or "".
QString WriteNewKey(const QString& maker, const QString& base);

// The file base for a maker's key files when -o is not given: the name in
// lower case, runs of other characters than letters and digits as "-".
QString DefaultKeyBase(const QString& maker);

}  // namespace zvkit
