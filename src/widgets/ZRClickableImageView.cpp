/*
 * Implements a QLabel that, while its link string is non-empty, shows a pointing-hand cursor,
 * takes focus and opens the link on a left press or an activation key. SetLinkedURL stores the
 * link and cursor image and calls resetCursorRects, which clears the cursor and lets SetClickable
 * set it again. OpenLink tries LaunchURLWithBrowser unless m_bUseDefaultBrowser is set, and falls
 * back to ZvDocumentOpener::OpenUrl on any non-zero status. paintEvent draws the pixmap into
 * pictureRect, scaled only when it is too large.
 */
#include "widgets/ZRClickableImageView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QUrl>

#include "platform/qt/ZvDocumentOpener.h"
#include "widgets/IsActivationKey.h"
#include "widgets/LaunchURLWithBrowser.h"

namespace {

const char kPreferredBrowser[] = "com.apple.safari";
// Hot spot in cursor-image pixels from its top-left corner.
constexpr int kCursorHotX = 3;
constexpr int kCursorHotY = 1;

}  // namespace

ZRClickableImageView::ZRClickableImageView(QWidget* parent) : QLabel(parent) {}

void ZRClickableImageView::SetLinkedURL(const QString& url, const QImage& cursorImage) {
    m_strLinkedURL = url;
    m_CursorImage = cursorImage;
    // Reset first, so a null image leaves no cursor from an earlier call.
    m_Cursor.reset();
    if (!m_CursorImage.isNull()) {
        m_Cursor.emplace(QPixmap::fromImage(m_CursorImage), kCursorHotX, kCursorHotY);
    }
    setAccessibleDescription(m_strLinkedURL);
    setFocusPolicy(IsLink() ? Qt::StrongFocus : Qt::NoFocus);
    resetCursorRects();
}

void ZRClickableImageView::SetUsingSafari(bool flag) {
    // Inverted: true clears m_bUseDefaultBrowser, so the entry launch is tried first.
    m_bUseDefaultBrowser = !flag;
}

void ZRClickableImageView::resetCursorRects() {
    // Unset first, so a link that became empty leaves no pointing hand behind.
    unsetCursor();
    SetClickable();
}

void ZRClickableImageView::SetClickable() {
    if (!IsLink()) {
        return;
    }
    // Qt always has a pointing-hand cursor, so the custom one is never needed.
    setCursor(Qt::PointingHandCursor);
}

QRect ZRClickableImageView::pictureRect() const {
    const QPixmap picture = pixmap();
    if (picture.isNull()) {
        return QRect();
    }
    const int inset = margin();
    const QRect area = contentsRect().adjusted(inset, inset, -inset, -inset);
    // Sizes count without the device pixel ratio. A 200x100 pixmap at ratio 2 counts as 100x50: in
    // a 60x60 area it is scaled to 60x30, and in a 120x120 area it stays 100x50.
    QSizeF shown = picture.deviceIndependentSize();
    if (shown.width() > area.width() || shown.height() > area.height()) {
        shown = shown.scaled(area.size(), Qt::KeepAspectRatio);
    }
    // visualAlignment mirrors left and right for right-to-left layouts.
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    return QStyle::alignedRect(layoutDirection(), align, shown.toSize(), area);
}

void ZRClickableImageView::paintEvent(QPaintEvent* event) {
    const QRect target = pictureRect();
    if (target.isNull()) {
        QLabel::paintEvent(event);  // text, or nothing
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    // A pixmap with no room left draws only the frame.
    if (target.isEmpty()) {
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(target, pixmap());
}

void ZRClickableImageView::mousePressEvent(QMouseEvent* event) {
    // Ignored presses pass on to the parent widget.
    if (event->button() != Qt::LeftButton || !IsLink()) {
        event->ignore();
        return;
    }
    event->accept();
    OpenLink();
}

void ZRClickableImageView::keyPressEvent(QKeyEvent* event) {
    if (!IsLink() || !IsActivationKey(event)) {
        QLabel::keyPressEvent(event);
        return;
    }
    event->accept();
    OpenLink();
}

void ZRClickableImageView::OpenLink() {
    if (!m_bUseDefaultBrowser) {
        const QUrl url(m_strLinkedURL);
        // Any non-zero status falls back to the default browser.
        if (LaunchURLWithBrowser(url, QString::fromLatin1(kPreferredBrowser)) == 0) {
            return;
        }
    }
    ZvDocumentOpener::OpenUrl(QUrl(m_strLinkedURL));
}
