/*
 * A transparent child of the window that follows the application's focus changes. It keeps the
 * focused control of its own window as its target and filters that control's geometry and
 * visibility events to refit. It paints a rounded highlight ring around the target.
 */
#include "installer/wizard/MyFocusFrame.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPen>

MyFocusFrame::MyFocusFrame(QWidget* window) : QWidget(window) {
    setObjectName(QStringLiteral("zvFocusFrame"));
    // Clicks pass through to the controls beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    connect(qApp, &QApplication::focusChanged, this, &MyFocusFrame::OnFocusChanged);
}

void MyFocusFrame::OnFocusChanged(QWidget* old, QWidget* now) {
    if (old != nullptr) {
        // The filter moves with the focus, so the previous control's events are no longer watched.
        old->removeEventFilter(this);
    }
    m_target = nullptr;
    // The window itself, controls in other windows and controls that take no focus get no ring;
    // Follow then hides the frame.
    if (now != nullptr && now != parentWidget() && now->window() == window() &&
        now->focusPolicy() != Qt::NoFocus) {
        m_target = now;
        now->installEventFilter(this);
    }
    Follow();
}

// The ring lies just outside the control, so it never covers its text.
void MyFocusFrame::Follow() {
    QWidget* target = m_target;
    if (target == nullptr || !target->isVisible() || parentWidget() == nullptr) {
        hide();
        return;
    }
    // The margin is 2 + 1 = 3, so a 100x30 button gets a 106x36 frame.
    const int margin = kRingWidth + 1;
    // Mapped to the parent because the frame's geometry is in the window's coordinates.
    const QPoint origin = target->mapTo(parentWidget(), QPoint(0, 0));
    setGeometry(QRect(origin, target->size()).adjusted(-margin, -margin, margin, margin));
    show();
    // Raising keeps the ring above sibling widgets created or raised after the frame.
    raise();
    update();
}

bool MyFocusFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_target) {
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
                Follow();
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MyFocusFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::Active, QPalette::Highlight), kRingWidth);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so insetting by half its width (1 px) keeps the whole stroke
    // inside the widget.
    const qreal inset = kRingWidth / 2.0;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 3, 3);
}
