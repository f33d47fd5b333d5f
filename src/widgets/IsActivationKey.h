// IsActivationKey: the keys that open a link widget that has focus, as a
// click does: Space, Return and Enter.
#pragma once

#include <QKeyEvent>

inline bool IsActivationKey(const QKeyEvent* event) {
    const int key = event->key();
    return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
}
