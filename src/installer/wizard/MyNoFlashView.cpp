/*
 * Fills the no-plug-in page. ConnectOutlets finds the page's three controls by object name, and
 * awakeFromNib calls it first. HelpLink accepts the string table's "linkNoFlash" entry only when
 * it parses strictly as an http or https address with a host. A valid address is shown in one of
 * two ways: on the banner when the banner has a picture, or otherwise as a text link, so at most
 * one of them carries it.
 */
#include "installer/wizard/MyNoFlashView.h"

#include <QPixmap>
#include <QUrl>

#include "platform/qt/ZvStringTable.h"
#include "widgets/ZRNamedImage.h"

MyNoFlashView::MyNoFlashView(QWidget* parent) : ZRColorView(parent) {}

// Each control is looked up only while it is still null, so outlets that are already set are kept
// and repeated calls search no further.
void MyNoFlashView::ConnectOutlets() {
    if (idFlashBanner == nullptr) {
        idFlashBanner = findChild<ZRClickableImageView*>(QStringLiteral("idFlashBanner"));
    }
    if (idNoFlashText == nullptr) {
        idNoFlashText = findChild<QLabel*>(QStringLiteral("idNoFlashText"));
    }
    if (idNoFlashLink == nullptr) {
        idNoFlashLink = findChild<QLabel*>(QStringLiteral("idNoFlashLink"));
    }
}

QString MyNoFlashView::HelpLink() {
    const QString link = ZvStringTable::Localized("linkNoFlash").trimmed();
    // StrictMode makes QUrl mark malformed input invalid instead of tolerating it.
    const QUrl url(link, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        return QString();  // the table has no address (the key came back)
    }
    return link;
}

void MyNoFlashView::awakeFromNib() {
    ConnectOutlets();
    const QString link = HelpLink();
    bool banner = false;
    if (idFlashBanner != nullptr) {
        // The banner shows the bundle's image "flashBanner" unless the
        // interface description gave it a picture of its own.
        const QImage picture = ZRNamedImage(QStringLiteral("flashBanner"));
        if (idFlashBanner->pixmap().isNull() && !picture.isNull()) {
            idFlashBanner->setPixmap(QPixmap::fromImage(picture));
        }
        // Without a picture the banner would be an empty clickable area, so it is hidden and the
        // address falls to the text link below.
        banner = !link.isEmpty() && !idFlashBanner->pixmap().isNull();
        if (banner) {
            idFlashBanner->SetLinkedURL(link, ZRNamedImage(QStringLiteral("myClickCursor")));
            idFlashBanner->SetUsingSafari(true);
        }
        idFlashBanner->setHidden(!banner);
    }
    if (idNoFlashText != nullptr) {
        QString text = ZvStringTable::Localized("textNoFlash");
        if (banner) {
            text += QStringLiteral("\n\n") + ZvStringTable::Localized("textNoFlashBanner");
        }
        idNoFlashText->setText(text);
        idNoFlashText->setHidden(false);
    }
    if (idNoFlashLink != nullptr) {
        // For example, a valid address with no banner picture hides the banner, leaves out the
        // banner sentence and shows the address here.
        const bool showLink = !banner && !link.isEmpty();
        if (showLink) {
            idNoFlashLink->setTextFormat(Qt::RichText);
            // The address and the label text are both escaped, so quotes or angle brackets in them
            // cannot break the anchor markup.
            idNoFlashLink->setText(
                QStringLiteral("<a href=\"%1\">%2</a>")
                    .arg(link.toHtmlEscaped(),
                         ZvStringTable::Localized("textNoFlashLink").toHtmlEscaped()));
            idNoFlashLink->setOpenExternalLinks(true);
            idNoFlashLink->setTextInteractionFlags(Qt::TextBrowserInteraction);
        }
        idNoFlashLink->setHidden(!showLink);
    }
}
