/*
 * Fills the welcome page's text field with the localized welcome text when the page wakes.
 */
#include "installer/wizard/MyTitleView.h"

#include "platform/qt/ZvStringTable.h"

MyTitleView::MyTitleView(QWidget* parent) : ZRColorView(parent) {}

void MyTitleView::ConnectOutlets() {
    // The field is looked up once by object name and kept.
    if (idViewText == nullptr) {
        idViewText = findChild<QLabel*>(QStringLiteral("idViewText"));
    }
}

void MyTitleView::awakeFromNib() {
    ConnectOutlets();
    if (idViewText != nullptr) {
        idViewText->setText(ZvStringTable::Localized("textTitleView"));
        idViewText->setHidden(false);
    }
}
