// ZRImageBgView: a view that paints a background picture behind its children.
//
// The picture is scaled to the view keeping its aspect ratio: as large as fits
// in the view, its top-left corner at the view's top-left corner, so it is
// always shown whole (a picture twice the view's size is shown at the view's
// size). Its size is measured in view units, device pixel ratio included: a
// picture for high-density screens (ratio 2) that fits the view exactly is
// drawn one picture pixel per device pixel. A paint of part of the view
// repaints exactly the matching part of the scaled picture, blended
// source-over; parts of the view beyond the picture get nothing from it. The
// installer makes one the window's content view.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

class ZRImageBgView : public QWidget {
    Q_OBJECT

  public:
    explicit ZRImageBgView(QWidget* parent = nullptr);

    // Holds image (a null image means none) in place of the previous one and
    // asks for a redraw of the whole view. Passing the image already held is
    // safe and keeps it.
    void setImage(const QImage& image);

    // The same with the bundle's image of that name (see ZRNamedImage); a name
    // that finds nothing leaves the view without an image.
    void setImageByName(const QString& name);

    // The same with the picture file at path, or its "@2x" companion on a
    // high-density screen (see ZRImageForScreen).
    void setImageFromFile(const QString& path);

    QImage image() const { return m_bgImage; }

    // Where the picture is shown, in view coordinates; empty without one.
    QRect pictureRect() const;

  protected:
    // The inherited drawing, then the exposed part of the picture.
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage m_bgImage;
    QImage m_scaled;  // the picture at the size last drawn, in device pixels
};
