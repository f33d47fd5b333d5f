// MyLocalizedResource: a document of the bundle (the licence "EULA.rtf", the
// read-me "Readme.rtf") in the user's language.
//
// A bundle may hold a document per language beside the common one:
// "EULA_ja.rtf" or "EULA_pt_BR.rtf" beside "EULA.rtf". The one for the
// default locale (the user's, unless QLocale::setDefault changed it) is
// chosen: "<base>_<language>_<territory>.<ext>" first, then
// "<base>_<language>.<ext>", then the common "<base>.<ext>". So a licence
// and the string table always speak the same language where the bundle has
// both.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

// The names to look for, best first ("EULA_ja_JP.rtf", "EULA_ja.rtf",
// "EULA.rtf" for "EULA.rtf" and ja_JP).
QStringList MyLocalizedNames(const QString& name, const QLocale& locale = QLocale());

// The path in the Resources folder of the first of MyLocalizedNames that
// exists (letter case ignored with caseInsensitive, an exact match winning);
// empty when none does.
QString MyLocalizedResource(const QString& name, bool caseInsensitive = false);

// Whether the bundle has a licence ("EULA.rtf") for the user's language or a
// common one.
bool MyBundleHasLicense();
