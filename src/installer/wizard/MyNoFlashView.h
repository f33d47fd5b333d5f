// MyNoFlashView: the page shown when what the module needs to run is not on
// the computer (the bundle's requirement, see MyRequirementCheck). It
// explains that ("textNoFlash", in idNoFlashText) and leads to the page that
// tells how to get it: the address is the text "linkNoFlash" of the bundle's
// string table, so each language can have its own.
//
// With a banner picture (the interface description's, or the bundle's image
// "flashBanner"), the banner opens the address and the text ends with
// "textNoFlashBanner", which speaks of clicking it. Without one, the banner
// is hidden, the text does not speak of it, and idNoFlashLink shows the
// address as a link titled "textNoFlashLink". Without an address, neither
// is shown.
#pragma once

#include <QLabel>
#include <QString>

#include "widgets/ZRClickableImageView.h"
#include "widgets/ZRColorView.h"

class MyNoFlashView : public ZRColorView {
    Q_OBJECT

  public:
    explicit MyNoFlashView(QWidget* parent = nullptr);

    // Sets and shows the text, then offers the address with the banner or
    // the link.
    Q_INVOKABLE void awakeFromNib();

    // The address of the help page from the string table; empty when the
    // table has none (or something that is not a web address).
    static QString HelpLink();

  private:
    void ConnectOutlets();

    ZRClickableImageView* idFlashBanner = nullptr;
    QLabel* idNoFlashText = nullptr;
    QLabel* idNoFlashLink = nullptr;
};
