/*
 * Drives the last page. Its two check boxes are found lazily and titled, and the read-me box is
 * set from whether a read-me exists. Reads treat hidden boxes as unticked. The failure, log,
 * uninstall and host texts go into labels that MakeLabel creates on first use and fits into
 * whatever layout the page has. The Text accessors report only what is visible. The log label's
 * link opens the path kept in m_logPath through OpenLog.
 */
#include "installer/wizard/MyFinishedView.h"

#include <QBoxLayout>
#include <QGridLayout>

#include "installer/engine/MyLocalizedResource.h"
#include "installer/wizard/MyControlState.h"
#include "platform/qt/ZvBundle.h"
#include "platform/qt/ZvDocumentOpener.h"
#include "platform/qt/ZvStringTable.h"

namespace {

// A hidden box reads as unticked, so a box left ticked before HideAllButtons triggers nothing.
bool IsTicked(const QAbstractButton* box) {
    if (box == nullptr || box->isHidden()) {
        return false;
    }
    return MyControlState(box) == 1;
}

}  // namespace

MyFinishedView::MyFinishedView(QWidget* parent) : ZRColorView(parent) {}

void MyFinishedView::ConnectOutlets() {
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
    // Any non-empty answer from MyLocalizedResource counts as a read-me.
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
    // MySetControlState ignores a null box; setEnabled needs its own guard.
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

QLabel* MyFinishedView::MakeLabel(const char* name, const char* descriptionKey,
                                  const QRect& place) {
    auto* label = new QLabel(this);
    label->setObjectName(QLatin1String(name));
    label->setAccessibleDescription(ZvStringTable::Localized(descriptionKey));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                   Qt::LinksAccessibleByKeyboard);
    // With a box layout, each new label goes in at index m_nLabelsAdded, so labels stack at the
    // top in creation order: reason 0, log 1, then uninstall 2 or host 2, ahead of existing
    // widgets.
    if (auto* box = qobject_cast<QBoxLayout*>(layout())) {
        box->insertWidget(m_nLabelsAdded++, label);  // in the order they are made
    } else if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
        // With a grid, the label goes on a new bottom row spanning all columns (at least one).
        grid->addWidget(label, grid->rowCount(), 0, 1,
                        grid->columnCount() > 0 ? grid->columnCount() : 1);
    } else if (layout() != nullptr) {
        layout()->addWidget(label);
    } else {
        // With no layout, the fixed place rectangle is used.
        label->setGeometry(place);
    }
    // A label stays hidden until a Show call gives it non-empty text.
    label->hide();
    return label;
}

void MyFinishedView::ShowFailure(const QString& reason, const QString& logPath) {
    // Both labels are made together on the first call; later calls, such as the set-saver failure,
    // reuse them and replace their texts.
    if (m_lpReason == nullptr) {
        m_lpReason = MakeLabel("idTextFailureReason", "a11yFailureReasonDescription",
                               QRect(48, 24, 484, 72));
        m_lpLog = MakeLabel("idTextRunLog", "a11yRunLogDescription", QRect(48, 104, 484, 52));
        connect(m_lpLog, &QLabel::linkActivated, this, [this](const QString&) { OpenLog(); });
    }
    // Plain text, so a reason containing < or & shows literally.
    m_lpReason->setTextFormat(Qt::PlainText);
    m_lpReason->setText(reason);
    m_lpReason->setVisible(!reason.isEmpty());
    m_logPath = logPath;
    // The escaped path cannot break the markup. The href is only a marker: the handler ignores it
    // and OpenLog uses m_logPath.
    const QString link = QStringLiteral("<a href=\"log\">%1</a>").arg(logPath.toHtmlEscaped());
    m_lpLog->setTextFormat(Qt::RichText);
    // The localized sentence is escaped before arg, so only the inserted link is markup; it fills
    // %1.
    m_lpLog->setText(ZvStringTable::Localized("textRunLog").toHtmlEscaped().arg(link));
    // An empty path hides the label, as when the set-saver failure passes QString().
    m_lpLog->setVisible(!logPath.isEmpty());
}

void MyFinishedView::ShowUninstallHint(const QString& text) {
    if (m_lpUninstall == nullptr) {
        m_lpUninstall =
            MakeLabel("idTextUninstall", "a11yUninstallDescription", QRect(48, 200, 484, 72));
        m_lpUninstall->setTextFormat(Qt::PlainText);
    }
    m_lpUninstall->setText(text);
    m_lpUninstall->setVisible(!text.isEmpty());
}

void MyFinishedView::ShowHostText(const QString& text) {
    if (m_lpHost == nullptr) {
        m_lpHost = MakeLabel("idTextHost", "a11yHostDescription", QRect(48, 128, 484, 64));
        m_lpHost->setTextFormat(Qt::PlainText);
    }
    m_lpHost->setText(text);
    m_lpHost->setVisible(!text.isEmpty());
}

void MyFinishedView::HideSetSaver() {
    if (idChkSetSaver != nullptr) {
        idChkSetSaver->hide();
    }
}

namespace {

// A missing or hidden label reads as empty.
QString ShownText(const QLabel* label) {
    return label != nullptr && !label->isHidden() ? label->text() : QString();
}

}  // namespace

QString MyFinishedView::ReasonText() const {
    return ShownText(m_lpReason);
}

QString MyFinishedView::LogText() const {
    return ShownText(m_lpLog);
}

QString MyFinishedView::UninstallText() const {
    return ShownText(m_lpUninstall);
}

QString MyFinishedView::HostText() const {
    return ShownText(m_lpHost);
}

bool MyFinishedView::OpenLog() {
    // With no path, this returns false without calling the opener.
    return !m_logPath.isEmpty() && ZvDocumentOpener::OpenFile(m_logPath);
}
