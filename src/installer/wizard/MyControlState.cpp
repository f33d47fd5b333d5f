/*
 * Maps a button to 1/0/-1: check boxes by their three-way state, other buttons by isChecked.
 * MySetControlState maps back.
 */
#include "installer/wizard/MyControlState.h"

#include <QCheckBox>

int MyControlState(const QAbstractButton* control) {
    if (control == nullptr) {
        return 0;
    }
    // Check boxes are read by checkState, so a partly ticked box gives -1 rather than on.
    if (const auto* box = qobject_cast<const QCheckBox*>(control)) {
        switch (box->checkState()) {
            case Qt::Checked:
                return 1;
            case Qt::PartiallyChecked:
                return -1;
            case Qt::Unchecked:
                return 0;
        }
    }
    return control->isChecked() ? 1 : 0;
}

void MySetControlState(QAbstractButton* control, int state) {
    if (control == nullptr) {
        return;
    }
    if (auto* box = qobject_cast<QCheckBox*>(control)) {
        if (state == -1) {
            box->setTristate(true);
            box->setCheckState(Qt::PartiallyChecked);
            return;
        }
        // Any state other than -1 and 1, say 2, unticks.
        box->setCheckState(state == 1 ? Qt::Checked : Qt::Unchecked);
        return;
    }
    // Plain buttons have no mixed state, so -1 turns them off.
    control->setChecked(state == 1);
}
