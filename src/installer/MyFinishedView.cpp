/*
 * Drives the finished page's two check boxes, one to set the saver and one to view the readme.
 * Every method finds the boxes by object name on first use. awakeFromNib labels both boxes and
 * ticks and enables the readme box only when a localized readme.rtf exists. The two IsChecked
 * queries count a box as ticked only while it is shown.
 */
#include "installer/MyFinishedView.h"

#include "installer/MyControlState.h"
#include "installer/MyLocalizedResource.h"
#include "platform/qt/ZvStringTable.h"

namespace {

// A missing or hidden box reads as unticked, so after HideAllButtons both queries return false.
bool IsTicked(const QAbstractButton* box) {
    if (box == nullptr || box->isHidden()) {
        return false;
    }
    return MyControlState(box) == 1;
}

}  // namespace

MyFinishedView::MyFinishedView(QWidget* parent) : ZRColorView(parent) {}

void MyFinishedView::ConnectOutlets() {
    // Each outlet is looked up and connected only while it is null, so repeated calls never
    // connect a slot twice; a box absent from the page stays null and is skipped.
    if (idChkSetSaver == nullptr) {
        idChkSetSaver = findChild<QAbstractButton*>(QStringLiteral("idChkSetSaver"));
        if (idChkSetSaver != nullptr) {
            connect(idChkSetSaver, &QAbstractButton::clicked, this,
                    &MyFinishedView::onCheckedSetSaver);
        }
    }
    if (idChkViewReadme == nullptr) {
        idChkViewReadme = findChild<QAbstractButton*>(QStringLiteral("idChkViewReadme"));
        if (idChkViewReadme != nullptr) {
            connect(idChkViewReadme, &QAbstractButton::clicked, this,
                    &MyFinishedView::onCheckedShowReadme);
        }
    }
}

bool MyFinishedView::IsExsitReadme() {
    return !MyLocalizedResource(QStringLiteral("readme.rtf"), true).isEmpty();
}

void MyFinishedView::awakeFromNib() {
    ConnectOutlets();
    if (idChkSetSaver != nullptr) {
        idChkSetSaver->setText(ZvStringTable::Localized("textSetSaver"));
    }
    if (idChkViewReadme != nullptr) {
        idChkViewReadme->setText(ZvStringTable::Localized("textShowReadme"));
    }
    const bool readme = IsExsitReadme();
    MySetControlState(idChkViewReadme, readme ? 1 : 0);
    if (idChkViewReadme != nullptr) {
        idChkViewReadme->setEnabled(readme);
    }
}

bool MyFinishedView::IsCheckedSetSaver() {
    ConnectOutlets();
    return IsTicked(idChkSetSaver);
}

bool MyFinishedView::IsCheckedViewReadme() {
    ConnectOutlets();
    return IsTicked(idChkViewReadme);
}

void MyFinishedView::HideAllButtons() {
    ConnectOutlets();
    if (idChkSetSaver != nullptr) {
        idChkSetSaver->setHidden(true);
    }
    if (idChkViewReadme != nullptr) {
        idChkViewReadme->setHidden(true);
    }
}

void MyFinishedView::onCheckedSetSaver(bool) {}

void MyFinishedView::onCheckedShowReadme(bool) {}
