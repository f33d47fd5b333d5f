// MyTitleView: the welcome page. Shows the welcome text ("textTitleView") in
// its text field idViewText, and below it who made the installer: the
// signer's name and key fingerprint, "verified" when the key is trusted, or
// that the installer is not signed (idSignerText, made here).
#pragma once

#include <QLabel>

#include "widgets/ZRColorView.h"

class MyTitleView : public ZRColorView {
    Q_OBJECT

  public:
    explicit MyTitleView(QWidget* parent = nullptr);

    // Sets the welcome text and shows it.
    Q_INVOKABLE void awakeFromNib();

    // The signer line's text for the bundle checked at start-up.
    static QString SignerText();

  private:
    void ConnectOutlets();
    void ShowSigner();

    QLabel* idViewText = nullptr;
    QLabel* idSignerText = nullptr;
};
