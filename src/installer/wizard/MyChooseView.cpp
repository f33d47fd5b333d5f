/*
 * Finds the user-choice controls by name on first need, titles them, and reports whether all-users
 * is on.
 */
#include "installer/wizard/MyChooseView.h"

#include "installer/wizard/MyControlState.h"
#include "platform/qt/ZvStringTable.h"

MyChooseView::MyChooseView(QWidget* parent) : ZRColorView(parent) {}

// A control not found stays null and is searched again next call; a found one is connected once,
// since its pointer then stays set.
void MyChooseView::ConnectOutlets() {
    if (idChkAllUser == nullptr) {
        idChkAllUser = findChild<QAbstractButton*>(QStringLiteral("idChkAllUser"));
        if (idChkAllUser != nullptr) {
            connect(idChkAllUser, &QAbstractButton::clicked, this, &MyChooseView::onCheckedAllUser);
        }
    }
    if (idChkCurrUser == nullptr) {
        idChkCurrUser = findChild<QAbstractButton*>(QStringLiteral("idChkCurrUser"));
        if (idChkCurrUser != nullptr) {
            connect(idChkCurrUser, &QAbstractButton::clicked, this,
                    &MyChooseView::onCheckedCurrUser);
        }
    }
}

void MyChooseView::awakeFromNib() {
    ConnectOutlets();
    if (idChkCurrUser != nullptr) {
        idChkCurrUser->setText(ZvStringTable::Localized("textCurrUser"));
    }
    if (idChkAllUser != nullptr) {
        idChkAllUser->setText(ZvStringTable::Localized("textAllUsers"));
    }
}

bool MyChooseView::IsCheckedAllUser() {
    ConnectOutlets();
    // This works before awakeFromNib; a missing control reads 0, so false, as does a mixed -1.
    return MyControlState(idChkAllUser) == 1;
}

void MyChooseView::onCheckedAllUser(bool) {}

void MyChooseView::onCheckedCurrUser(bool) {}
