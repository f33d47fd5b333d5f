/*
 * Implements a QLabel link. setStringValue sizes the field and shows it for its text;
 * SetLinkString stores the cursor image and URL, sets the text and calls resetCursorRects. While
 * the URL is non-empty, resetCursorRects sets the pointing hand and a fresh non-zero tracking tag.
 * Enter and leave events toggle m_bInCursor only while a tag is set, and DrawLink uses that flag
 * to underline the blue text, resizing the field to the text's natural size when painting. A left
 * press is always accepted but opens the URL only when one is set.
 */
#include "widgets/ZRClickableTextField.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QUrl>

#include "platform/qt/ZvDocumentOpener.h"
#include "widgets/IsActivationKey.h"
#include "widgets/ZRTextDrawing.h"

namespace {

constexpr int kCursorHotX = 3;
constexpr int kCursorHotY = 1;

// Tags of tracking areas: unique, never 0.
int32_t NextTrackingTag() {
    // One counter shared by every field. It wraps from INT32_MAX to 1, so 0, which means "not
    // tracking", is never returned.
    static int32_t lastTag = 0;
    lastTag = lastTag == INT32_MAX ? 1 : lastTag + 1;
    return lastTag;
}

}  // namespace

ZRClickableTextField::ZRClickableTextField(QWidget* parent) : QLabel(parent) {
    // Stays hidden until a non-empty string arrives.
    hide();
}

void ZRClickableTextField::setStringValue(const QString& text) {
    // Measured in the field's own font, not the drawing font; the height is left unchanged.
    const int width = ZRTextSize(font(), text).width();
    resize(width, height());
    setVisible(!text.isEmpty());
    QLabel::setText(text);
}

void ZRClickableTextField::SetLinkString(const QString& text, const QString& url,
                                         const QImage& cursorImage) {
    m_CursorImage = cursorImage;
    m_Cursor.reset();
    if (!m_CursorImage.isNull()) {
        m_Cursor.emplace(QPixmap::fromImage(m_CursorImage), kCursorHotX, kCursorHotY);
    }
    m_strURL = url;
    setAccessibleDescription(m_strURL);
    setFocusPolicy(IsLink() ? Qt::StrongFocus : Qt::NoFocus);
    setStringValue(text);
    resetCursorRects();
}

void ZRClickableTextField::resetCursorRects() {
    unsetCursor();
    // While the tag is 0, enter and leave events leave the hover state alone.
    m_TrackingRectTag = 0;  // the previous tracking ends here
    if (IsLink()) {
        // Qt always has a pointing-hand cursor, so the custom one is never needed.
        setCursor(Qt::PointingHandCursor);
        // Each rebuild gets a new tag.
        m_TrackingRectTag = NextTrackingTag();
    } else {
        // Without tracking no leave event can end the hover state.
        m_bInCursor = false;
    }
    // The redraw switches between link and plain drawing and updates the underline.
    update();
}

void ZRClickableTextField::enterEvent(QEnterEvent* event) {
    QLabel::enterEvent(event);
    // Only a tracked field turns its underline on.
    if (m_TrackingRectTag != 0) {
        m_bInCursor = true;
        update();
    }
}

void ZRClickableTextField::leaveEvent(QEvent* event) {
    QLabel::leaveEvent(event);
    if (m_TrackingRectTag != 0) {
        m_bInCursor = false;
        update();
    }
}

void ZRClickableTextField::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // The inherited handling (selection) never runs; an empty URL opens nothing.
    event->accept();
    // Accepted even without a link, so neither QLabel nor the parent sees the press.
    if (IsLink()) {
        ZvDocumentOpener::OpenUrl(QUrl(m_strURL));
    }
}

void ZRClickableTextField::keyPressEvent(QKeyEvent* event) {
    if (!IsLink() || !IsActivationKey(event)) {
        QLabel::keyPressEvent(event);
        return;
    }
    event->accept();
    ZvDocumentOpener::OpenUrl(QUrl(m_strURL));
}

void ZRClickableTextField::paintEvent(QPaintEvent* event) {
    if (!IsLink()) {
        QLabel::paintEvent(event);
        return;
    }
    DrawLink();
}

void ZRClickableTextField::DrawLink() {
    QFont font = ZRDrawingFont(this->font());
    font.setUnderline(m_bInCursor);
    const QString string = text();
    const QSize natural = ZRTextSize(font, string);
    // Resizing during paint triggers one more paint, which then finds the natural size and stops.
    if (size() != natural) {
        resize(natural);
    }
    QPainter painter(this);
    painter.setPen(QColor(0, 0, 255));
    ZRDrawText(painter, font, string, QPoint(0, 0));
}
