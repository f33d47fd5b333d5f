#include "installer/wizard/MyProgressView.h"

#include <QBoxLayout>
#include <cmath>

MyProgressView::MyProgressView(QWidget* parent) : ZRColorView(parent) {}

void MyProgressView::ConnectOutlets() {
    if (idProgressIndicator == nullptr) {
        idProgressIndicator = findChild<QProgressBar*>(QStringLiteral("idProgressIndicator"));
    }
    if (idTextStatus == nullptr) {
        idTextStatus = findChild<QLabel*>(QStringLiteral("idTextStatus"));
    }
    if (idTextStatus == nullptr && idProgressIndicator != nullptr) {
        MakeStatusLine();
    }
}

// The status line goes right under the bar: into the bar's layout when the
// page has one, else placed below the bar's rectangle at the bar's width.
void MyProgressView::MakeStatusLine() {
    QWidget* holder = idProgressIndicator->parentWidget();
    idTextStatus = new QLabel(holder);
    idTextStatus->setObjectName(QStringLiteral("idTextStatus"));
    idTextStatus->setWordWrap(true);
    auto* box = holder->layout() != nullptr ? qobject_cast<QBoxLayout*>(holder->layout()) : nullptr;
    const int at = box != nullptr ? box->indexOf(idProgressIndicator) : -1;
    if (at >= 0) {
        box->insertWidget(at + 1, idTextStatus);
    } else {
        const QRect bar = idProgressIndicator->geometry();
        idTextStatus->setGeometry(bar.left(), bar.bottom() + 8, bar.width(),
                                  idTextStatus->sizeHint().height() * 2);
    }
    idTextStatus->show();
}

void MyProgressView::SetStatusText(const QString& text) {
    ConnectOutlets();
    if (idTextStatus != nullptr && idTextStatus->text() != text) {
        idTextStatus->setText(text);
    }
}

QString MyProgressView::StatusText() const {
    return idTextStatus != nullptr ? idTextStatus->text() : QString();
}

void MyProgressView::awakeFromNib() {
    ConnectOutlets();
    if (idProgressIndicator == nullptr) {
        return;
    }
    // Qt animates the bar on the GUI thread by itself; there is nothing to
    // start here.
    idProgressIndicator->setRange(0, 100 * kStepsPerPercent);
    idProgressIndicator->setValue(0);
}

void MyProgressView::SetBarValue(double value) {
    ConnectOutlets();
    if (idProgressIndicator == nullptr || !(value >= 0.0 && value <= 100.0)) {
        return;
    }
    idProgressIndicator->setValue(static_cast<int>(std::lround(value * kStepsPerPercent)));
}
