/*
 * Rejects an empty name, a leading dot, any "/" and any C0 control or DEL code unit; everything
 * else passes.
 */
#include "platform/qt/IsPlainName.h"

bool IsPlainName(const QString& name) {
    if (name.isEmpty() || name.startsWith(QLatin1Char('.'))) {
        return false;
    }
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c.unicode() < 0x20 || c.unicode() == 0x7F) {
            return false;
        }
    }
    return true;
}
