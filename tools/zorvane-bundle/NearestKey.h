// Finds the known key a misspelt one was probably meant to be.
#pragma once

#include <QString>
#include <QStringList>

namespace zvkit {

// The key of `known` nearest to `key` (edit distance, letter case ignored),
// or "" when none is within a third of the key's length.
QString NearestKey(const QString& key, const QStringList& known);

}  // namespace zvkit
