/*
 * Picks the language-specific copy of a bundle resource. MyLocalizedNames turns a name into
 * candidates from most to least specific, and MyLocalizedResource asks ZvBundle::FindResource for
 * each in turn, returning the first path found.
 */
#include "installer/engine/MyLocalizedResource.h"

#include "platform/qt/ZvBundle.h"

QStringList MyLocalizedNames(const QString& name, const QLocale& locale) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only a dot after the first character splits off an extension, so ".profile" or "README"
    // keeps its whole name as base and gets no extension.
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    QStringList names;
    // "ja_JP" then "ja"; the C locale has no language of its own.
    const QString full = locale.name();
    if (locale.language() != QLocale::C && !full.isEmpty()) {
        names << base + QLatin1Char('_') + full + extension;
        const QString language = full.section(QLatin1Char('_'), 0, 0);
        if (language != full) {
            names << base + QLatin1Char('_') + language + extension;
        }
    }
    names << name;
    return names;
}

QString MyLocalizedResource(const QString& name, bool caseInsensitive) {
    for (const QString& candidate : MyLocalizedNames(name)) {
        const QString path = ZvBundle::FindResource(candidate, caseInsensitive);
        if (!path.isEmpty()) {
            return path;
        }
    }
    return QString();
}

bool MyBundleHasLicense() {
    return !MyLocalizedResource(QStringLiteral("EULA.rtf")).isEmpty();
}
