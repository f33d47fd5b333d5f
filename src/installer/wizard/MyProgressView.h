// MyProgressView: the progress page. Its bar idProgressIndicator runs from 0
// to 100 (percent of the installation's work done, by bytes) with a
// resolution of a hundredth of a percent; the status line under it
// (idTextStatus, made here when the interface description has none) says
// what is happening.
#pragma once

#include <QLabel>
#include <QProgressBar>

#include "widgets/ZRColorView.h"

class MyProgressView : public ZRColorView {
    Q_OBJECT

  public:
    // Bar steps per percent: QProgressBar counts in integers.
    static constexpr int kStepsPerPercent = 100;

    explicit MyProgressView(QWidget* parent = nullptr);

    // Sets the bar's range to 0 .. 100 percent.
    Q_INVOKABLE void awakeFromNib();

    // Sets the bar to value percent (0.0 .. 100.0); values outside the range
    // leave the bar as it is.
    void SetBarValue(double value);

    // Shows text on the status line under the bar.
    void SetStatusText(const QString& text);
    QString StatusText() const;

  private:
    void ConnectOutlets();
    void MakeStatusLine();

    QProgressBar* idProgressIndicator = nullptr;
    QLabel* idTextStatus = nullptr;
};
