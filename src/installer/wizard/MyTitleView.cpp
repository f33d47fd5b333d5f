#include "installer/wizard/MyTitleView.h"

#include <QBoxLayout>

#include "installer/engine/MyBundleTrust.h"
#include "platform/qt/ZvStringTable.h"

MyTitleView::MyTitleView(QWidget* parent) : ZRColorView(parent) {}

void MyTitleView::ConnectOutlets() {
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
    ShowSigner();
}

QString MyTitleView::SignerText() {
    const zvbundle::BundleVerdict& verdict = MyBundleTrust::Verdict();
    if (!verdict.isSigned) {
        return ZvStringTable::Localized("textUnsigned");
    }
    return ZvStringTable::Localized(verdict.trusted ? "textSignedTrusted" : "textSignedUntrusted")
        .arg(QString::fromStdString(verdict.signer.maker),
             QString::fromStdString(verdict.signer.fingerprint));
}

void MyTitleView::ShowSigner() {
    if (idSignerText == nullptr) {
        idSignerText = new QLabel(this);
        idSignerText->setObjectName(QStringLiteral("idSignerText"));
        idSignerText->setWordWrap(true);
        idSignerText->setTextFormat(Qt::PlainText);
        idSignerText->setTextInteractionFlags(Qt::TextSelectableByMouse);
        auto* box = qobject_cast<QBoxLayout*>(layout());
        const int at = box != nullptr && idViewText != nullptr ? box->indexOf(idViewText) : -1;
        if (at >= 0) {
            box->insertWidget(at + 1, idSignerText);
        } else if (box != nullptr) {
            box->addWidget(idSignerText);
        }
    }
    const QString text = SignerText();
    idSignerText->setText(text);
    idSignerText->setAccessibleName(QString(text).replace(QLatin1Char('\n'), QLatin1String(". ")));
    idSignerText->setAccessibleDescription(ZvStringTable::Localized("a11ySignerDescription"));
    idSignerText->setHidden(false);
}
