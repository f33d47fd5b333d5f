#include "installer/wizard/MyAgreeView.h"

#include <QTextCursor>

#include "installer/engine/MyLocalizedResource.h"
#include "rtf/RtfQtDocument.h"

MyAgreeView::MyAgreeView(QWidget* parent) : ZRColorView(parent) {}

void MyAgreeView::ConnectOutlets() {
    if (idAgreeTextView == nullptr) {
        idAgreeTextView = findChild<QTextEdit*>(QStringLiteral("idAgreeTextView"));
    }
}

void MyAgreeView::awakeFromNib() {
    ConnectOutlets();
    if (idAgreeTextView == nullptr) {
        return;
    }
    // The licence in the user's language where the bundle has one.
    const QString licence = MyLocalizedResource(QStringLiteral("EULA.rtf"));
    if (!licence.isEmpty()) {
        RtfQtDocument::Load(licence, *idAgreeTextView->document());
        // The view's cursor moved along with the loaded text; the licence is
        // read from its beginning.
        idAgreeTextView->moveCursor(QTextCursor::Start);
    }
    idAgreeTextView->setHidden(false);
}
