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
        // Bounded (RtfReader::LicenceLimits); a licence refused is named in
        // the view instead of being shown in part.
        const RtfReader::Status status = RtfQtDocument::Load(licence, *idAgreeTextView->document(),
                                                             RtfReader(RtfReader::LicenceLimits()));
        if (status != RtfReader::Status::Ok) {
            idAgreeTextView->setPlainText(
                QStringLiteral("The licence cannot be shown (%1): %2")
                    .arg(QString::fromLatin1(RtfReader::StatusName(status)), licence));
        }
        // The view's cursor moved along with the loaded text; the licence is
        // read from its beginning.
        idAgreeTextView->moveCursor(QTextCursor::Start);
    }
    idAgreeTextView->setHidden(false);
}
