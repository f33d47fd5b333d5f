// zorvane-bundle: makes a screen-saver installer bundle (and, with
// --single-file, one file to hand out) from the installed kit.
#include <QCoreApplication>
#include <cstdio>

#include "BundleChecks.h"
#include "BundleOptions.h"
#include "BundleSigning.h"
#include "BundleWriter.h"

// Exit status is 0 for help, key listing, version, a new key or a finished bundle; 2 for a usage
// error; 1 for any other failure.
int main(int argc, char** argv) {
    // Pictures are only read, never shown: no display and no GUI application.
    QCoreApplication app(argc, argv);
    zvkit::BundleOptions options;
    bool help = false;
    bool version = false;
    const QString usage = zvkit::ParseOptions(app.arguments().mid(1), options, help, version);
    // Runs before help and the key table are printed, since both are built from the options it
    // fills in.
    zvkit::FindKit(QCoreApplication::applicationDirPath(), options);
    if (help) {
        std::fputs(qPrintable(zvkit::HelpText(options)), stdout);
        return 0;
    }
    if (options.listKeys) {
        std::fputs(qPrintable(zvkit::KeyTable(options)), stdout);
        return 0;
    }
    if (version) {
        std::printf("zorvane-bundle %s\n", ZV_PRODUCT_VERSION);
        return 0;
    }
    // Usage errors are reported only after help, key listing and version, so those still answer
    // when other arguments are bad.
    if (!usage.isEmpty()) {
        std::fprintf(stderr, "zorvane-bundle: %s\n", qPrintable(usage));
        return 2;
    }
    // Making a key writes only the key, under the output path or a default base derived from the
    // key name, and never a bundle.
    if (!options.newKey.isEmpty()) {
        const QString base =
            options.output.isEmpty() ? zvkit::DefaultKeyBase(options.newKey) : options.output;
        const QString error = zvkit::WriteNewKey(options.newKey, base);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "zorvane-bundle: %s\n", qPrintable(error));
            return 1;
        }
        return 0;
    }
    // Input and signing-key errors are gathered and all printed before anything is written.
    QStringList errors = zvkit::CheckInputs(options);
    if (!options.signKey.isEmpty()) {
        const QString keyError = zvkit::CheckSigningKey(options.signKey);
        if (!keyError.isEmpty()) {
            errors.append(keyError);
        }
    }
    for (const QString& error : errors) {
        std::fprintf(stderr, "zorvane-bundle: %s\n", qPrintable(error));
    }
    if (!errors.isEmpty()) {
        std::fprintf(stderr, "zorvane-bundle: nothing was written\n");
        return 1;
    }
    // Each step runs only if the previous one succeeded; the first error is printed and stops the
    // rest.
    QString error = zvkit::WriteBundle(options);
    if (error.isEmpty()) {
        error = zvkit::WriteManifest(options.output, options.signKey);
    }
    if (error.isEmpty() && options.singleFile) {
        error = zvkit::WriteSingleFile(options);
    }
    if (!error.isEmpty()) {
        std::fprintf(stderr, "zorvane-bundle: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
