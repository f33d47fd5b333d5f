// What zorvane-bundle is asked to make, and where the kit's parts are.
#pragma once

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace zvkit {

struct BundleOptions {
    QString module;
    QString background;
    std::vector<std::pair<QString, QString>> licenses;  // language ("" = default), file
    QString readme;
    std::vector<std::pair<QString, QString>> readmeTranslations;  // language, file
    QString ui;
    std::vector<std::pair<QString, QString>> strings;  // language, .ts laid over the kit's table
    QStringList tables;  // Localizable_<lang>.ts|.qm replacing the kit's
    QStringList requires_;
    QString cursor;
    QString banner;
    QStringList resources;
    QString output;
    bool singleFile = false;
    bool listKeys = false;  // print the string-table keys as a Markdown table
    // The kit: defaults are found from the program's own place.
    QString kitInstaller;
    QString kitFcBin;
    QString kitResources;  // installer.ui, Localizable_<lang>.qm
    QString kitStrings;    // Localizable_<lang>.ts
    QString kitStub;
};

// Parses the command line into options; answers an error message or "".
QString ParseOptions(const QStringList& args, BundleOptions& options, bool& help, bool& version);

// Fills in the kit's parts not given, relative to the program's folder.
void FindKit(const QString& programFolder, BundleOptions& options);

// The --help text (string-table keys read from the kit's English table).
QString HelpText(const BundleOptions& options);

// The --list-keys text: every string-table key as a Markdown table.
QString KeyTable(const BundleOptions& options);

}  // namespace zvkit
