// MyFocusFrame: a frame drawn around the control that has the keyboard focus
// in a window.
//
// Some styles (the plain one of the offscreen and minimal platforms among
// them) mark the focused button, check box or banner faintly or not at all.
// The frame is a child of the window that draws a ring in the palette's
// highlight colour around the focused control, and follows the focus as it
// moves; it takes no input and no focus itself.
#pragma once

#include <QPointer>
#include <QWidget>

class MyFocusFrame : public QWidget {
    Q_OBJECT

  public:
    // Width of the ring, in device-independent pixels.
    static constexpr int kRingWidth = 2;

    explicit MyFocusFrame(QWidget* window);

    // The control that the frame surrounds now; null when it is hidden.
    QWidget* Target() const { return m_target; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void OnFocusChanged(QWidget* old, QWidget* now);
    void Follow();

    QPointer<QWidget> m_target;
};
