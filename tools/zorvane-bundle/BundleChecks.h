// The checks zorvane-bundle makes on its inputs before writing anything.
#pragma once

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

#include "BundleOptions.h"

namespace zvkit {

// The installer window's size; the background covers it.
constexpr int kBackgroundWidth = 620;
constexpr int kBackgroundHeight = 440;

// The keys of a Qt Linguist table with their texts, in file order; empty
// when the file cannot be read or is not a table. A key with an empty
// translation counts as missing.
std::vector<std::pair<QString, QString>> ReadTable(const QString& path);

// Every problem with the inputs, one message each; empty when all is well.
QStringList CheckInputs(const BundleOptions& options);

}  // namespace zvkit
