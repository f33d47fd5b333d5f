/*
 * Paints the held picture at the view's top-left, scaled to fit with its aspect ratio kept, from
 * one smoothly scaled copy kept in device pixels. setImage drops that copy so the next paint
 * rebuilds it, and pictureRect gives the rectangle that paintEvent clips to and fills.
 */
#include "widgets/ZRImageBgView.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "widgets/ZRNamedImage.h"

ZRImageBgView::ZRImageBgView(QWidget* parent) : QWidget(parent) {}

void ZRImageBgView::setImage(const QImage& image) {
    m_bgImage = image;
    // Clearing the copy makes the next paint rescale, even when the new picture's pixel size
    // equals the old copy's.
    m_scaled = QImage();
    update();
}

void ZRImageBgView::setImageByName(const QString& name) {
    setImage(ZRNamedImage(name));
}

void ZRImageBgView::setImageFromFile(const QString& path) {
    setImage(ZRImageForScreen(path));
}

QRect ZRImageBgView::pictureRect() const {
    if (m_bgImage.isNull() || width() <= 0 || height() <= 0) {
        return QRect();
    }
    // deviceIndependentSize divides the pixel size by the image's ratio, so a 400x200 picture at
    // ratio 2 counts as 200x100, and in a 300x300 view it grows to 300x150.
    const QSizeF shown = m_bgImage.deviceIndependentSize().scaled(size(), Qt::KeepAspectRatio);
    return QRect(QPoint(0, 0), shown.toSize());
}

void ZRImageBgView::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    const QRect target = pictureRect();
    if (target.isEmpty() || !event->rect().intersects(target)) {
        return;
    }
    QPainter painter(this);
    // The scaled copy is made once per size at the resolution of the device
    // painted on, so a partial paint costs only its own pixels.
    const double ratio = std::max(1e-3, std::abs(painter.deviceTransform().m11()));
    // At ratio 1.5 a 300x150 target needs 450x225 device pixels, and the copy is rebuilt only when
    // that size changes.
    const QSize devicePixels(qRound(target.width() * ratio), qRound(target.height() * ratio));
    if (m_scaled.size() != devicePixels) {
        m_scaled =
            m_bgImage.size() == devicePixels
                ? m_bgImage
                : m_bgImage.scaled(devicePixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // Giving the copy the painter's ratio makes drawImage lay it over target's size in view units
    // rather than one view unit per copy pixel.
    m_scaled.setDevicePixelRatio(ratio);
    painter.setClipRect(event->rect() & target);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(target.topLeft(), m_scaled);
}
