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

// A key of the installer's string tables with its English text.
struct StringKey {
    QString key;
    QString english;
    bool required;  // every whole table must define it
};

// Every key the installer's pages read: the kit's English table (required
// keys), then the optional keys with no text of their own (kOptionalKeys).
// The tool checks tables against this list, and --help and --list-keys print
// it (the README's table is made from --list-keys).
std::vector<StringKey> StringKeys(const BundleOptions& options);

// The keys a page reads only when a bundle gives them, with what they hold.
struct OptionalKey {
    const char* key;
    const char* meaning;
};
inline constexpr OptionalKey kOptionalKeys[] = {
    {"linkNoFlash", "the address the missing-software page's link opens (no link without it)"},
};

// Every problem with the inputs, one message each; empty when all is well.
QStringList CheckInputs(const BundleOptions& options);

}  // namespace zvkit
