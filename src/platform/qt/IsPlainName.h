// IsPlainName: whether a name given to the Qt platform layer or the widgets
// (a resource, a preference domain, a picture, a desktop-entry identifier)
// names one object directly inside a known folder and nothing else.
//
// A plain name is not empty, holds no "/" and no control character (NUL,
// U+0001-U+001F, DEL) and does not begin with "." (so ".", ".." and hidden
// files are never reached through one).
#pragma once

#include <QString>

bool IsPlainName(const QString& name);
