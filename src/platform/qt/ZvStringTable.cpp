/*
 * Finds the program's texts in a Qt translation file picked by locale, reading it through
 * ZvBundleFile and keeping its bytes. Candidates lists the languages to try, best first. Load
 * takes the first candidate whose file reads and parses. Text looks a key up in context
 * "Localizable" and gives back the key itself when nothing is found. Localized keeps one shared
 * table behind a mutex and reloads it whenever the default locale's name or the bundle's Resources
 * path changes.
 */
#include "platform/qt/ZvStringTable.h"

#include <QFileInfo>
#include <mutex>

#include "platform/qt/ZvBundle.h"
#include "platform/qt/ZvBundleFile.h"

namespace {

const char kTableName[] = "Localizable";
const char kFallbackLanguage[] = "en";

// The languages to try, best first: each of the locale's interface
// languages ("pt-BR" as "pt_BR", then "pt"), then the fallback.
QStringList Candidates(const QLocale& locale) {
    // uiLanguages ["pt-BR", "en-US"] gives pt_BR, pt, en_US, en; "en" is already present, so the
    // fallback is not added again.
    QStringList languages;
    for (QString language : locale.uiLanguages()) {
        language.replace(QLatin1Char('-'), QLatin1Char('_'));
        while (!language.isEmpty()) {
            if (!languages.contains(language)) {
                languages << language;
            }
            const qsizetype cut = language.lastIndexOf(QLatin1Char('_'));
            // Each pass cuts off the last "_" part; when no "_" is left past the first character
            // the string empties and the loop ends.
            language = cut > 0 ? language.left(cut) : QString();
        }
    }
    if (!languages.contains(QLatin1String(kFallbackLanguage))) {
        languages << QLatin1String(kFallbackLanguage);
    }
    return languages;
}

}  // namespace

bool ZvStringTable::Load(const QString& resourcesDir, const QLocale& locale) {
    // The translator is dropped first because it reads m_bytes in place; the old bytes are freed
    // only after that.
    m_translator.reset();
    m_language.clear();
    if (resourcesDir.isEmpty()) {
        return false;
    }
    m_bytes.clear();
    for (const QString& language : Candidates(locale)) {
        const QString file = resourcesDir + QLatin1Char('/') + QLatin1String(kTableName) +
                             QLatin1Char('_') + language + QStringLiteral(".qm");
        QByteArray bytes;
        // A file that is missing or cannot be read moves on to the next candidate.
        if (!ZvBundleFile::Read(file, &bytes)) {
            continue;
        }
        auto translator = std::make_unique<QTranslator>();
        if (translator->load(reinterpret_cast<const uchar*>(bytes.constData()),
                             static_cast<int>(bytes.size()), resourcesDir)) {
            // Moving the QByteArray keeps the same buffer, so the data the translator just loaded
            // stays where it is for as long as m_bytes holds it.
            m_bytes = std::move(bytes);
            m_language = language;
            m_translator = std::move(translator);
            return true;
        }
    }
    return false;
}

QString ZvStringTable::Text(const char* key) const {
    if (key == nullptr) {
        return QString();
    }
    if (m_translator) {
        const QString text = m_translator->translate(kTableName, key);
        // An empty translation counts as missing and falls through to the key.
        if (!text.isEmpty()) {
            return text;
        }
    }
    return QString::fromUtf8(key);
}

QString ZvStringTable::Localized(const char* key) {
    static std::mutex mutex;
    static ZvStringTable table;
    static QString loadedFor;
    static bool loadedOnce = false;

    std::lock_guard<std::mutex> lock(mutex);
    const QString resources = ZvBundle::ResourcesPath();
    const QLocale locale;
    // The cache key joins locale and folder, for example "de_DE|/opt/app/Resources".
    const QString wanted = locale.name() + QLatin1Char('|') + resources;
    if (!loadedOnce || wanted != loadedFor) {
        // Load's answer is ignored: after a failed load the table gives each key back, and it is
        // not tried again until the locale or the folder changes.
        table.Load(resources, locale);
        loadedFor = wanted;
        loadedOnce = true;
    }
    return table.Text(key);
}
